// The console report of the transform stage: the progress lines of its
// units, and the lines of its results, each written from the stage's values.
#pragma once

#include <cstdint>

#include "common/console.h"
#include "engine/spectrum_results.h"

namespace spectrum {

/// The one-channel progress line of pair p (0-based) and, when its second record is left out, the discard line.
void reportPair(console::Console& con, int32_t p, bool discarded);
/// The two-channel progress line of record `record` (0-based) of R and, for
/// the record that overlap leaves out after the last, the discard line.
void reportRecord(console::Console& con, int32_t record, int16_t R, bool overlap);

/// The lines of a phase that could not be adjusted: too few bins for its window.
void reportNoAdjustment(console::Console& con);
/// Means, RMS values and the normalised random error.
void reportResults(console::Console& con, const PowerSpectra& s);
/// The Rxy(0) line.
void reportResults(console::Console& con, const CrossSpectra& s);

}  // namespace spectrum
