// The two-channel transform pass: auto spectra of both channels or the cross
// spectrum with phase, zero-lag cross-correlation and, on request, coherence
// with the random errors of the estimates.
#pragma once

#include <cstdint>

#include "file_state.h"
#include "run.h"
#include "scratch.h"

namespace spectrum {

/// Transforms the records of `in1` (channel 1) and `in2` (channel 2), writes the
/// listing (and the error listing), closes both inputs with deletion.
/// Work arrays w1 … w5 hold NPTS singles each; w3, w4, w5 are zero on entry.
/// Returns 0, or 1 after printing the I/O error lines.
int32_t SPEC2(const Run& run, FileState& fs, ScratchFile& in1, ScratchFile& in2, float* w1, float* w2,
              float* w3, float* w4, float* w5);

}  // namespace spectrum
