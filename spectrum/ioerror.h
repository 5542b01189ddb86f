// The I/O error lines of spectrum: the one path of file errors that have no message of their own.
#pragma once

#include <cstdint>

#include "ending.h"

namespace spectrum {

/// Prints "Run-time I/O error : No such device or out of space !" between
/// empty lines and returns the failure status 1 of a pass.
int32_t ioErrorLines();

/// Prints "Run-time I/O error : No such device or out of space !" between empty
/// lines and ends with the unsuccessful closing line (ending::kSpectrumFailureBlanks blanks).
[[noreturn]] void ioErrorPath();

}  // namespace spectrum
