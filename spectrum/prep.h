// The record pass: converts every record of the data file, prints its
// statistics, filters it, removes its mean or trend and appends it to the
// prepared-record file of its channel.
#pragma once

#include <cstdint>
#include <cstdio>

#include "coeffile.h"
#include "file_state.h"
#include "options.h"
#include "scratch.h"

namespace spectrum {

/// One channel. `data` is just after its header. Returns 0, or 1 when a write failed.
int32_t PREP1(const RunOptions& opts, FileState& fs, std::FILE* data, ScratchFile& out, int16_t* raw,
              float* x, float* squares, const coeffile::CoefSet& set1);

/// Two channels: halves NPTS on entry. `interleaved` holds 2·NPTS singles (NPTS per channel).
int32_t PREP2(const RunOptions& opts, FileState& fs, std::FILE* data, ScratchFile& out1, ScratchFile& out2,
              int16_t* raw, float* x, float* squaresX, float* y, float* squaresY, float* interleaved,
              const coeffile::CoefSet& set1, const coeffile::CoefSet& set2);

}  // namespace spectrum
