// The three standard descriptors, made safe before a program opens any file.
//
// A program started with standard input, output or error closed (`prog >&-`)
// would hand that descriptor number to the first file it opens, and the
// console text meant for the closed stream would then land in that file. So
// the first line of every main calls openMissingStandardDescriptors(), which
// puts /dev/null on each of descriptors 0, 1 and 2 that is closed, as
// long-lived Unix tools do.
#pragma once

namespace stddescriptors {

/// Opens /dev/null on every one of descriptors 0, 1 and 2 that is closed
/// (for reading on 0, for writing on 1 and 2). When even that fails the
/// program cannot run safely: it ends at once with status 1.
void openMissingStandardDescriptors();

}  // namespace stddescriptors
