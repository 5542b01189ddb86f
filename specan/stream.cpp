// The stream of one input: a reading step in order, the chunks' transforms
// in parallel, the merge in order (oneTBB's parallel_pipeline).
#include "stream.h"

#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_scheduler_observer.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "common/interrupts.h"
#include "engine/continuous_filter.h"
#include "progress_bar.h"

namespace specan {
namespace {

namespace engine = spectrum::engine;
using readers::fileLead;
using readers::Refusal;

constexpr size_t kBlockFrames = size_t(1) << 16;
constexpr size_t kChunkPoints = size_t(1) << 17;
constexpr size_t kTokenBytes = size_t(32) << 20;

/// Consecutive segments of the series, each channel's N samples after the
/// other's, and the partial estimate of them.
struct Chunk {
  std::vector<float> samples;  ///< segment s, channel c at (s channels + c) N
  size_t count = 0;
  std::optional<engine::WelchAccumulator> partial;
};

/// The chunks a reading step completed: one token of the pipeline.
struct Batch {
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
    c->partial.reset();
    pool_.give(c);
  }

 private:
  size_t values_;
  Pool<Chunk> pool_;
};

/// oneTBB's workers block the signals the main thread cleans up after
/// (common/interrupts.h) from their first task on.
class WorkerSignalMask : public tbb::task_scheduler_observer {
 public:
  explicit WorkerSignalMask(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) { observe(true); }
  ~WorkerSignalMask() override { observe(false); }
  WorkerSignalMask(const WorkerSignalMask&) = delete;
  WorkerSignalMask& operator=(const WorkerSignalMask&) = delete;
  void on_scheduler_entry(bool isWorker) override {
    if (isWorker) interrupts::blockInThisThread();
  }
};

/// The reading step: blocks of the source, picked, scaled, checked and
/// filtered, cut into segments that fill the chunks in order.
class SeriesReader {
 public:
  SeriesReader(const StreamSettings& s, const StreamInput& in, ChunkPool& pool)
      : settings_(s),
        input_(in),
        pool_(pool),
        channels_(in.picks.size()),
        width_(static_cast<size_t>(in.source->info().channels)),
        floats_(in.source->info().singlePrecision),
        perChunk_(chunkSegments(s.segment)),
        filters_(channels_, engine::ContinuousFilter(in.design)),
        planes_(channels_, std::vector<float>(kBlockFrames)),
        segmenter_(engine::SegmenterSetup{s.segment, s.step, channels_, s.tail},
                   [this](const engine::Segment& segment) { keep(segment); }) {
    for (const std::vector<float>& p : planes_) planeViews_.push_back(p.data());
    current_ = pool_.take();
  }

  /// Moves the next chunks completed into batch; false at the end of the series.
  bool next(Batch& batch) {
    while (ready_.empty() && !ended_) readBlock();
    if (ready_.empty()) return false;
    batch.chunks.clear();
    while (!ready_.empty()) {
      batch.chunks.push_back(ready_.front());
      ready_.pop_front();
    }
    return true;
  }

  StreamTotals totals() const { return {segmenter_.totals(), framesRead_}; }

 private:
  void keep(const engine::Segment& segment) {
    const size_t n = settings_.segment;
    float* to = current_->samples.data() + current_->count * channels_ * n;
    for (size_t c = 0; c < channels_; ++c) std::copy(segment.channel(c), segment.channel(c) + n, to + c * n);
    if (++current_->count < perChunk_) return;
    ready_.push_back(current_);
    current_ = pool_.take();
  }

  size_t readFrames() {
    readers::SampleSource& source = *input_.source;
    if (!floats_) return source.read(block_, kBlockFrames);
    floatBlock_.resize(kBlockFrames * width_);
    return source.readFloats(floatBlock_.data(), kBlockFrames);
  }

  template <class Value>
  void convert(const Value* block, size_t frames) {
    const double scale = settings_.scale;
    for (size_t c = 0; c < channels_; ++c) {
      const size_t at = static_cast<size_t>(input_.picks[c]);
      float* plane = planes_[c].data();
      bool finite = true;
      for (size_t f = 0; f < frames; ++f) {
        const float sample = static_cast<float>(static_cast<double>(block[f * width_ + at]) * scale);
        finite = finite && std::isfinite(sample);
        plane[f] = sample;
      }
      if (!finite) refuseSample(c, frames);
    }
  }

  [[noreturn]] void refuseSample(size_t c, size_t frames) {
    const float* plane = planes_[c].data();
    size_t f = 0;
    while (f < frames && std::isfinite(plane[f])) ++f;
    const bool nan = std::isnan(plane[f]);
    throw Refusal(fileLead(input_.path) + "the sample at " +
                  input_.source->where(framesRead_ + static_cast<int64_t>(f), input_.picks[c]) + " is " +
                  (nan ? "not a number" : "beyond the range of single precision"));
  }

  void readBlock() {
    const size_t frames = readFrames();
    if (frames == 0) {
      ended_ = true;
      segmenter_.finish();
      if (current_->count > 0) ready_.push_back(current_);
      progress_.done();
      return;
    }
    if (floats_)
      convert(floatBlock_.data(), frames);
    else
      convert(block_.data(), frames);
    for (size_t c = 0; c < channels_; ++c) filters_[c].run(planes_[c].data(), frames);
    segmenter_.writeChannels(planeViews_.data(), frames);
    framesRead_ += static_cast<int64_t>(frames);
    progress_.show(input_.source->progress());
  }

  const StreamSettings& settings_;
  const StreamInput& input_;
  ChunkPool& pool_;
  size_t channels_, width_;
  bool floats_;
  size_t perChunk_;
  std::vector<engine::ContinuousFilter> filters_;
  std::vector<double> block_;
  std::vector<float> floatBlock_;
  std::vector<std::vector<float>> planes_;
  std::vector<const float*> planeViews_;
  engine::Segmenter segmenter_;
  Chunk* current_;
  std::deque<Chunk*> ready_;
  int64_t framesRead_ = 0;
  bool ended_ = false;
  ProgressBar progress_;
};

/// The parallel step: each chunk's segments detrended and written into a
/// partial accumulator of its own.
void estimateChunk(Chunk& chunk, const StreamSettings& s, size_t channels, const engine::WelchAccumulator& prototype) {
  chunk.partial.emplace(prototype);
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

size_t streamTokens(size_t segment, size_t channels, int threads) {
  // A token's chunks (at most two) and their partials (about 16 N doubles each).
  const size_t chunkBytes = chunkSegments(segment) * channels * segment * sizeof(float) + 16 * segment * 8;
  const size_t byMemory = kTokenBytes / (2 * chunkBytes);
  return std::max<size_t>(2, std::min(byMemory, 2 * static_cast<size_t>(std::max(1, threads))));
}

StreamTotals streamSeries(const StreamSettings& s, const StreamInput& in, engine::WelchAccumulator& total) {
  const size_t channels = in.picks.size();
  ChunkPool chunks(chunkSegments(s.segment) * channels * s.segment);
  Pool<Batch> batches;
  SeriesReader reader(s, in, chunks);
  const engine::WelchAccumulator prototype(total.setup());
  auto read = [&](tbb::flow_control& fc) -> Batch* {
    Batch* batch = batches.take([] { return std::make_unique<Batch>(); });
    if (reader.next(*batch)) return batch;
    batches.give(batch);
    fc.stop();
    return nullptr;
  };
  auto estimate = [&](Batch* batch) -> Batch* {
    for (Chunk* chunk : batch->chunks) estimateChunk(*chunk, s, channels, prototype);
    return batch;
  };
  auto merge = [&](Batch* batch) {
    for (Chunk* chunk : batch->chunks) {
      total.merge(std::move(*chunk->partial));
      chunks.give(chunk);
    }
    batches.give(batch);
  };
  tbb::task_arena arena(std::max(1, s.threads));
  WorkerSignalMask mask(arena);
  arena.execute([&] {
    tbb::parallel_pipeline(streamTokens(s.segment, channels, s.threads),
                           tbb::make_filter<void, Batch*>(tbb::filter_mode::serial_in_order, read) &
                               tbb::make_filter<Batch*, Batch*>(tbb::filter_mode::parallel, estimate) &
                               tbb::make_filter<Batch*, void>(tbb::filter_mode::serial_in_order, merge));
  });
  total.endSeries();
  return reader.totals();
}

}  // namespace specan
