// The stream of one input into an estimator: a reading step in order (which
// only plans a block that is read at its position), the blocks read and laid
// into the chunks in parallel (filtered, a step in order for each channel
// instead), the chunks' estimates in parallel, their partials taken in order.
#include "chunk_stream.h"

#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <cmath>
#include <deque>
#include <exception>
#include <mutex>

#include "engine/continuous_filter.h"
#include "progress_bar.h"

namespace specan {
namespace {

namespace engine = spectrum::engine;
using readers::fileLead;
using readers::Refusal;

/// Consecutive segments of the series: the samples they cover, each channel's after the other's.
struct Chunk {
  std::vector<float> samples;        ///< channel c's frames at c span
  std::vector<const float*> starts;  ///< each channel's first frame
  uint64_t index = 0;                ///< the series' chunk: its first segment is index perChunk
  size_t count = 0;                  ///< segments, once the chunk is complete
  size_t valid = 0;                  ///< frames of the series, once complete (span but for the last)
  std::unique_ptr<ChunkPartial> partial;
};

/// Where a block's frames go: `frames` of them from `from` into the chunk at frame `at`.
struct Target {
  Chunk* chunk = nullptr;
  size_t from = 0;
  size_t at = 0;
  size_t frames = 0;
};

/// One token of the pipeline: a block as read, each picked channel's samples
/// apart, where they go, the chunks the block completes, and what is wrong
/// with it, held back until the blocks before it are done.
struct Batch {
  std::vector<float> floats;  ///< single precision: the block as read, frame after frame
  std::vector<std::vector<float>> planes;
  size_t frames = 0;
  int64_t begin = 0;             ///< the series' frame of the block's first
  bool last = false;             ///< the empty block after the series' end (or a read refused)
  bool load = false;             ///< its frames are read at their position, in the loading step
  std::exception_ptr refused;    ///< the read's refusal
  std::vector<size_t> badFrame;  ///< each channel: nonzero when a sample is not finite in single precision
  std::vector<Target> targets;
  std::vector<Chunk*> complete;
  std::vector<Chunk*> unused;  ///< chunks begun at the end that hold no segment
};

/// Objects used again once the pipeline is done with them; the pool owns
/// every one it made, so a refusal thrown in any step loses none.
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

/// The reading step: blocks of the source and the chunks their frames go
/// into. A source of doubles is picked, scaled and checked here; a block of
/// single precision is left as read, for the channels' steps.
class BlockReader {
 public:
  BlockReader(const StreamSettings& s, const StreamInput& in, const ChunkPlan& plan, Pool<Chunk>& chunks)
      : settings_(s),
        input_(in),
        channels_(in.picks.size()),
        width_(static_cast<size_t>(in.source->info().channels)),
        floats_(in.source->info().singlePrecision),
        blockFrames_(plan.blockFrames),
        perChunk_(plan.perChunk),
        stride_(plan.perChunk * s.step),
        span_((plan.perChunk - 1) * s.step + s.segment),
        chunks_(chunks) {
    for (int p : in.picks) columns_.push_back(static_cast<size_t>(p));
    if (in.source->info().picksChannels && in.source->keepOnly(in.picks)) {
      width_ = channels_;
      for (size_t c = 0; c < channels_; ++c) columns_[c] = c;
    }
    if (floats_) framesAtPositions_ = in.source->framesAtPositions();
  }

  /// A block to be read at its position: its frames from the source, on the loading step's thread.
  void load(Batch& batch) const {
    if (!batch.load) return;
    try {
      input_.source->readFloatsAt(batch.begin, batch.frames, batch.floats.data());
    } catch (const Refusal&) {
      batch.refused = std::current_exception();
    }
  }

  /// The next block into batch; false after the block that marks the end.
  bool next(Batch& batch) {
    if (ended_) return false;
    batch.planes.resize(channels_);
    batch.targets.clear();
    batch.complete.clear();
    batch.unused.clear();
    batch.badFrame.assign(channels_, 0);
    batch.refused = nullptr;
    batch.load = false;
    batch.begin = framesRead_;
    try {
      batch.frames = readFrames(batch);
    } catch (const Refusal&) {
      // Raised once the blocks before this one are checked.
      batch.refused = std::current_exception();
      batch.frames = 0;
      batch.last = true;
      ended_ = true;
      return true;
    }
    batch.last = batch.frames == 0;
    if (batch.last) {
      ended_ = true;
      finish(batch);
      progress_.done();
      return true;
    }
    if (!floats_) {
      for (std::vector<float>& p : batch.planes) p.resize(blockFrames_);
      convert(block_.data(), batch);
    }
    framesRead_ += static_cast<int64_t>(batch.frames);
    place(batch);
    progress_.show(framesAtPositions_ > 0 ? static_cast<double>(framesRead_) / static_cast<double>(framesAtPositions_)
                                          : input_.source->progress());
    return true;
  }

  int64_t framesRead() const { return framesRead_; }
  bool floats() const { return floats_; }
  size_t width() const { return width_; }
  size_t column(size_t c) const { return columns_[c]; }
  const engine::SegmenterTotals& totals() const { return totals_; }
  size_t span() const { return span_; }

 private:
  size_t readFrames(Batch& batch) {
    readers::SampleSource& source = *input_.source;
    if (!floats_) return source.read(block_, blockFrames_);
    batch.floats.resize(blockFrames_ * width_);
    if (framesAtPositions_ < 0) return source.readFloats(batch.floats.data(), blockFrames_);
    // Only planned here: the loading step reads it, several blocks at once.
    const auto frames =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(blockFrames_), framesAtPositions_ - framesRead_));
    batch.load = frames > 0;
    return frames;
  }

  template <class Value>
  void convert(const Value* block, Batch& batch) {
    const double scale = settings_.scale;
    for (size_t c = 0; c < channels_; ++c) {
      const size_t at = columns_[c];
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

 public:
  /// The refusal of the first sample of channel c not finite: at frame f of a block from `begin`.
  [[noreturn]] void refuseSample(size_t c, const float* plane, size_t frames, int64_t begin) const {
    size_t f = 0;
    while (f < frames && std::isfinite(plane[f])) ++f;
    const bool nan = std::isnan(plane[f]);
    throw Refusal(fileLead(input_.path) + "the sample at " +
                  input_.source->where(begin + static_cast<int64_t>(f), input_.picks[c]) + " is " +
                  (nan ? "not a number" : "beyond the range of single precision"));
  }

 private:
  [[noreturn]] void refuseSample(size_t c, const float* plane, size_t frames) const {
    refuseSample(c, plane, frames, framesRead_);
  }

  /// The block's frames into the chunks they belong to (chunk i covers the
  /// frames from i stride, span of them); the chunks it completes.
  void place(Batch& batch) {
    const auto end = static_cast<uint64_t>(framesRead_);
    const uint64_t begin = end - batch.frames;
    while (nextChunk_ * stride_ < end) {
      Chunk* chunk = chunks_.take();
      chunk->index = nextChunk_++;
      chunk->samples.resize(channels_ * span_);
      chunk->starts.resize(channels_);
      for (size_t c = 0; c < channels_; ++c) chunk->starts[c] = chunk->samples.data() + c * span_;
      open_.push_back(chunk);
    }
    for (Chunk* chunk : open_) {
      const uint64_t first = chunk->index * stride_;
      const uint64_t from = std::max(begin, first), to = std::min(end, first + span_);
      if (from < to) batch.targets.push_back({chunk, size_t(from - begin), size_t(from - first), size_t(to - from)});
    }
    while (!open_.empty() && open_.front()->index * stride_ + span_ <= end) {
      open_.front()->count = perChunk_;
      open_.front()->valid = span_;
      batch.complete.push_back(open_.front());
      open_.pop_front();
    }
  }

  /// The series' end: its counts as the segmenter gives them, and the chunks still open.
  void finish(Batch& batch) {
    const auto frames = static_cast<uint64_t>(framesRead_);
    const uint64_t length = settings_.segment, step = settings_.step;
    const uint64_t whole = frames >= length ? (frames - length) / step + 1 : 0;
    const uint64_t fresh = frames - (whole > 0 ? (whole - 1) * step + length : 0);
    totals_.samples = frames;
    totals_.segments = whole;
    if (fresh > 0 && settings_.tail == engine::TailMode::drop) totals_.dropped = fresh;
    if (fresh > 0 && settings_.tail == engine::TailMode::pad) {
      totals_.padding = static_cast<size_t>(length - (frames - whole * step));
      totals_.segments = whole + 1;
    }
    for (Chunk* chunk : open_) {
      const uint64_t first = chunk->index * perChunk_;
      const uint64_t held = totals_.segments > first ? std::min<uint64_t>(totals_.segments - first, perChunk_) : 0;
      if (held == 0) {
        batch.unused.push_back(chunk);
        continue;
      }
      chunk->count = static_cast<size_t>(held);
      chunk->valid = static_cast<size_t>(frames - chunk->index * stride_);
      batch.complete.push_back(chunk);
    }
    open_.clear();
  }

  const StreamSettings& settings_;
  const StreamInput& input_;
  size_t channels_, width_;
  bool floats_;
  int64_t framesAtPositions_ = -1;  ///< the source read at positions: the frames it holds; else -1
  size_t blockFrames_, perChunk_;
  uint64_t stride_;
  size_t span_;
  Pool<Chunk>& chunks_;
  std::vector<size_t> columns_;
  std::vector<double> block_;
  int64_t framesRead_ = 0;
  bool ended_ = false;
  uint64_t nextChunk_ = 0;
  std::deque<Chunk*> open_;
  engine::SegmenterTotals totals_;
  ProgressBar progress_;
};

/// A channel of a block of single precision (every `width`th value from
/// `from`) scaled into `to`; false when a sample is not finite.
bool scaledColumn(const float* from, size_t width, size_t frames, double scale, float* to) {
  bool finite = true;
  if (scale == 1.0) {
    for (size_t f = 0; f < frames; ++f) {
      const float sample = from[f * width];
      finite = finite && std::isfinite(sample);
      to[f] = sample;
    }
  } else {
    for (size_t f = 0; f < frames; ++f) {
      const auto sample = static_cast<float>(static_cast<double>(from[f * width]) * scale);
      finite = finite && std::isfinite(sample);
      to[f] = sample;
    }
  }
  return finite;
}

/// What is wrong with a block, raised in order: its first channel whose
/// sample is not finite, then its read's refusal.
void raiseHeldBack(const Batch& batch, const BlockReader& reader, double scale) {
  // A block read at its position and refused holds no samples to check.
  if (batch.refused && batch.load) std::rethrow_exception(batch.refused);
  for (size_t c = 0; c < batch.badFrame.size(); ++c) {
    if (batch.badFrame[c] == 0) continue;
    std::vector<float> plane(batch.frames);
    scaledColumn(batch.floats.data() + reader.column(c), reader.width(), batch.frames, scale, plane.data());
    reader.refuseSample(c, plane.data(), batch.frames, batch.begin);
  }
  if (batch.refused) std::rethrow_exception(batch.refused);
}

}  // namespace

StreamTotals streamChunks(const StreamSettings& s, const StreamInput& in, const ChunkPlan& plan,
                          ChunkEstimator& estimator) {
  const size_t channels = in.picks.size();
  Pool<Chunk> chunks;
  Pool<Batch> batches;
  BlockReader reader(s, in, plan, chunks);
  const size_t span = reader.span();
  std::vector<engine::ContinuousFilter> filters(channels, engine::ContinuousFilter(in.design));
  const bool filtered = in.design.kind != filter::Kind::none;
  using tbb::filter_mode;
  tbb::filter<void, Batch*> steps =
      tbb::make_filter<void, Batch*>(filter_mode::serial_in_order, [&](tbb::flow_control& fc) -> Batch* {
        Batch* batch = batches.take();
        if (reader.next(*batch)) return batch;
        batches.give(batch);
        fc.stop();
        return nullptr;
      });
  const bool floats = reader.floats();
  const size_t width = reader.width();
  const double scale = s.scale;
  // Channel c of a block, scaled and checked (floats) or as converted, into the chunks it belongs to.
  auto lay = [&](Batch& batch, size_t c, const float* plane) {
    if (plane) {
      for (const Target& t : batch.targets)
        std::copy(plane + t.from, plane + t.from + t.frames, t.chunk->samples.data() + c * span + t.at);
      return;
    }
    const float* column = batch.floats.data() + reader.column(c);
    bool finite = true;
    for (const Target& t : batch.targets)
      finite =
          scaledColumn(column + t.from * width, width, t.frames, scale, t.chunk->samples.data() + c * span + t.at) &&
          finite;
    if (!finite) batch.badFrame[c] = 1;
  };
  // The blocks read at their positions, several at once; unfiltered, their
  // channels laid into the chunks there too (each block's frames go to
  // places of their own).
  steps = steps & tbb::make_filter<Batch*, Batch*>(filter_mode::parallel, [&](Batch* batch) {
            reader.load(*batch);
            if (filtered || batch->refused || batch->frames == 0) return batch;
            for (size_t c = 0; c < channels; ++c) lay(*batch, c, floats ? nullptr : batch->planes[c].data());
            return batch;
          });
  // Filtered, each channel is a step of its own: the channels are scaled,
  // checked, filtered and laid into the chunks at the same time.
  for (size_t c = 0; c < channels && filtered; ++c)
    steps = steps & tbb::make_filter<Batch*, Batch*>(filter_mode::serial_in_order, [&, c](Batch* batch) {
              if (batch->refused || batch->frames == 0) return batch;  // a read refused holds no samples
              std::vector<float>& plane = batch->planes[c];
              if (floats) {
                plane.resize(plane.size() < batch->frames ? batch->frames : plane.size());
                const float* column = batch->floats.data() + reader.column(c);
                if (!scaledColumn(column, width, batch->frames, scale, plane.data())) batch->badFrame[c] = 1;
              }
              if (batch->badFrame[c] != 0) return batch;
              filters[c].run(plane.data(), batch->frames);
              lay(*batch, c, plane.data());
              return batch;
            });
  // What is wrong with a block, raised in order: by then every block before
  // it is laid into the chunks, so that the chunks it completes are whole.
  steps = steps & tbb::make_filter<Batch*, Batch*>(filter_mode::serial_in_order, [&](Batch* batch) {
            raiseHeldBack(*batch, reader, scale);
            return batch;
          });
  steps = steps & tbb::make_filter<Batch*, Batch*>(filter_mode::parallel, [&](Batch* batch) {
            for (Chunk* chunk : batch->complete) {
              if (chunk->valid < span)  // the zeros of a padded last segment
                for (size_t c = 0; c < channels; ++c)
                  std::fill(chunk->samples.begin() + static_cast<std::ptrdiff_t>(c * span + chunk->valid),
                            chunk->samples.begin() + static_cast<std::ptrdiff_t>((c + 1) * span), 0.0f);
              if (!chunk->partial) chunk->partial = estimator.makePartial();
              const ChunkSegments segments{chunk->index * plan.perChunk, chunk->count, s.segment, s.step, channels,
                                           chunk->starts.data()};
              estimator.estimate(*chunk->partial, segments);
            }
            return batch;
          });
  // Each part of the partials is a step of its own: their sums taken in the
  // series' order, the parts at the same time.
  for (size_t part = 0; part < estimator.takeParts(); ++part)
    steps = steps & tbb::make_filter<Batch*, Batch*>(filter_mode::serial_in_order, [&, part](Batch* batch) {
              for (Chunk* chunk : batch->complete) estimator.take(*chunk->partial, part);
              return batch;
            });
  auto take = tbb::make_filter<Batch*, void>(filter_mode::serial_in_order, [&](Batch* batch) {
    for (Chunk* chunk : batch->complete) chunks.give(chunk);
    for (Chunk* chunk : batch->unused) chunks.give(chunk);
    batches.give(batch);
  });
  tbb::task_arena arena(std::max(1, s.threads));
  arena.execute([&] { tbb::parallel_pipeline(std::max<size_t>(2, plan.tokens), steps & take); });
  return {reader.totals(), reader.framesRead()};
}

}  // namespace specan
