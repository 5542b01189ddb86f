// The one stream of every kind of analysis: blocks of an input read, the
// picked channels scaled, checked and laid into chunks, the chunks' segments
// handed to an estimator on several threads, and its partials taken in the
// series' order (oneTBB's parallel_pipeline).
//
// Reading. A source read only in order is read by one step, in order; a
// source that can be read at any frame (a WAV of floats) is read there, block
// after block, by several threads at once, the reading step only planning
// the blocks. Unfiltered, the channels are laid into the chunks on the same
// threads; filtered, each channel is filtered and laid in a step of its own
// (the channels at the same time), since its filter runs through the series
// in order. What is wrong with a block is raised in order, after everything
// wrong with the blocks before it.
//
// A chunk is a fixed count of consecutive segments (perChunk, which the
// caller chooses from the settings alone) and holds the samples they cover
// once: (perChunk - 1) step + segment frames of each channel. The segments
// are cut there by the estimator's step, on its own thread, so that no
// serial step copies a segment. The partition into chunks is the same at any
// thread count and block size, and so are the estimates, bit for bit.
//
// The segments are those engine/segmenter.h cuts: segment k at k step, the
// samples after the last whole one dropped or, with the tail padded, the
// next segment made of them and zeros.
//
// Memory: at most `tokens` blocks in flight, the chunks they fill or
// complete and the estimator's partials of them, whatever the series' length.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/filter.h"
#include "engine/detrend.h"
#include "engine/segmenter.h"
#include "readers/sample_source.h"

namespace specan {

/// What every input of a run is streamed with.
struct StreamSettings {
  size_t segment = 0;
  size_t step = 0;
  spectrum::engine::TailMode tail = spectrum::engine::TailMode::drop;
  spectrum::engine::Detrend detrend = spectrum::engine::Detrend::mean;
  double scale = 1.0;
  int threads = 1;
};

/// One input: its path (for refusals), its source, the input channels taken
/// (from 0, in order) and the filter's design.
struct StreamInput {
  std::string path;
  readers::SampleSource* source = nullptr;
  std::vector<int> picks;
  filter::Design design;
};

struct StreamTotals {
  spectrum::engine::SegmenterTotals segments;
  int64_t framesRead = 0;
};

/// How a stream is cut and how much of it is in flight.
struct ChunkPlan {
  size_t perChunk = 2;     ///< segments per chunk
  size_t blockFrames = 0;  ///< frames per block read
  size_t tokens = 2;       ///< blocks in flight at most
};

/// A chunk's segments as the estimator gets them: segment k of channel c is
/// the `length` samples from segment(k, c); read-only, as they overlap.
struct ChunkSegments {
  uint64_t first = 0;  ///< the series' index of segment 0
  size_t count = 0;    ///< segments, a padded last one among them (its zeros in place)
  size_t length = 0;
  size_t step = 0;
  size_t channels = 0;
  const float* const* starts = nullptr;  ///< each channel's first sample

  const float* segment(size_t k, size_t c) const { return starts[c] + k * step; }
};

/// What an estimator keeps of one chunk; made by it, used again for later chunks.
class ChunkPartial {
 public:
  virtual ~ChunkPartial() = default;
};

/// What the stream feeds, once per chunk.
class ChunkEstimator {
 public:
  virtual ~ChunkEstimator() = default;
  /// A partial for a chunk; on any thread.
  virtual std::unique_ptr<ChunkPartial> makePartial() const = 0;
  /// The chunk's segments into `partial` (whatever it held before); on any thread.
  virtual void estimate(ChunkPartial& partial, const ChunkSegments& chunk) const = 0;
  /// Part `part` of a chunk's partial (0 … takeParts() - 1): each part of
  /// the chunks in the series' order, different parts at the same time.
  virtual void take(ChunkPartial& partial, size_t part) = 0;
  /// The parts a partial is taken in: more than one where its sums are
  /// large, so that taking them holds up no chunk.
  virtual size_t takeParts() const { return 1; }
};

/// Streams the input's whole series, chunk by chunk, into the estimator;
/// throws Refusal for a sample that is not finite or a read error.
StreamTotals streamChunks(const StreamSettings& settings, const StreamInput& input, const ChunkPlan& plan,
                          ChunkEstimator& estimator);

/// Each segment of the chunk copied into `scratch`, detrended and written
/// to `accumulator` (write(const float* const*): a segment of every channel).
template <class Accumulator>
void writeDetrended(const ChunkSegments& chunk, spectrum::engine::Detrend detrend, std::vector<float>& scratch,
                    Accumulator& accumulator) {
  scratch.resize(chunk.channels * chunk.length);
  std::vector<const float*> views(chunk.channels);
  for (size_t k = 0; k < chunk.count; ++k) {
    for (size_t c = 0; c < chunk.channels; ++c) {
      float* to = scratch.data() + c * chunk.length;
      const float* from = chunk.segment(k, c);
      std::copy(from, from + chunk.length, to);
      spectrum::engine::detrendSegment(detrend, to, chunk.length);
      views[c] = to;
    }
    accumulator.write(views.data());
  }
}

}  // namespace specan
