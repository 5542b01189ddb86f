// The checks of a data file against the run's options before any scratch
// file is made: the header checks, the record layout and the values the
// options depend on, and the channel count.
#pragma once

#include <cstdint>

#include "datafile.h"
#include "options.h"

namespace spectrum {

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
