// The closing line on a line of its own, and the exit.
#include "ending.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console.h"
#include "interrupts.h"
#include "program_io.h"

namespace ending {
namespace {

// A run whose console text could not all be written (a full disk behind a
// redirection, a device error) is not taken for a success: one line on
// standard error tells so, and the exit status is 1. A closed pipe never gets
// here: SIGPIPE ends the run first (interrupts.h).
[[noreturn]] void finish(std::string_view line, int status) {
  console::out().closing(line);
  const int lost = console::out().writeError();
  if (lost != 0) {
    std::fprintf(stderr, "%s: write error on standard output: %s\n", programio::current().programName,
                 std::strerror(lost));
    status = 1;
  }
  std::exit(status);
}

}  // namespace

void success(int blanks) { success(blanks, 0); }

void success(int blanks, int status) {
  finish(std::string(static_cast<size_t>(blanks), ' ') + "Program terminated successfully.", status);
}

void failure(int blanks) {
  finish(std::string(static_cast<size_t>(blanks), ' ') + "Program terminated unsuccessfully.", 1);
}

void aborting(std::string_view line) { finish(line, 1); }

void outOfStorage() {
  interrupts::removeTracked();
  aborting("Not enough storage for data.  Aborting ...");
}

void reenterCommandLine() { finish("Re-enter the command line correctly", 1); }

}  // namespace ending
