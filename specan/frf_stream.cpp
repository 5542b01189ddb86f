// The stream of one input into the frequency responses: a reading step in
// order, the filters, the cutting, the chunks' transforms in parallel and
// the merge in order (oneTBB's parallel_pipeline).
#include "frf_stream.h"

#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/continuous_filter.h"
#include "progress_bar.h"

namespace specan {
namespace {

namespace engine = spectrum::engine;
using readers::fileLead;
using readers::Refusal;

constexpr size_t kTokenBytes = size_t(32) << 20;

/// Segments per partial: those of stream.h for two channels, fewer for more channels (at least
/// 2, an even count), so that a chunk holds about as many samples whatever the channels.
size_t frfChunkSegments(size_t segment, size_t channels) {
  const size_t two = chunkSegments(segment) * 2 / std::max<size_t>(2, channels);
  return std::max<size_t>(2, two - two % 2);
}

/// Frames per block: a chunk's steps, 4096 to 65536.
size_t frfBlockFrames(const StreamSettings& s, size_t channels) {
  return std::clamp(frfChunkSegments(s.segment, channels) * s.step, size_t(4096), size_t(65536));
}

/// Blocks in flight: two per thread, as many as about 32 MB hold with their chunks, at least two.
size_t frfTokens(const StreamSettings& s, size_t channels) {
  const size_t chunkBytes = frfChunkSegments(s.segment, channels) * channels * s.segment * sizeof(float) +
                            (24 * channels + 8) * s.segment;
  const size_t tokenBytes = frfBlockFrames(s, channels) * channels * sizeof(float) + 2 * chunkBytes;
  return std::max<size_t>(2, std::min(kTokenBytes / tokenBytes, 2 * static_cast<size_t>(std::max(1, s.threads))));
}

/// Consecutive segments, each channel's N samples after the other's, and their partial estimate.
struct Chunk {
  std::vector<float> samples;  ///< segment s, channel c at (s channels + c) N
  size_t count = 0;
  std::optional<engine::FrfAccumulator> partial;
};

/// A block of the series, each channel apart, and the chunks its segments completed.
struct Batch {
  std::vector<std::vector<float>> planes;
  size_t frames = 0;
  bool last = false;
  std::vector<Chunk*> chunks;
};

/// Objects used again; the pool owns every one it made.
template <class T>
class Pool {
 public:
  T* take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.empty()) {
      all_.push_back(std::make_unique<T>());
      return all_.back().get();
    }
    T* t = free_.back();
    free_.pop_back();
    return t;
  }
  void give(T* t) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(t);
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<T>> all_;
  std::vector<T*> free_;
};

/// The steps of one stream that keep state across blocks: reading and cutting.
class FrfSteps {
 public:
  FrfSteps(const StreamSettings& s, const StreamInput& in)
      : s_(s),
        in_(in),
        channels_(in.picks.size()),
        width_(static_cast<size_t>(in.source->info().channels)),
        floats_(in.source->info().singlePrecision),
        blockFrames_(frfBlockFrames(s, channels_)),
        perChunk_(frfChunkSegments(s.segment, channels_)),
        segmenter_(engine::SegmenterSetup{s.segment, s.step, channels_, s.tail},
                   [this](const engine::Segment& segment) { keep(segment); }),
        views_(channels_) {}

  /// The next block into batch; false after the block that marks the end.
  bool read(Batch& batch) {
    if (ended_) return false;
    batch.planes.resize(channels_);
    for (std::vector<float>& p : batch.planes) p.resize(blockFrames_);
    batch.chunks.clear();
    readers::SampleSource& source = *in_.source;
    if (floats_) {
      floatBlock_.resize(blockFrames_ * width_);
      batch.frames = source.readFloats(floatBlock_.data(), blockFrames_);
      convert(floatBlock_.data(), batch);
    } else {
      batch.frames = source.read(block_, blockFrames_);
      convert(block_.data(), batch);
    }
    batch.last = batch.frames == 0;
    ended_ = batch.last;
    framesRead_ += static_cast<int64_t>(batch.frames);
    if (ended_)
      progress_.done();
    else
      progress_.show(source.progress());
    return true;
  }

  void cut(Batch& batch) {
    batch_ = &batch;
    if (!current_) current_ = chunks_.take();
    for (size_t c = 0; c < channels_; ++c) views_[c] = batch.planes[c].data();
    if (batch.frames > 0) segmenter_.writeChannels(views_.data(), batch.frames);
    if (!batch.last) return;
    segmenter_.finish();
    if (current_->count > 0)
      batch.chunks.push_back(current_);
    else
      chunks_.give(current_);
    current_ = nullptr;
  }

  void giveBack(Chunk* chunk) {
    chunk->count = 0;
    chunks_.give(chunk);
  }

  const engine::SegmenterTotals& totals() const { return segmenter_.totals(); }
  int64_t framesRead() const { return framesRead_; }

 private:
  template <class Value>
  void convert(const Value* block, Batch& batch) {
    for (size_t c = 0; c < channels_; ++c) {
      const size_t at = static_cast<size_t>(in_.picks[c]);
      float* plane = batch.planes[c].data();
      bool finite = true;
      for (size_t f = 0; f < batch.frames; ++f) {
        const float sample = static_cast<float>(static_cast<double>(block[f * width_ + at]) * s_.scale);
        finite = finite && std::isfinite(sample);
        plane[f] = sample;
      }
      if (!finite) refuseSample(c, plane, batch.frames);
    }
  }

  [[noreturn]] void refuseSample(size_t c, const float* plane, size_t frames) const {
    size_t f = 0;
    while (f < frames && std::isfinite(plane[f])) ++f;
    throw Refusal(fileLead(in_.path) + "the sample at " +
                  in_.source->where(framesRead_ + static_cast<int64_t>(f), in_.picks[c]) + " is " +
                  (std::isnan(plane[f]) ? "not a number" : "beyond the range of single precision"));
  }

  void keep(const engine::Segment& segment) {
    if (current_->samples.empty()) current_->samples.resize(perChunk_ * channels_ * s_.segment);
    float* to = current_->samples.data() + current_->count * channels_ * s_.segment;
    for (size_t c = 0; c < channels_; ++c)
      std::copy(segment.channel(c), segment.channel(c) + s_.segment, to + c * s_.segment);
    if (++current_->count < perChunk_) return;
    batch_->chunks.push_back(current_);
    current_ = chunks_.take();
  }

  const StreamSettings& s_;
  const StreamInput& in_;
  size_t channels_, width_;
  bool floats_;
  size_t blockFrames_, perChunk_;
  std::vector<double> block_;
  std::vector<float> floatBlock_;
  int64_t framesRead_ = 0;
  bool ended_ = false;
  ProgressBar progress_;
  Pool<Chunk> chunks_;
  engine::Segmenter segmenter_;
  Chunk* current_ = nullptr;
  Batch* batch_ = nullptr;
  std::vector<const float*> views_;
};

/// Each chunk's segments detrended and written into a partial accumulator of its own.
void estimateChunk(Chunk& chunk, const StreamSettings& s, size_t channels, const engine::FrfAccumulator& empty) {
  chunk.partial = empty;
  std::vector<const float*> views(channels);
  for (size_t k = 0; k < chunk.count; ++k) {
    float* segment = chunk.samples.data() + k * channels * s.segment;
    for (size_t c = 0; c < channels; ++c) {
      engine::detrendSegment(s.detrend, segment + c * s.segment, s.segment);
      views[c] = segment + c * s.segment;
    }
    chunk.partial->write(views.data());
  }
}

}  // namespace

StreamTotals streamFrfSeries(const StreamSettings& s, const StreamInput& in, engine::FrfAccumulator& total) {
  const size_t channels = in.picks.size();
  Pool<Batch> batches;
  FrfSteps steps(s, in);
  const engine::FrfAccumulator empty(total.setup());  // copied for each chunk: the plan made once
  std::vector<engine::ContinuousFilter> filters(channels, engine::ContinuousFilter(in.design));
  using tbb::filter_mode;
  tbb::filter<void, Batch*> chain =
      tbb::make_filter<void, Batch*>(filter_mode::serial_in_order, [&](tbb::flow_control& fc) -> Batch* {
        Batch* batch = batches.take();
        if (steps.read(*batch)) return batch;
        batches.give(batch);
        fc.stop();
        return nullptr;
      });
  for (size_t c = 0; c < channels && in.design.kind != filter::Kind::none; ++c)
    chain = chain & tbb::make_filter<Batch*, Batch*>(filter_mode::serial_in_order, [&, c](Batch* batch) {
              filters[c].run(batch->planes[c].data(), batch->frames);
              return batch;
            });
  chain = chain & tbb::make_filter<Batch*, Batch*>(filter_mode::serial_in_order, [&](Batch* batch) {
            steps.cut(*batch);
            return batch;
          });
  chain = chain & tbb::make_filter<Batch*, Batch*>(filter_mode::parallel, [&](Batch* batch) {
            for (Chunk* chunk : batch->chunks) estimateChunk(*chunk, s, channels, empty);
            return batch;
          });
  auto merge = tbb::make_filter<Batch*, void>(filter_mode::serial_in_order, [&](Batch* batch) {
    for (Chunk* chunk : batch->chunks) {
      total.merge(*chunk->partial);
      chunk->partial.reset();
      steps.giveBack(chunk);
    }
    batches.give(batch);
  });
  tbb::task_arena arena(std::max(1, s.threads));
  arena.execute([&] { tbb::parallel_pipeline(frfTokens(s, channels), chain & merge); });
  return {steps.totals(), steps.framesRead()};
}

}  // namespace specan
