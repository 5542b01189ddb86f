// libsoxr, streamed, segment by segment on several threads when the rates allow.
#include "resampler.h"

#include <soxr.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <thread>

#include "sample_source.h"

namespace dataimport {
namespace {

constexpr size_t kSegmentFrames = 1 << 16;
// libsoxr's very high quality filter reaches about 400 frames on either side
// at 48 → 50 kHz; the margin leaves five times that.
constexpr size_t kMarginFrames = 1 << 11;
constexpr size_t kMostSegmentsAtOnce = 8;

bool wholeHz(double rate) { return rate >= 1 && rate < 4e9 && rate == std::floor(rate); }

size_t roundUpTo(size_t value, size_t step) { return (value + step - 1) / step * step; }

}  // namespace

ResamplerLayout Resampler::defaultLayout(double inputRate, double outputRate) {
  ResamplerLayout layout;
  if (!wholeHz(inputRate) || !wholeHz(outputRate)) return layout;
  auto in = static_cast<uint64_t>(inputRate), out = static_cast<uint64_t>(outputRate);
  uint64_t period = in / std::gcd(in, out);
  if (period > kSegmentFrames) return layout;
  size_t step = static_cast<size_t>(period);
  layout.segmentFrames = roundUpTo(kSegmentFrames, step);
  layout.marginFrames = roundUpTo(kMarginFrames, step);
  layout.batch = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMostSegmentsAtOnce);
  return layout;
}

Resampler::Resampler(double inputRate, double outputRate, unsigned channels)
    : Resampler(inputRate, outputRate, channels, defaultLayout(inputRate, outputRate)) {}

Resampler::Resampler(double inputRate, double outputRate, unsigned channels, const ResamplerLayout& layout)
    : inputRate_(inputRate), outputRate_(outputRate), channels_(channels), layout_(layout) {
  if (layout_.segmentFrames > 0) {
    auto in = static_cast<uint64_t>(inputRate), out = static_cast<uint64_t>(outputRate);
    uint64_t g = std::gcd(in, out);
    periodIn_ = static_cast<size_t>(in / g);
    periodOut_ = static_cast<size_t>(out / g);
  } else {
    layout_.batch = 1;
  }
  try {
    for (size_t k = 0; k < layout_.batch; ++k) converters_.push_back(makeConverter());
  } catch (...) {
    for (void* c : converters_) soxr_delete(static_cast<soxr_t>(c));
    throw;
  }
  pieces_.resize(layout_.batch);
  scratch_.resize(layout_.batch);
}

Resampler::~Resampler() {
  if (running_) {
    try {
      group_.wait();
    } catch (...) {
      // the import is being abandoned already
    }
  }
  for (void* c : converters_) soxr_delete(static_cast<soxr_t>(c));
}

void* Resampler::makeConverter() const {
  soxr_error_t error = nullptr;
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_t converter = soxr_create(inputRate_, outputRate_, channels_, &error, &io, &quality, &runtime);
  if (error) throw Refusal(std::string("the resampler cannot be made: ") + error);
  return converter;
}

void Resampler::convert(void* converter, const double* in, size_t frames, size_t skip, size_t keep,
                        std::vector<double>& out, std::vector<double>& produced) const {
  auto* soxr = static_cast<soxr_t>(converter);
  // Output in steps of a few thousand frames: the buffer stays in cache and is reused.
  const size_t room = 4096;
  size_t consumed = 0;
  size_t seen = 0;  // output frames so far
  const size_t last = keep > SIZE_MAX - skip ? SIZE_MAX : skip + keep;
  auto take = [&](const double* from, size_t count) {
    // the output frames [seen, seen + count) of this conversion; keep [skip, skip + keep)
    size_t begin = std::max(seen, skip), end = std::min(seen + count, last);
    if (begin < end)
      out.insert(out.end(), from + (begin - seen) * channels_, from + (end - seen) * channels_);
    seen += count;
  };
  if (produced.size() < room * channels_) produced.resize(room * channels_);
  bool ending = false;
  while (true) {
    size_t done = 0, made = 0;
    const double* input = ending ? nullptr : in + consumed * channels_;
    soxr_error_t error = soxr_process(soxr, input, ending ? 0 : frames - consumed, &done, produced.data(), room, &made);
    if (error) throw Refusal(std::string("resampling failed: ") + error);
    consumed += done;
    take(produced.data(), made);
    if (!ending && consumed >= frames) ending = true;
    else if (ending && made == 0) break;
    if (seen >= last) break;
  }
}

void Resampler::convertSegment(size_t i, size_t keep) {
  uint64_t start = batchStart_ + i * layout_.segmentFrames;
  uint64_t from = start >= layout_.marginFrames ? start - layout_.marginFrames : 0;
  size_t frames = static_cast<size_t>(start - from) + layout_.segmentFrames + layout_.marginFrames;
  size_t skip = static_cast<size_t>(start - from) / periodIn_ * periodOut_;
  auto* soxr = static_cast<soxr_t>(converters_[i]);
  soxr_clear(soxr);
  pieces_[i].clear();
  convert(soxr, batchInput_.data() + (from - batchFrom_) * channels_, frames, skip, keep, pieces_[i], scratch_[i]);
}

void Resampler::launchBatch(size_t segments) {
  batchStart_ = next_;
  batchFrom_ = next_ >= layout_.marginFrames ? next_ - layout_.marginFrames : 0;
  uint64_t batchEnd = next_ + segments * layout_.segmentFrames + layout_.marginFrames;
  batchInput_.assign(pending_.begin() + static_cast<std::ptrdiff_t>((batchFrom_ - pendingStart_) * channels_),
                     pending_.begin() + static_cast<std::ptrdiff_t>((batchEnd - pendingStart_) * channels_));
  batchSegments_ = segments;
  running_ = true;
  // The segments are converted while the caller goes on reading; collect() waits for them.
  group_.run([this] {
    const size_t keep = layout_.segmentFrames / periodIn_ * periodOut_;
    tbb::parallel_for(tbb::blocked_range<size_t>(0, batchSegments_, 1), [&](const tbb::blocked_range<size_t>& range) {
      for (size_t i = range.begin(); i != range.end(); ++i) convertSegment(i, keep);
    }, tbb::simple_partitioner());
  });
  next_ += segments * layout_.segmentFrames;
  // Keep the margin before the next segment.
  uint64_t keepFrom = next_ >= layout_.marginFrames ? next_ - layout_.marginFrames : 0;
  if (keepFrom > pendingStart_) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>((keepFrom - pendingStart_) * channels_));
    pendingStart_ = keepFrom;
  }
}

void Resampler::collect(std::vector<double>& out) {
  if (!running_) return;
  running_ = false;
  group_.wait();
  for (size_t i = 0; i < batchSegments_; ++i) out.insert(out.end(), pieces_[i].begin(), pieces_[i].end());
}

void Resampler::process(const std::vector<double>& in, std::vector<double>& out) {
  if (layout_.segmentFrames == 0) {
    auto* soxr = static_cast<soxr_t>(converters_[0]);
    size_t frames = in.size() / channels_, consumed = 0;
    std::vector<double> produced;
    size_t room = static_cast<size_t>(std::ceil(static_cast<double>(frames) * outputRate_ / inputRate_)) + 1024;
    produced.resize(room * channels_);
    while (consumed < frames) {
      size_t done = 0, made = 0;
      soxr_error_t error = soxr_process(soxr, in.data() + consumed * channels_, frames - consumed, &done,
                                        produced.data(), room, &made);
      if (error) throw Refusal(std::string("resampling failed: ") + error);
      consumed += done;
      out.insert(out.end(), produced.begin(), produced.begin() + static_cast<std::ptrdiff_t>(made * channels_));
    }
    return;
  }
  pending_.insert(pending_.end(), in.begin(), in.end());
  uint64_t end = pendingStart_ + pending_.size() / channels_;
  const uint64_t batchSpan = layout_.batch * layout_.segmentFrames + layout_.marginFrames;
  while (end >= next_ + batchSpan) {
    collect(out);
    launchBatch(layout_.batch);
  }
}

void Resampler::flush(std::vector<double>& out) {
  if (layout_.segmentFrames == 0) {
    std::vector<double> none;
    convert(converters_[0], none.data(), 0, 0, SIZE_MAX, out, scratch_[0]);
    return;
  }
  collect(out);
  uint64_t end = pendingStart_ + pending_.size() / channels_;
  while (end >= next_ + layout_.segmentFrames + layout_.marginFrames) {
    size_t segments = static_cast<size_t>((end - layout_.marginFrames - next_) / layout_.segmentFrames);
    launchBatch(std::min(segments, layout_.batch));
    collect(out);
  }
  // The last piece, with its margin before it, converted to the end.
  uint64_t from = next_ >= layout_.marginFrames ? next_ - layout_.marginFrames : 0;
  size_t skip = static_cast<size_t>(next_ - from) / periodIn_ * periodOut_;
  auto* soxr = static_cast<soxr_t>(converters_[0]);
  soxr_clear(soxr);
  convert(soxr, pending_.data() + (from - pendingStart_) * channels_, static_cast<size_t>(end - from), skip, SIZE_MAX,
          out, scratch_[0]);
  next_ = end;
}

}  // namespace dataimport
