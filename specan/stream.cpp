// The stream of one input: a reading step in order, the chunks' transforms
// in parallel, the merge in order (oneTBB's parallel_pipeline).
#include "stream.h"

#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <deque>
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

constexpr size_t kLongestBlock = size_t(1) << 16;
constexpr size_t kShortestBlock = size_t(1) << 12;
constexpr size_t kChunkPoints = size_t(1) << 17;
constexpr size_t kTokenBytes = size_t(32) << 20;

/// Consecutive segments of the series, each channel's N samples after the
/// other's, and the partial estimate of them.
struct Chunk {
  std::vector<float> samples;  ///< segment s, channel c at (s channels + c) N
  size_t count = 0;
  std::optional<engine::WelchAccumulator> partial;  ///< made once, reset for every use
};

/// One token of the pipeline: a block of the series, each picked channel's
/// samples apart, and the chunks its segments completed.
struct Batch {
  std::vector<std::vector<float>> planes;
  size_t frames = 0;
  bool last = false;  ///< the empty block after the series' end
  std::vector<Chunk*> chunks;
};

/// Objects used again once the pipeline is done with them; the pool owns
/// every one it made, so a refusal thrown in any step loses none.
template <class T>
class Pool {
 public:
  template <class Make>
  T* take(Make make) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.empty()) {
      all_.push_back(make());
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

/// The chunks of one stream, of a fixed size.
class ChunkPool {
 public:
  explicit ChunkPool(size_t values) : values_(values) {}
  Chunk* take() {
    return pool_.take([this] {
      auto c = std::make_unique<Chunk>();
      c->samples.resize(values_);
      return c;
    });
  }
  void give(Chunk* c) {
    c->count = 0;
    pool_.give(c);
  }

 private:
  size_t values_;
  Pool<Chunk> pool_;
};

/// The reading step: blocks of the source, picked, scaled and checked.
class BlockReader {
 public:
  BlockReader(const StreamSettings& s, const StreamInput& in)
      : settings_(s),
        input_(in),
        channels_(in.picks.size()),
        width_(static_cast<size_t>(in.source->info().channels)),
        floats_(in.source->info().singlePrecision),
        blockFrames_(blockFrames(s)) {}

  /// The next block into batch; false after the block that marks the end.
  bool next(Batch& batch) {
    if (ended_) return false;
    batch.planes.resize(channels_);
    for (std::vector<float>& p : batch.planes) p.resize(blockFrames_);
    batch.chunks.clear();
    batch.frames = readFrames();
    batch.last = batch.frames == 0;
    if (batch.last) {
      ended_ = true;
      progress_.done();
      return true;
    }
    if (floats_)
      convert(floatBlock_.data(), batch);
    else
      convert(block_.data(), batch);
    framesRead_ += static_cast<int64_t>(batch.frames);
    progress_.show(input_.source->progress());
    return true;
  }

  int64_t framesRead() const { return framesRead_; }

 private:
  size_t readFrames() {
    readers::SampleSource& source = *input_.source;
    if (!floats_) return source.read(block_, blockFrames_);
    floatBlock_.resize(blockFrames_ * width_);
    return source.readFloats(floatBlock_.data(), blockFrames_);
  }

  template <class Value>
  void convert(const Value* block, Batch& batch) {
    const double scale = settings_.scale;
    for (size_t c = 0; c < channels_; ++c) {
      const size_t at = static_cast<size_t>(input_.picks[c]);
      float* plane = batch.planes[c].data();
      bool finite = true;
      for (size_t f = 0; f < batch.frames; ++f) {
        const float sample = static_cast<float>(static_cast<double>(block[f * width_ + at]) * scale);
        finite = finite && std::isfinite(sample);
        plane[f] = sample;
      }
      if (!finite) refuseSample(c, plane, batch.frames);
    }
  }

  [[noreturn]] void refuseSample(size_t c, const float* plane, size_t frames) {
    size_t f = 0;
    while (f < frames && std::isfinite(plane[f])) ++f;
    const bool nan = std::isnan(plane[f]);
    throw Refusal(fileLead(input_.path) + "the sample at " +
                  input_.source->where(framesRead_ + static_cast<int64_t>(f), input_.picks[c]) + " is " +
                  (nan ? "not a number" : "beyond the range of single precision"));
  }

  const StreamSettings& settings_;
  const StreamInput& input_;
  size_t channels_, width_;
  bool floats_;
  size_t blockFrames_;
  std::vector<double> block_;
  std::vector<float> floatBlock_;
  int64_t framesRead_ = 0;
  bool ended_ = false;
  ProgressBar progress_;
};

/// The cutting step: the blocks' samples into segments that fill the chunks in order.
class ChunkCutter {
 public:
  ChunkCutter(const StreamSettings& s, size_t channels, ChunkPool& pool)
      : segment_(s.segment),
        channels_(channels),
        perChunk_(chunkSegments(s.segment)),
        pool_(pool),
        segmenter_(engine::SegmenterSetup{s.segment, s.step, channels, s.tail},
                   [this](const engine::Segment& segment) { keep(segment); }),
        current_(pool.take()),
        views_(channels) {}

  void cut(Batch& batch) {
    batch_ = &batch;
    for (size_t c = 0; c < channels_; ++c) views_[c] = batch.planes[c].data();
    if (batch.frames > 0) segmenter_.writeChannels(views_.data(), batch.frames);
    if (!batch.last) return;
    segmenter_.finish();
    if (current_->count > 0) batch.chunks.push_back(current_);
    current_ = nullptr;
  }

  const engine::SegmenterTotals& totals() const { return segmenter_.totals(); }

 private:
  void keep(const engine::Segment& segment) {
    float* to = current_->samples.data() + current_->count * channels_ * segment_;
    for (size_t c = 0; c < channels_; ++c)
      std::copy(segment.channel(c), segment.channel(c) + segment_, to + c * segment_);
    if (++current_->count < perChunk_) return;
    batch_->chunks.push_back(current_);
    current_ = pool_.take();
  }

  size_t segment_, channels_, perChunk_;
  ChunkPool& pool_;
  engine::Segmenter segmenter_;
  Chunk* current_;
  Batch* batch_ = nullptr;
  std::vector<const float*> views_;
};

/// The parallel step: each chunk's segments detrended and written into a
/// partial accumulator of its own.
void estimateChunk(Chunk& chunk, const StreamSettings& s, size_t channels, const engine::WelchSetup& setup) {
  if (chunk.partial)
    chunk.partial->reset();
  else
    chunk.partial.emplace(setup);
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

size_t chunkSegments(size_t segment) { return std::max<size_t>(2, kChunkPoints / segment); }

size_t blockFrames(const StreamSettings& s) {
  return std::clamp(chunkSegments(s.segment) * s.step, kShortestBlock, kLongestBlock);
}

size_t streamTokens(const StreamSettings& s, size_t channels) {
  // A token's block, the chunks it completes (at most two, a block being no
  // longer than a chunk's steps) and their partials (about 8 N doubles each).
  const size_t chunkBytes = chunkSegments(s.segment) * channels * s.segment * sizeof(float) + 64 * s.segment;
  const size_t tokenBytes = blockFrames(s) * channels * sizeof(float) + 2 * chunkBytes;
  const size_t byMemory = kTokenBytes / tokenBytes;
  return std::max<size_t>(2, std::min(byMemory, 2 * static_cast<size_t>(std::max(1, s.threads))));
}

StreamTotals streamSeries(const StreamSettings& s, const StreamInput& in, engine::WelchAccumulator& total) {
  const size_t channels = in.picks.size();
  ChunkPool chunks(chunkSegments(s.segment) * channels * s.segment);
  Pool<Batch> batches;
  BlockReader reader(s, in);
  std::vector<engine::ContinuousFilter> filters(channels, engine::ContinuousFilter(in.design));
  ChunkCutter cutter(s, channels, chunks);
  using tbb::filter_mode;
  tbb::filter<void, Batch*> steps =
      tbb::make_filter<void, Batch*>(filter_mode::serial_in_order, [&](tbb::flow_control& fc) -> Batch* {
        Batch* batch = batches.take([] { return std::make_unique<Batch>(); });
        if (reader.next(*batch)) return batch;
        batches.give(batch);
        fc.stop();
        return nullptr;
      });
  // Each channel's filter is a step of its own: the channels are filtered at the same time.
  for (size_t c = 0; c < channels && in.design.kind != filter::Kind::none; ++c)
    steps = steps & tbb::make_filter<Batch*, Batch*>(filter_mode::serial_in_order, [&, c](Batch* batch) {
              filters[c].run(batch->planes[c].data(), batch->frames);
              return batch;
            });
  steps = steps & tbb::make_filter<Batch*, Batch*>(filter_mode::serial_in_order, [&](Batch* batch) {
            cutter.cut(*batch);
            return batch;
          });
  steps = steps & tbb::make_filter<Batch*, Batch*>(filter_mode::parallel, [&](Batch* batch) {
            for (Chunk* chunk : batch->chunks) estimateChunk(*chunk, s, channels, total.setup());
            return batch;
          });
  auto merge = tbb::make_filter<Batch*, void>(filter_mode::serial_in_order, [&](Batch* batch) {
    for (Chunk* chunk : batch->chunks) {
      total.merge(std::move(*chunk->partial));
      chunks.give(chunk);
    }
    batches.give(batch);
  });
  tbb::task_arena arena(std::max(1, s.threads));
  arena.execute([&] { tbb::parallel_pipeline(streamTokens(s, channels), steps & merge); });
  total.endSeries();
  return {cutter.totals(), reader.framesRead()};
}

}  // namespace specan
