// The one path of file errors that have no message of their own.
#pragma once

#include <cstdint>

namespace spectrum {

/// Prints "Run-time I/O error : No such device or out of space !" between
/// empty lines and returns the failure status 1 of a pass.
int32_t ioErrorLines();

/// Prints "Run-time I/O error : No such device or out of space !" between empty
/// lines and ends with the unsuccessful closing line (22 blanks).
[[noreturn]] void ioErrorPath();

/// Blanks before "Program terminated unsuccessfully." for the checks of a data
/// file and of the coefficient files, and for the channel mismatch.
inline constexpr int kCheckBlanks = 19;
inline constexpr int kPassBlanks = 22;
inline constexpr int kChannelBlanks = 23;

}  // namespace spectrum
