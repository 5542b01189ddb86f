// One input's series into the estimator: blocks read, the channels picked,
// scaled, checked and filtered across the whole series, cut into segments,
// and the segments detrended, windowed and transformed on several threads.
//
// The segments go in chunks of a fixed count (chunkSegments, which depends
// on the segment length only), each chunk into a partial accumulator of its
// own on any thread, and the partials are merged in the series' order. The
// partition into partials is the same at any thread count and any block
// size, so the estimate is the same, bit for bit.
//
// Memory: at most streamTokens blocks in flight, each with the chunks its
// segments completed (two at most) and their partial accumulators; the
// segmenter's one segment per channel; whatever the series' length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/filter.h"
#include "engine/detrend.h"
#include "engine/segmenter.h"
#include "engine/welch.h"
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

/// Segments per partial accumulator for a segment length: 2^17 / N points,
/// at least 2 (an even count, as the estimator pairs the segments of one channel).
size_t chunkSegments(size_t segment);

/// Frames per block read: a chunk's steps, 4096 to 65536 (the estimate does not depend on it).
size_t blockFrames(const StreamSettings& settings);

/// Blocks in flight at once: two per thread, as many as about 32 MB hold
/// with their chunks, at least two.
size_t streamTokens(const StreamSettings& settings, size_t channels);

/// Streams the input's whole series into `total` (which ends the series
/// afterwards); throws Refusal for a sample that is not finite or a read error.
StreamTotals streamSeries(const StreamSettings& settings, const StreamInput& input,
                          spectrum::engine::WelchAccumulator& total);

}  // namespace specan
