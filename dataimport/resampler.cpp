// libsoxr, streamed, one converter per channel, segment by segment on several
// threads when the rates allow.
#include "resampler.h"

#include <soxr.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <thread>

#include "sample_source.h"

namespace dataimport {
namespace {

constexpr size_t kSegmentFrames = 1 << 17;
// libsoxr's very high quality filter reaches about 400 frames on either side
// at 48 → 50 kHz; the margin leaves five times that.
constexpr size_t kMarginFrames = 1 << 11;
constexpr size_t kMostSegmentsInFlight = 16;
/// Output frames per libsoxr call: the buffer stays in cache and is reused.
constexpr size_t kRoomFrames = 4096;

bool wholeHz(double rate) { return rate >= 1 && rate < 4e9 && rate == std::floor(rate); }

size_t roundUpTo(size_t value, size_t step) { return (value + step - 1) / step * step; }

}  // namespace

/// One channel's libsoxr converter: double precision in, single precision out
/// (the data file's values), at the very high quality setting.
struct Resampler::Converter {
  Converter(double inputRate, double outputRate) {
    soxr_error_t error = nullptr;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr = soxr_create(inputRate, outputRate, 1, &error, &io, &quality, &runtime);
    if (error) throw Refusal(std::string("the resampler cannot be made: ") + error);
    room.resize(kRoomFrames);
  }
  ~Converter() { soxr_delete(soxr); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  /// Feeds `frames` values (to the end of the input when `ending`), appending
  /// the output values from number skip on, at most keep of them, to out.
  void run(const double* in, size_t frames, bool ending, size_t skip, size_t keep, std::vector<float>& out) {
    const size_t last = keep > SIZE_MAX - skip ? SIZE_MAX : skip + keep;
    size_t consumed = 0;
    while (consumed < frames || ending) {
      const bool endNow = consumed >= frames;
      size_t done = 0, made = 0;
      soxr_error_t error = soxr_process(soxr, endNow ? nullptr : in + consumed, endNow ? 0 : frames - consumed, &done,
                                        room.data(), kRoomFrames, &made);
      if (error) throw Refusal(std::string("resampling failed: ") + error);
      consumed += done;
      // the output values [seen_, seen_ + made); keep [skip, last)
      size_t begin = std::max(seen, skip), end = std::min(seen + made, last);
      if (begin < end)
        out.insert(out.end(), room.begin() + static_cast<std::ptrdiff_t>(begin - seen),
                   room.begin() + static_cast<std::ptrdiff_t>(end - seen));
      seen += made;
      if (seen >= last || (endNow && made == 0)) break;
    }
  }

  /// Forgets all input, for the next segment.
  void restart() {
    soxr_clear(soxr);
    seen = 0;
  }

  soxr_t soxr = nullptr;
  std::vector<float> room;
  size_t seen = 0;  ///< output values since the start or the last restart
};

/// Input planes of frames [from, from + filled), whose output from `start` on
/// is kept: one segment's worth, or all to the end for the last one.
struct Resampler::Segment {
  uint64_t start = 0;
  uint64_t from = 0;
  size_t filled = 0;
  std::vector<std::vector<double>> input;  ///< per channel, sized to the segment with its margins
  std::vector<std::vector<float>> output;  ///< per channel, the kept output
  tbb::task_group tasks;
};

struct Resampler::ThreadConverters {
  tbb::enumerable_thread_specific<std::unique_ptr<Converter>> local;
};

ResamplerLayout Resampler::defaultLayout(double inputRate, double outputRate) {
  ResamplerLayout layout;
  if (!wholeHz(inputRate) || !wholeHz(outputRate)) return layout;
  auto in = static_cast<uint64_t>(inputRate), out = static_cast<uint64_t>(outputRate);
  uint64_t period = in / std::gcd(in, out);
  if (period > kSegmentFrames) return layout;
  size_t step = static_cast<size_t>(period);
  layout.segmentFrames = roundUpTo(kSegmentFrames, step);
  layout.marginFrames = roundUpTo(kMarginFrames, step);
  // As many as the cores: each brings one task per channel, so the workers
  // stay busy while the oldest segment is handed on.
  layout.batch = std::clamp<size_t>(std::thread::hardware_concurrency(), 2, kMostSegmentsInFlight);
  return layout;
}

Resampler::Resampler(double inputRate, double outputRate, unsigned channels)
    : Resampler(inputRate, outputRate, channels, defaultLayout(inputRate, outputRate)) {}

Resampler::Resampler(double inputRate, double outputRate, unsigned channels, const ResamplerLayout& layout)
    : inputRate_(inputRate), outputRate_(outputRate), channels_(channels), layout_(layout) {
  if (layout_.segmentFrames == 0) {
    for (unsigned c = 0; c < channels_; ++c) continuous_.push_back(std::make_unique<Converter>(inputRate, outputRate));
    return;
  }
  auto in = static_cast<uint64_t>(inputRate), out = static_cast<uint64_t>(outputRate);
  uint64_t g = std::gcd(in, out);
  periodIn_ = static_cast<size_t>(in / g);
  periodOut_ = static_cast<size_t>(out / g);
  layout_.batch = std::max<size_t>(layout_.batch, 1);
  perThread_ = std::make_unique<ThreadConverters>();
  threadConverter();  // refuses here, before any input, when libsoxr cannot make one
  filling_ = std::make_unique<Segment>();
  filling_->input.assign(channels_, std::vector<double>(layout_.segmentFrames + layout_.marginFrames));
  filling_->output.resize(channels_);
}

Resampler::~Resampler() {
  for (auto& segment : inFlight_) {
    try {
      segment->tasks.wait();
    } catch (...) {
      // the import is being abandoned already
    }
  }
}

Resampler::Converter& Resampler::threadConverter() {
  std::unique_ptr<Converter>& mine = perThread_->local.local();
  if (!mine) mine = std::make_unique<Converter>(inputRate_, outputRate_);
  return *mine;
}

void Resampler::process(const double* const* planes, size_t frames, const PlaneSink& sink) {
  if (layout_.segmentFrames == 0) {
    processContinuous(planes, frames, sink);
    return;
  }
  size_t k = 0;
  while (k < frames) {
    Segment& s = *filling_;
    size_t capacity = s.input[0].size();
    size_t take = std::min(capacity - s.filled, frames - k);
    for (unsigned c = 0; c < channels_; ++c)
      std::copy(planes[c] + k, planes[c] + k + take, s.input[c].data() + s.filled);
    s.filled += take;
    k += take;
    if (s.filled == capacity) launchFilling(sink, false);
  }
}

void Resampler::processContinuous(const double* const* planes, size_t frames, const PlaneSink& sink) {
  std::vector<std::vector<float>> outputs(channels_);
  std::vector<const float*> made(channels_);
  size_t count = SIZE_MAX;
  for (unsigned c = 0; c < channels_; ++c) {
    continuous_[c]->run(planes[c], frames, false, 0, SIZE_MAX, outputs[c]);
    made[c] = outputs[c].data();
    count = std::min(count, outputs[c].size());
  }
  if (count > 0) sink(made.data(), count);
}

void Resampler::launchFilling(const PlaneSink& sink, bool last) {
  std::unique_ptr<Segment> next = last ? nullptr : nextSegment();
  Segment& s = *filling_;
  const size_t keep = layout_.segmentFrames / periodIn_ * periodOut_;
  const size_t skip = static_cast<size_t>(s.start - s.from) / periodIn_ * periodOut_;
  for (unsigned c = 0; c < channels_; ++c) {
    s.output[c].clear();
    s.tasks.run([this, &s, c, skip, keep, last] {
      Converter& converter = threadConverter();
      converter.restart();
      converter.run(s.input[c].data(), s.filled, true, skip, last ? SIZE_MAX : keep, s.output[c]);
    });
  }
  inFlight_.push_back(std::move(filling_));
  filling_ = std::move(next);
  while (inFlight_.size() > layout_.batch) deliverOldest(sink);
}

std::unique_ptr<Resampler::Segment> Resampler::nextSegment() {
  std::unique_ptr<Segment> next;
  if (spare_.empty()) {
    next = std::make_unique<Segment>();
    next->output.resize(channels_);
    next->input.resize(channels_);
  } else {
    next = std::move(spare_.back());
    spare_.pop_back();
  }
  const Segment& s = *filling_;
  // The next segment starts where this one's kept part ends, with this one's
  // last frames (the next one's margin before, this one's margin after) already in.
  next->start = s.start + layout_.segmentFrames;
  next->from = next->start - layout_.marginFrames;
  const size_t overlap = s.filled - static_cast<size_t>(next->from - s.from);
  for (unsigned c = 0; c < channels_; ++c) {
    next->input[c].resize(2 * layout_.marginFrames + layout_.segmentFrames);
    auto end = s.input[c].begin() + static_cast<std::ptrdiff_t>(s.filled);
    std::copy(end - static_cast<std::ptrdiff_t>(overlap), end, next->input[c].begin());
  }
  next->filled = overlap;
  return next;
}

void Resampler::deliverOldest(const PlaneSink& sink) {
  std::unique_ptr<Segment> s = std::move(inFlight_.front());
  inFlight_.pop_front();
  s->tasks.wait();
  std::vector<const float*> planes(channels_);
  size_t frames = SIZE_MAX;
  for (unsigned c = 0; c < channels_; ++c) {
    planes[c] = s->output[c].data();
    frames = std::min(frames, s->output[c].size());
  }
  if (frames > 0) sink(planes.data(), frames);
  spare_.push_back(std::move(s));
}

void Resampler::flush(const PlaneSink& sink) {
  if (layout_.segmentFrames == 0) {
    std::vector<std::vector<float>> outputs(channels_);
    std::vector<const float*> planes(channels_);
    size_t made = SIZE_MAX;
    for (unsigned c = 0; c < channels_; ++c) {
      continuous_[c]->run(nullptr, 0, true, 0, SIZE_MAX, outputs[c]);
      planes[c] = outputs[c].data();
      made = std::min(made, outputs[c].size());
    }
    if (made > 0) sink(planes.data(), made);
    return;
  }
  launchFilling(sink, true);  // the last piece, converted to the end
  while (!inFlight_.empty()) deliverOldest(sink);
}

}  // namespace dataimport
