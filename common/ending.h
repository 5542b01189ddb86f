// Every end of a program: closing lines, their blanks and the exit status.
//
// The closing lines, the blanks before them and the
// exit status, in one place. Exit status 0 follows "Program terminated
// successfully." and 1 every other end; a spectrum run that skipped missing
// data files ends successfully with 2.
#pragma once

#include <string_view>

namespace ending {

// Blanks before "Program terminated successfully." or "... unsuccessfully.":
// each end of each program takes one of these.

/// spectrum: a data file or a coefficient file refused by its checks.
inline constexpr int kRefusedFileBlanks = 19;
/// noisegen: the successful end.
inline constexpr int kNoiseSuccessBlanks = 20;
/// spectrum: file errors, failed passes, configuration problems and unusable answers.
inline constexpr int kSpectrumFailureBlanks = 22;
/// datagen, noisegen and coefgen: file failures and unusable answers.
inline constexpr int kUtilityFailureBlanks = 23;
/// spectrum: a data file whose channel count is not the one chosen.
inline constexpr int kChannelMismatchBlanks = 23;
/// spectrum, datagen and coefgen: the successful end.
inline constexpr int kSuccessBlanks = 24;

/// The exit status of a successful spectrum run that skipped one or more missing data files.
inline constexpr int kSkippedFilesStatus = 2;

/// Ends with "Program terminated successfully." after `blanks` blanks, status 0.
[[noreturn]] void success(int blanks);
/// As success(blanks), with the exit status given (0, or kSkippedFilesStatus).
[[noreturn]] void success(int blanks, int status);
/// Ends with "Program terminated unsuccessfully." after `blanks` blanks, status 1.
[[noreturn]] void failure(int blanks);
/// Ends with a storage line such as "Problem allocating storage for IFIL.  Aborting ...", status 1.
[[noreturn]] void aborting(std::string_view line);
/// Ends a run that ran out of storage or of threads where no smaller way on
/// is left: removes the files it was making (interrupts.h) and ends with
/// "Not enough storage for data.  Aborting ...", status 1.
[[noreturn]] void outOfStorage();
/// Ends with "Re-enter the command line correctly", status 1.
[[noreturn]] void reenterCommandLine();

}  // namespace ending
