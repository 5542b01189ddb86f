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

/// PREP1, one channel: `data` is just after its header; `threads` prepare
/// records side by side (1: one after another). Returns 0, or 1 after the I/O
/// error lines when a write failed; a record cut short or not finite ends the run.
int32_t PREP1(const RunOptions& opts, const RecordPassInput& in, int threads, std::FILE* data, ScratchFile& out,
              const coeffile::CoefSet& set1);
/// PREP2, two channels: as PREP1, with one prepared-record file per channel.
int32_t PREP2(const RunOptions& opts, const RecordPassInput& in, int threads, std::FILE* data, ScratchFile& out1,
              ScratchFile& out2, const coeffile::CoefSet& set1, const coeffile::CoefSet& set2);

}  // namespace spectrum
