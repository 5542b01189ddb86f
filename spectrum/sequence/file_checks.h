// The checks of a data file against the run's options, made before any scratch file.
//
// They are the header checks, the record layout and the values the options
// depend on, and the channel count.
#pragma once

#include <cstdint>

#include "common/datafile.h"
#include "setup/options.h"

namespace spectrum {

/// The header checks of the points per record (both channels together): at
/// most datafile::kMaxRecordPoints, and a power of two. Prints the refusal
/// lines (the limit shown is the one per channel of the channels chosen) and
/// returns false when the file is refused; the caller ends the run.
bool checkPoints(int32_t points, int16_t channels);

/// The header checks (points limit and power of two), then the record layout
/// (whole samples, two values per channel at least), the record count, the
/// interval, the filter cutoffs, the overlap limit and the gain codes. A
/// refused file ends the run with its message lines and 19 blanks.
/// `points` counts the values of both channels together.
void checkDataFile(const RunOptions& opts, const datafile::Header& header, int32_t points);

/// The header's channel count against the channels chosen; a mismatch ends
/// the run with its two lines (and the real count when it is neither 1 nor 2).
void checkChannels(const RunOptions& opts, const datafile::Header& header);

}  // namespace spectrum
