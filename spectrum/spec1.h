// The one-channel transform pass: records transformed two at a time, the
// amplitude or power spectrum averaged, scaled and written as a listing.
#pragma once

#include <cstdint>

#include "file_state.h"
#include "run.h"
#include "scratch.h"

namespace spectrum {

/// Reads every record of `input`, writes the A or P listing and deletes `input`.
/// XR, XI, S1, S2 hold NPTS singles; S1 and S2 are zero on entry.
/// Returns 0, or 1 after printing the I/O error lines.
int32_t SPEC1(const Run& run, FileState& fs, ScratchFile& input, float* XR, float* XI, float* S1, float* S2);

/// The normalised random error of the power listing: 1 / √records, times √2
/// when tapering was chosen without overlap.
float randomError(int16_t dataRecords, bool taperWithoutOverlap);

}  // namespace spectrum
