// One input's series into the frequency-response estimator
// (engine/frf.h), through the stream of chunk_stream.h: a reference and its
// responses read, scaled, checked and filtered across the whole series, cut
// into segments, and the segments detrended and transformed on several
// threads.
//
// Chunks of a fixed count of segments (chunkSegments(N) for two channels,
// proportionally fewer for more, so that a chunk holds about as many
// samples), each into a partial accumulator of its own on any thread,
// merged in the series' order, so the estimate is the same, bit for bit, at
// any thread count. Memory: blocks in flight with their chunks and
// partials, about 32 MB at most, whatever the series' length.
#pragma once

#include "chunk_stream.h"
#include "engine/frf.h"

namespace specan {

/// Streams the input's whole series into `total`; input.picks[0] is the
/// reference, the others its responses. Throws Refusal for a sample that is
/// not finite or a read error.
StreamTotals streamFrfSeries(const StreamSettings& settings, const StreamInput& input,
                             spectrum::engine::FrfAccumulator& total);

}  // namespace specan
