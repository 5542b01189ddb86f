// The shared dialogue pieces, interval check, input opening and file failure end of the utilities.
#include "utility_dialogue.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "console.h"
#include "ending.h"

namespace utility {

fields::Line prompt(std::string_view text) { return fields::Line().slash().x(1).t(text).dollar(); }

fields::Line promptHere(std::string_view text) { return fields::Line().x(1).t(text).dollar(); }

fields::Line banner(int indent, std::string_view text) {
  fields::Line line;  // the first of the 21 empty lines
  for (int k = 0; k < 21; ++k) line.slash();
  return line.x(indent).t(text);
}

bool intervalFits(float seconds) {
  float micros = seconds * 1000000.0f;  // as datafile::intervalMicros forms it
  // Rounded halves away from zero: 1 from 0.5 up; 2^31 - 1 below 2^31 - 0.5,
  // and the float below 2^31 is 2^31 - 128. NaN fails both tests.
  return micros >= 0.5f && micros < 2147483648.0f;
}

fields::Line intervalRefusal() { return fields::Line().x(1).t(kIntervalRange); }

std::FILE* openInput(const std::string& hostPath, int& reason) {
  std::FILE* in = std::fopen(hostPath.c_str(), "r");
  if (!in) {
    reason = errno;
    return nullptr;
  }
  struct stat st;
  if (::fstat(::fileno(in), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(in);
    reason = EISDIR;
    return nullptr;
  }
  reason = 0;
  return in;
}

void fileFailure(std::string_view message) { fileFailure(message, 0); }

void fileFailure(std::string_view message, int reason) {
  fields::Line lines;
  lines.slash().x(25).t(message);
  if (reason != 0) lines.slash().x(25).t(std::strerror(reason));
  console::out().write(lines.slash());
  ending::failure(kFailureBlanks);
}

void inputOpenFailure(int reason) {
  fileFailure("Problem opening input ASCII file.", reason == ENOENT ? 0 : reason);
}

}  // namespace utility
