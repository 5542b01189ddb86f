// The per-file sequence: names, header checks, arrays, space check, scratch
// files, then the record pass, the tapering pass and the transform pass.
#pragma once

#include <cstdint>
#include <string>

#include "file_state.h"
#include "run.h"

namespace spectrum {

/// Builds the stem, scratch and listing names of data file DNAME: the scratch
/// names after the configuration's prefix, the listing's after the type's letter.
FileNames buildNames(const std::string& DNAME, const Config& config, SpectrumType type);

/// Scratch bytes of a file: prepared records, plus tapered ones (twice with overlap).
int64_t scratchBytes(int32_t recordSize, int16_t NUMREC, bool realSamples, bool taper, bool overlap);

/// Runs the whole analysis of one data file; ends the program on any failure.
void processFile(const Run& run, const std::string& DNAME, int16_t IFNUM, bool firstFile);

}  // namespace spectrum
