// The ends of a program as values, and their throw to main.
#include "ending.h"

#include <utility>

namespace ending {

// Builds the ways a run can finish as plain Ending values, then throws them. The builders have no
// side effects; the void functions pass a built value to end(), which wraps it in Ended, so
// control never returns to their caller.
Ending successEnding(int blanks, int status) {
  Ending e;
  e.blanks = blanks;
  e.closing = std::string(kSuccessLine);
  e.status = status;
  return e;
}

Ending failureEnding(int blanks, std::vector<fields::Line> lines) {
  Ending e;
  e.lines = std::move(lines);
  e.blanks = blanks;
  e.closing = std::string(kFailureLine);
  e.status = 1;
  return e;
}

Ending abortingEnding(std::string_view line) {
  Ending e;
  e.closing = std::string(line);
  e.status = 1;
  return e;
}

// Starts from an aborting end, so blanks stays 0 and status is 1, and adds only the request to
// remove files.
Ending outOfStorageEnding() {
  Ending e = abortingEnding(kOutOfStorageLine);
  e.removeFiles = true;
  return e;
}

void end(Ending ending) { throw Ended{std::move(ending)}; }

void failure(int blanks) { end(failureEnding(blanks)); }

void failure(int blanks, std::vector<fields::Line> lines) { end(failureEnding(blanks, std::move(lines))); }

void aborting(std::string_view line) { end(abortingEnding(line)); }

void outOfStorage() { end(outOfStorageEnding()); }

void reenterCommandLine() { end(abortingEnding("Re-enter the command line correctly")); }

}  // namespace ending
