// The summary of an import on standard output.
#pragma once

#include <string>

#include "import.h"

namespace dataimport {

/// The summary lines, each ended by "\n".
std::string summaryText(const ImportOptions& options, const ImportReport& report);

}  // namespace dataimport
