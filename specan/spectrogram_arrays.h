// The spectrogram of one channel into memory rather than into files: the
// series read, scaled, checked, filtered and cut as --type spectrogram does
// it (spectrogram_run.h), the rows of engine/spectrogram.h kept in order.
//
// The segments go in chunks of an even multiple of the group, each through a
// spectrogram of its own on any thread, so the rows are the ones one
// spectrogram over the whole series gives, bit for bit, as in specan's files
// (whose .npy values are these rows rounded to float32), at any thread count.
//
// Memory: the rows themselves, and a few chunks of segments in flight.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/segmenter.h"
#include "engine/spectrogram.h"
#include "stream.h"

namespace specan {

/// The rows of one channel's spectrogram.
struct SpectrogramArrays {
  std::vector<double> times;   ///< of each row's centre, seconds
  std::vector<double> values;  ///< row r's N/2 + 1 values at r (N/2 + 1)
  uint64_t leftOut = 0;        ///< segments of an incomplete last group
  spectrum::engine::SegmenterTotals totals;
  int64_t framesRead = 0;
};

/// Segments per chunk: about `points` points, an even multiple of the group
/// (so that a chunk pairs its segments for the transform as the series does).
size_t spectrogramChunkSegments(size_t segment, size_t group, size_t points);

/// The time of row `row` of the whole series, as engine/spectrogram.h stamps
/// it: the centre of the samples of its segments, in seconds.
double seriesRowTime(const spectrum::engine::SpectrogramSetup& setup, uint64_t row);

/// Refused when the series held fewer segments than a group.
void checkGroupHeld(const std::string& path, const spectrum::engine::SegmenterTotals& totals, size_t group);

/// Streams input.picks[0] of the input's series into the rows of `setup`
/// (one channel). Throws Refusal for a sample that is not finite, a read
/// error, or fewer segments than the group.
SpectrogramArrays spectrogramArrays(const StreamSettings& settings, const StreamInput& input,
                                    const spectrum::engine::SpectrogramSetup& setup);

}  // namespace specan
