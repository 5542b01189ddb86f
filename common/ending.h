// Every end of a program: the closing texts and the exit status, in one place.
// Exit status 0 follows "Program terminated successfully." and 1 every other end;
// a spectrum run that skipped missing data files ends successfully with 2.
#pragma once

#include <string_view>

namespace ending {

/// Blanks before the unsuccessful line for the answer and I/O failures of each program.
inline constexpr int kSpectrumBlanks = 22;
inline constexpr int kUtilityBlanks = 23;

/// Sets the blanks the program uses for answer failures (end of input, malformed numbers).
void setAnswerFailureBlanks(int blanks);
/// The blanks set by setAnswerFailureBlanks.
int answerFailureBlanks();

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
/// Ends with "Re-enter the command line correctly", status 1.
[[noreturn]] void reenterCommandLine();

}  // namespace ending
