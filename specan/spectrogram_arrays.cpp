// The spectrogram into memory: a reading step in order (pick, scale, check,
// filter, cut into chunks), the chunks' transforms in parallel, the rows kept
// in order (oneTBB's parallel_pipeline).
#include "spectrogram_arrays.h"

#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "engine/continuous_filter.h"

namespace specan {
namespace {

namespace engine = spectrum::engine;
using readers::fileLead;
using readers::Refusal;

// Streams one channel through a four-step pipeline and collects its spectrogram rows in memory.
// Reader fills a batch with scaled samples, then filters them and cuts them into chunks of
// segments; transformChunk makes each chunk's rows on any thread, and the last step appends them
// in series order. Reading and cutting carry state from block to block, so they run serially and
// in order. Batches circulate through a pool, and the number in flight is bounded.
constexpr size_t kChunkPoints = size_t(1) << 19;
constexpr size_t kBlockFrames = size_t(1) << 16;

/// Consecutive segments of the series and their rows.
struct Chunk {
  std::vector<float> samples;  ///< segment k at k N
  size_t count = 0;
  // Starting on a group boundary lets a chunk's rows be numbered without knowing the other chunks.
  uint64_t firstSegment = 0;  ///< a multiple of twice the group, or of an even group
  std::vector<double> values, times;
  uint64_t leftOut = 0;
};

/// A block of the picked channel, and the chunks it completed.
struct Batch {
  std::vector<float> plane;
  size_t frames = 0;  ///< 0: the series has ended
  std::vector<std::unique_ptr<Chunk>> chunks;
};

/// Batches used again; the pool owns every one it made, so none is lost when a step throws.
class BatchPool {
 public:
  // The lock is needed because the first pipeline step takes batches while the last one gives them
  // back, possibly on different threads. A reused batch still holds its old contents; next() and
  // cut() overwrite them.
  Batch* take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.empty()) {
      all_.push_back(std::make_unique<Batch>());
      return all_.back().get();
    }
    Batch* b = free_.back();
    free_.pop_back();
    return b;
  }
  void give(Batch* b) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(b);
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Batch>> all_;
  std::vector<Batch*> free_;
};

/// A chunk's rows, stamped with their places in the whole series.
void transformChunk(Chunk& chunk, const engine::SpectrogramSetup& s) {
  // Exact, since a chunk starts on a group boundary: with a group of 4, segment 512 opens row 128.
  // The chunk's own spectrogram counts from row 0, so this offset restores the place in the
  // series.
  const uint64_t firstRow = chunk.firstSegment / s.group;
  engine::Spectrogram spectrogram(s, [&](const engine::SpectrogramRow& row) {
    chunk.times.push_back(seriesRowTime(s, firstRow + row.index));
    chunk.values.insert(chunk.values.end(), row.spectrum[0].begin(), row.spectrum[0].end());
  });
  for (size_t k = 0; k < chunk.count; ++k) {
    const float* segment = chunk.samples.data() + k * s.length;
    spectrogram.write(&segment);
  }
  // Non-zero only for the chunk that ends the series; the others hold a whole number of groups.
  chunk.leftOut = spectrogram.finish().leftOut;
  chunk.samples = {};
}

/// The reading and cutting steps, in the series' order.
class Reader {
 public:
  // The settings and the input are kept by reference and must outlive the reader. The segmenter's
  // callback holds this, so a reader must stay where it was built.
  Reader(const StreamSettings& s, const StreamInput& in, size_t perChunk)
      : s_(s),
        in_(in),
        width_(static_cast<size_t>(in.source->info().channels)),
        floats_(in.source->info().singlePrecision),
        perChunk_(perChunk),
        filter_(in.design),
        segmenter_(engine::SegmenterSetup{s.segment, s.step, 1, s.tail},
                   [this](const engine::Segment& segment) { keep(segment); }) {
    current_ = fresh(0);
  }

  // The end of the series is passed on as one batch of 0 frames, for which this still returns
  // true, so that cut() can flush the segmenter. Only the call after that returns false. The
  // pipeline may run next() on one batch while cut() works on an earlier one, so the members
  // either of them changes must stay untouched by the other.
  bool next(Batch& batch) {
    if (ended_) return false;
    batch.plane.resize(kBlockFrames);
    const auto at = static_cast<size_t>(in_.picks.front());
    if (floats_) {
      floatBlock_.resize(kBlockFrames * width_);
      batch.frames = in_.source->readFloats(floatBlock_.data(), kBlockFrames);
      convert(floatBlock_.data(), at, batch);
    } else {
      batch.frames = in_.source->read(block_, kBlockFrames);
      convert(block_.data(), at, batch);
    }
    // Advanced only after convert(), which needs the count of frames before this block to place a
    // bad sample.
    framesRead_ += static_cast<int64_t>(batch.frames);
    ended_ = batch.frames == 0;
    return true;
  }

  void cut(Batch& batch) {
    batch.chunks.clear();
    // Set before the segmenter runs, because keep() is called from inside it and puts finished
    // chunks here.
    batch_ = &batch;
    if (batch.frames == 0) {
      // Finishing may still deliver a last segment through keep() and so complete a chunk; the
      // test below then finds a new, empty one and leaves it out.
      segmenter_.finish();
      if (current_->count > 0) batch.chunks.push_back(std::move(current_));
      return;
    }
    if (in_.design.kind != filter::Kind::none) filter_.run(batch.plane.data(), batch.frames);
    const float* view = batch.plane.data();
    segmenter_.writeChannels(&view, batch.frames);
  }

  int64_t framesRead() const { return framesRead_; }
  const engine::SegmenterTotals& totals() const { return segmenter_.totals(); }

 private:
  std::unique_ptr<Chunk> fresh(uint64_t firstSegment) const {
    auto c = std::make_unique<Chunk>();
    c->samples.resize(perChunk_ * s_.segment);
    c->firstSegment = firstSegment;
    return c;
  }

  void keep(const engine::Segment& segment) {
    std::copy(segment.channel(0), segment.channel(0) + s_.segment,
              current_->samples.data() + current_->count * s_.segment);
    if (++current_->count < perChunk_) return;
    batch_->chunks.push_back(std::move(current_));
    // Segments arrive in order, so the next chunk starts right after this one: with 512 per chunk,
    // at 512, 1024 and so on.
    current_ = fresh(segment.index + 1);
  }

  template <class Value>
  void convert(const Value* block, size_t at, Batch& batch) {
    float* plane = batch.plane.data();
    bool finite = true;
    for (size_t f = 0; f < batch.frames; ++f) {
      const auto sample = static_cast<float>(static_cast<double>(block[f * width_ + at]) * s_.scale);
      // Only a flag is kept in this pass; the position is searched for afterwards, when a bad
      // sample is known to exist, so that search needs no bound. Testing after scaling also
      // catches a finite value that the scale pushes beyond float.
      finite = finite && std::isfinite(sample);
      plane[f] = sample;
    }
    if (finite) return;
    size_t f = 0;
    while (std::isfinite(plane[f])) ++f;
    throw Refusal(fileLead(in_.path) + "the sample at " +
                  in_.source->where(framesRead_ + static_cast<int64_t>(f), in_.picks.front()) + " is " +
                  (std::isnan(plane[f]) ? "not a number" : "beyond the range of single precision"));
  }

  const StreamSettings& s_;
  const StreamInput& in_;
  size_t width_;
  bool floats_;
  size_t perChunk_;
  engine::ContinuousFilter filter_;
  engine::Segmenter segmenter_;
  std::vector<double> block_;
  std::vector<float> floatBlock_;
  std::unique_ptr<Chunk> current_;
  Batch* batch_ = nullptr;
  int64_t framesRead_ = 0;
  bool ended_ = false;
};

}  // namespace

size_t spectrogramChunkSegments(size_t segment, size_t group, size_t points) {
  // An odd group is doubled so that a chunk holds an even number of segments. Group and segment
  // must be at least 1, as both are divisors.
  const size_t unit = group % 2 == 0 ? group : 2 * group;
  const size_t wanted = std::max<size_t>(1, points / segment);
  // Rounds up to a whole unit: 2^19 points in segments of 1024 make 512 wanted, which stays 512
  // for a group of 1 but becomes 516 for a group of 3, whose unit is 6.
  return unit * ((wanted + unit - 1) / unit);
}

double seriesRowTime(const engine::SpectrogramSetup& s, uint64_t row) {
  // A group spans its steps plus one full segment. With group 4, step 512 and length 1024 that is
  // 2560 samples; row 1 starts at sample 2048, so its centre is 3328, or 3.25 s at 1024 Hz.
  const double span = static_cast<double>((s.group - 1) * s.step) + static_cast<double>(s.length);
  const uint64_t first = row * s.group;
  return (static_cast<double>(first * s.step) + span / 2.0) / s.sampleRate;
}

void checkGroupHeld(const std::string& path, const engine::SegmenterTotals& totals, size_t group) {
  if (totals.segments < group)
    throw Refusal(fileLead(path) + "holds " + std::to_string(totals.segments) +
                  " segments, fewer than the --group of " + std::to_string(group) +
                  ": give a smaller --group or a shorter --segment");
}

SpectrogramArrays spectrogramArrays(const StreamSettings& settings, const StreamInput& input,
                                    const engine::SpectrogramSetup& setup) {
  // Chunks are filled at strides of settings.segment and read at strides of setup.length, so the
  // two must be equal.
  const size_t perChunk = spectrogramChunkSegments(setup.length, setup.group, kChunkPoints);
  Reader reader(settings, input, perChunk);
  BatchPool batches;
  SpectrogramArrays out;
  using tbb::filter_mode;
  auto read = tbb::make_filter<void, Batch*>(filter_mode::serial_in_order, [&](tbb::flow_control& fc) -> Batch* {
    Batch* batch = batches.take();
    if (reader.next(*batch)) return batch;
    batches.give(batch);
    // After stop() the pipeline ignores the returned pointer, so the unused batch goes back to the
    // pool first.
    fc.stop();
    return nullptr;
  });
  auto cut = tbb::make_filter<Batch*, Batch*>(filter_mode::serial_in_order, [&](Batch* batch) {
    reader.cut(*batch);
    return batch;
  });
  auto transform = tbb::make_filter<Batch*, Batch*>(filter_mode::parallel, [&](Batch* batch) {
    for (const auto& chunk : batch->chunks) transformChunk(*chunk, setup);
    return batch;
  });
  auto keep = tbb::make_filter<Batch*, void>(filter_mode::serial_in_order, [&](Batch* batch) {
    for (const auto& chunk : batch->chunks) {
      out.values.insert(out.values.end(), chunk->values.begin(), chunk->values.end());
      out.times.insert(out.times.end(), chunk->times.begin(), chunk->times.end());
      out.leftOut += chunk->leftOut;
    }
    batch->chunks.clear();
    batches.give(batch);
  });
  // Tokens cap the batches in flight and with them the memory: transforms that lag hold up the
  // reading.
  const size_t tokens = 2 * static_cast<size_t>(std::max(1, settings.threads));
  tbb::task_arena arena(std::max(1, settings.threads));
  arena.execute([&] { tbb::parallel_pipeline(std::max<size_t>(2, tokens), read & cut & transform & keep); });
  out.totals = reader.totals();
  out.framesRead = reader.framesRead();
  // The number of segments is known only once the whole series has been read.
  checkGroupHeld(input.path, out.totals, setup.group);
  return out;
}

}  // namespace specan
