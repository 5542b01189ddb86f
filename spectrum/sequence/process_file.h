// The per-file sequence: names, header checks, arrays, space check, scratch
// files, then the record pass, the tapering pass and the transform pass.
#pragma once

#include <cstdint>
#include <string>

#include "report/file_names.h"
#include "setup/run.h"

namespace spectrum {

/// Builds the stem, scratch and listing names of data file DNAME: the scratch
/// names after the configuration's prefix, the listing's after the type's letter.
FileNames buildNames(const std::string& DNAME, const Config& config, SpectrumType type);

/// Runs the whole analysis of one data file. A failure is thrown to main as an
/// ending::Ended (ending.h): the data file is closed and the scratch lock
/// released on the way, the scratch files left as the failure found them.
void processFile(const Run& run, const std::string& DNAME, int16_t IFNUM, bool firstFile);

}  // namespace spectrum
