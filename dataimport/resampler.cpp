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
#include <utility>

#include "readers/refusal.h"

namespace dataimport {
namespace {

constexpr size_t kSegmentFrames = 1 << 17;
/// Segments grow with the margins and the converter's latency, up to this;
/// beyond it they would not pay and one continuous converter per channel
/// takes the stream (at 48 kHz: below about 1/300 of the rate).
constexpr size_t kLongestSegmentFrames = 1 << 19;
constexpr size_t kMostSegmentsInFlight = 16;
/// Input frames in flight per channel: longer segments mean fewer at once.
constexpr size_t kFramesInFlight = kMostSegmentsInFlight * kSegmentFrames;
/// Output frames per libsoxr call: the buffer stays in cache and is reused.
constexpr size_t kRoomFrames = 4096;
/// Input frames per libsoxr call.
constexpr size_t kFeedFrames = 16384;
/// The share of a full-scale input's weight that the margins may leave out:
/// far below the half step of a float near full scale (3e-8).
constexpr double kTailWeight = 1e-10;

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
    if (error) throw readers::Refusal(std::string("the resampler cannot be made: ") + error);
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
      // At most kFeedFrames at a time: libsoxr copies what it is given into
      // its own buffer, which would otherwise grow to the whole segment.
      const size_t feed = endNow ? 0 : std::min(frames - consumed, kFeedFrames);
      soxr_error_t error =
          soxr_process(soxr, endNow ? nullptr : in + consumed, feed, &done, room.data(), kRoomFrames, &made);
      if (error) throw readers::Refusal(std::string("resampling failed: ") + error);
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

namespace {

/// What a segment costs besides its own input, measured on the converter's
/// response to one impulse, in input frames.
struct ConverterReach {
  /// How far an output frame's value reaches into the input on either side
  /// of its instant: beyond it lies at most kTailWeight of the filter's
  /// weight. It grows with the ratio when downsampling, through the
  /// decimating stages.
  double reach = 0;
  /// The input held back inside the converter when it is fed steadily, which
  /// the flush at the end of each segment converts again (as zeros).
  double latency = 0;
};

ConverterReach measureReach(double inputRate, double outputRate) {
  const double step = inputRate / outputRate;  // input frames per output frame
  auto centre = static_cast<size_t>(256 * std::max(1.0, step));
  for (;;) {
    Resampler::Converter converter(inputRate, outputRate);
    std::vector<double> impulse(2 * centre + 1);
    impulse[centre] = 1;
    std::vector<float> response;
    converter.run(impulse.data(), impulse.size(), false, 0, SIZE_MAX, response);
    ConverterReach measured;
    measured.latency = soxr_delay(converter.soxr) * step;
    converter.run(nullptr, 0, true, 0, SIZE_MAX, response);
    std::vector<std::pair<double, double>> taps;  // distance in input frames, |value|
    taps.reserve(response.size());
    double weight = 0;
    for (size_t k = 0; k < response.size(); ++k) {
      taps.emplace_back(std::fabs(static_cast<double>(k) * step - static_cast<double>(centre)),
                        std::fabs(double(response[k])));
      weight += double(response[k]);
    }
    std::sort(taps.begin(), taps.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    double tail = 0;
    for (const auto& [distance, value] : taps) {
      tail += value;
      if (tail > kTailWeight * std::fabs(weight)) {
        measured.reach = distance;
        break;
      }
    }
    // A reach near the ends of the impulse's input may be cut short by them,
    // and a converter that has not yet given out much holds back all of it.
    const auto fed = static_cast<double>(impulse.size());
    if ((measured.reach < 0.375 * fed && measured.latency < 0.75 * fed) || centre > kLongestSegmentFrames)
      return measured;
    centre *= 2;
  }
}

/// The input frames of one period, 0 unless both rates are whole Hz.
size_t periodFrames(double inputRate, double outputRate) {
  if (!wholeHz(inputRate) || !wholeHz(outputRate)) return 0;
  auto in = static_cast<uint64_t>(inputRate), out = static_cast<uint64_t>(outputRate);
  const uint64_t period = in / std::gcd(in, out);
  return period > kLongestSegmentFrames ? 0 : static_cast<size_t>(period);
}

/// An eighth more than the measured reach (for the phases the impulse
/// missed), in whole periods.
size_t marginOf(const ConverterReach& measured, size_t period) {
  return roundUpTo(static_cast<size_t>(std::ceil(measured.reach * 1.125)) + 64, period);
}

/// Segments of segmentFrames rounded up to whole periods, with margins of
/// margin input frames (whole periods).
ResamplerLayout segmentedLayout(size_t period, size_t segmentFrames, size_t margin) {
  ResamplerLayout layout;
  if (period == 0 || segmentFrames == 0) return layout;
  layout.segmentFrames = roundUpTo(segmentFrames, period);
  layout.marginFrames = margin;
  // As many as the cores, within the frames in flight: each brings one task
  // per channel, so the workers stay busy while the oldest segment is handed on.
  const size_t cores = std::thread::hardware_concurrency();
  layout.batch = std::clamp<size_t>(std::min(cores, kFramesInFlight / layout.segmentFrames), 2, kMostSegmentsInFlight);
  return layout;
}

}  // namespace

size_t Resampler::marginFrames(double inputRate, double outputRate) {
  const size_t period = periodFrames(inputRate, outputRate);
  return period == 0 ? 0 : marginOf(measureReach(inputRate, outputRate), period);
}

ResamplerLayout Resampler::layoutWith(double inputRate, double outputRate, size_t segmentFrames) {
  const size_t period = periodFrames(inputRate, outputRate);
  if (period == 0) return {};
  return segmentedLayout(period, segmentFrames, marginOf(measureReach(inputRate, outputRate), period));
}

ResamplerLayout Resampler::defaultLayout(double inputRate, double outputRate) {
  const size_t period = periodFrames(inputRate, outputRate);
  if (period == 0) return {};
  const ConverterReach measured = measureReach(inputRate, outputRate);
  const size_t margin = marginOf(measured, period);
  // Each segment converts its two margins and the converter's latency (the
  // flush) besides its own frames: segments twice that long cost at most
  // half more work than one converter, on many cores at once.
  const size_t extra = 2 * margin + static_cast<size_t>(std::ceil(measured.latency));
  const size_t segment = std::max(kSegmentFrames, 2 * extra);
  if (segment > kLongestSegmentFrames) return {};
  return segmentedLayout(period, segment, margin);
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
  // Segments shorter than the margin take the input from its start.
  next->start = s.start + layout_.segmentFrames;
  next->from = next->start > layout_.marginFrames ? next->start - layout_.marginFrames : 0;
  const size_t before = static_cast<size_t>(next->start - next->from);
  const size_t overlap = s.filled - static_cast<size_t>(next->from - s.from);
  for (unsigned c = 0; c < channels_; ++c) {
    next->input[c].resize(before + layout_.segmentFrames + layout_.marginFrames);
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
