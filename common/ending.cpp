// The closing line on a line of its own, and the exit.
#include "ending.h"

#include <cstdlib>
#include <string>

#include "console.h"

namespace ending {
namespace {

[[noreturn]] void finish(std::string_view line, int status) {
  console::out().closing(line);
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

void reenterCommandLine() { finish("Re-enter the command line correctly", 1); }

}  // namespace ending
