// Every end of a program: the lines before its closing line, the blanks
// before that line, the closing line and the exit status, as a value.
//
// Exit status 0 follows "Program terminated successfully." and 1 every other
// end; a spectrum run that skipped missing data files ends successfully with 2.
//
// An end found deep inside a pass is not carried out there: it is thrown as an
// Ended, and the stack unwinds to main (guarded_main.h), which writes the
// lines and exits. So every object on the way releases what it holds (the
// scratch lock, a listing's temporary file), and an end can be caught and
// looked at by a test without the process exiting.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fields.h"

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

inline constexpr std::string_view kSuccessLine = "Program terminated successfully.";
inline constexpr std::string_view kFailureLine = "Program terminated unsuccessfully.";
inline constexpr std::string_view kOutOfStorageLine = "Not enough storage for data.  Aborting ...";

/// One end of a program run.
struct Ending {
  /// Console lines written just before the closing line (the message of the failure).
  std::vector<fields::Line> lines;
  /// Blanks before the closing text.
  int blanks = 0;
  /// The closing text after its blanks, e.g. "Program terminated unsuccessfully.".
  std::string closing;
  /// The exit status.
  int status = 0;
  /// Remove the files the run was making (interrupts.h) before the closing line.
  bool removeFiles = false;

  /// The closing line as the console shows it: the blanks, then the closing text.
  std::string closingLine() const { return std::string(static_cast<size_t>(blanks), ' ') + closing; }
};

/// What carries an Ending from where it is found to main. Not a
/// std::exception, so that no handler of storage or thread failures takes it.
struct Ended {
  Ending ending;
};

/// "Program terminated successfully." after `blanks` blanks, with the exit
/// status given (0, or kSkippedFilesStatus).
Ending successEnding(int blanks, int status = 0);
/// "Program terminated unsuccessfully." after `blanks` blanks, status 1,
/// after the lines given.
Ending failureEnding(int blanks, std::vector<fields::Line> lines = {});
/// A storage line such as "Problem allocating storage for IFIL.  Aborting ...", status 1.
Ending abortingEnding(std::string_view line);
/// "Not enough storage for data.  Aborting ...", status 1, after the files the
/// run was making are removed.
Ending outOfStorageEnding();

/// Throws the end to main.
[[noreturn]] void end(Ending ending);

/// end(failureEnding(blanks)).
[[noreturn]] void failure(int blanks);
/// end(failureEnding(blanks, lines)): the lines, then the closing line.
[[noreturn]] void failure(int blanks, std::vector<fields::Line> lines);
/// end(abortingEnding(line)).
[[noreturn]] void aborting(std::string_view line);
/// end(outOfStorageEnding()): a run out of storage or of threads where no
/// smaller way on is left.
[[noreturn]] void outOfStorage();
/// Ends with "Re-enter the command line correctly", status 1.
[[noreturn]] void reenterCommandLine();

}  // namespace ending
