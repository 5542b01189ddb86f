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
// Memory: a few chunks of about 2^17 samples per channel in flight (at most
// streamTokens of them at once), a partial accumulator each, the segmenter's
// one segment and one block per channel, whatever the series' length.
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

/// Chunks in flight at once for the thread count: two per thread, as many as
/// about 32 MB hold, at least two.
size_t streamTokens(size_t segment, size_t channels, int threads);

/// Streams the input's whole series into `total` (which ends the series
/// afterwards); throws Refusal for a sample that is not finite or a read error.
StreamTotals streamSeries(const StreamSettings& settings, const StreamInput& input,
                          spectrum::engine::WelchAccumulator& total);

}  // namespace specan
