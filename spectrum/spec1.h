// The one-channel transform pass: records transformed two at a time, the
// amplitude or power spectrum averaged, scaled and written as a listing.
#pragma once

#include <cstdint>

#include "file_state.h"
#include "run.h"
#include "scratch.h"

namespace spectrum {

/// What SPEC1 found, besides its listing.
struct Spec1Result {
  int32_t status = 0;  ///< 0, or 1 after the I/O error lines
  float mean = 0.0f;   ///< the listed mean (P) or zero-frequency amplitude (A)
  float rms = 0.0f;    ///< the RMS value (P)
};

/// SPEC1: reads every record of `input`, writes the A or P listing and deletes
/// `input`. S1 (the spectrum sums, then the listed spectrum: element k - 1 for
/// bin k) and S2 (the sums of the records transformed as imaginary parts)
/// hold in.layout.points values and are zero on entry.
Spec1Result SPEC1(const Run& run, const TransformInput& in, const FileNames& fileNames, ScratchFile& input, float* S1,
                  float* S2);

/// The normalised random error of the power listing: 1 / √records, times √2
/// when tapering was chosen without overlap.
float randomError(int16_t dataRecords, bool taperWithoutOverlap);

}  // namespace spectrum
