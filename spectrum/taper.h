// The tapering pass: window weights once per file, then every prepared record
// weighted into the tapered-record file, with the overlapped segments when
// 50% overlap was chosen.
#pragma once

#include <cstdint>

#include "file_state.h"
#include "options.h"
#include "run.h"
#include "scratch.h"

namespace spectrum {

/// Fills WT(1 … NPTS) for the run's window and sets fs.WNORM. Always returns 0.
int32_t WINDOW(const RunOptions& opts, const RunConstants& constants, FileState& fs, float* WT);

/// Reads the prepared records and writes the tapered ones (channel 2 only for
/// two channels). xo and yo assemble the overlapped segments. Returns 0, or 1
/// when a write failed.
int32_t TAPER(const RunOptions& opts, const FileState& fs, ScratchFile prepared[2], ScratchFile tapered[2],
              float* x, float* y, float* xo, float* yo, const float* WT);

}  // namespace spectrum
