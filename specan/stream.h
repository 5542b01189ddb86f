// One input's series into the Welch estimator (engine/welch.h), through the
// stream of chunk_stream.h: blocks read, the channels picked, scaled,
// checked and filtered across the whole series, cut into segments, and the
// segments detrended and transformed on several threads.
//
// The segments go in chunks of a fixed count (chunkSegments, which depends
// on the segment length only), each chunk into a partial accumulator of its
// own on any thread, and the partials are merged in the series' order. The
// partition into partials is the same at any thread count and any block
// size, so the estimate is the same, bit for bit.
//
// Memory: at most streamTokens blocks in flight, the chunks they fill or
// complete and their partial accumulators, whatever the series' length.
#pragma once

#include <cstddef>

#include "chunk_stream.h"
#include "engine/welch.h"

namespace specan {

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
