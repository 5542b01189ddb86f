// The I/O error lines of spectrum: the one path of file errors that have no message of their own.
#pragma once

#include <cstdint>

#include "common/ending.h"
#include "common/fields.h"

namespace spectrum {

/// "Run-time I/O error : No such device or out of space !" between empty lines.
fields::Line ioErrorLine();

/// Prints ioErrorLine() and returns the failure status 1 of a pass.
int32_t ioErrorLines();

/// Ends the run (ending.h) with ioErrorLine() and the unsuccessful closing
/// line after ending::kSpectrumFailureBlanks blanks.
[[noreturn]] void ioErrorPath();

}  // namespace spectrum
