// The utilities' name answer, banner, interval check and run files.
#include "utility_dialogue.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "console.h"
#include "ending.h"
#include "free_form.h"
#include "names.h"

namespace utility {

using fields::Line;

// Takes a utility from its questions to its closing line. The asking functions repeat their
// question until the answer is usable, and RunFiles holds the input stream and the replacement
// output for the run. Both files must be opened before finish, which puts the output in place. The
// checks hand a failure to fail, which drops both files before it writes the message, so an
// existing target is kept.
std::string askStem(const fields::Line& prompt, answers::EmptyLineAfter after) {
  console::Console& con = console::out();
  for (;;) {
    con.write(prompt);
    std::string stem = names::upper(answers::readText(4));
    // Upper-casing came first, so "ab" passes as "AB" while "1ab" is refused.
    bool accepted = stem[0] >= 'A' && stem[0] <= 'Z';
    if (after == answers::EmptyLineAfter::everyAnswer || (accepted && after == answers::EmptyLineAfter::acceptedAnswer))
      con.write(Line());
    if (accepted) return stem;
    con.write(Line()
                  .slash()
                  .x(1)
                  .t("Filename ")
                  .t(stem)
                  .t(" began with")
                  .slash()
                  .x(1)
                  .t("the nonalphabetic character ")
                  .t(stem.substr(0, 1))
                  .t(".")
                  .slash()
                  .x(1)
                  .t("Re-enter the filename correctly."));
  }
}

fields::Line banner(int indent, std::string_view text) {
  Line line;  // the first of the empty lines
  for (int k = 0; k < kBannerEmptyLines; ++k) line.slash();
  return line.x(indent).t(text);
}

bool intervalFits(float seconds) {
  float micros = seconds * 1000000.0f;  // as datafile::intervalMicros forms it
  // Rounded halves away from zero: 1 from 0.5 up; 2^31 - 1 below 2^31 - 0.5,
  // and the float below 2^31 is 2^31 - 128. NaN fails both tests.
  return micros >= 0.5f && micros < 2147483648.0f;
}

fields::Line intervalRefusal() { return Line().x(1).t(kIntervalRange); }

// After a successful finish this removes nothing, because the commit has already given up the
// temporary file.
RunFiles::~RunFiles() { abandon(); }

void RunFiles::openInput(const std::string& name) {
  inputFile_ = filehandle::openFile(names::hostPath(name), "r");
  input_.file = inputFile_.get();
  input_.linesRead = 0;
  inputName_ = names::shown(name);
  int reason = input_.file ? 0 : errno;
  struct stat st;
  // Unix can open a folder for reading and fail only at the first read, so it is refused here.
  if (input_.file && ::fstat(::fileno(input_.file), &st) == 0 && S_ISDIR(st.st_mode)) reason = EISDIR;
  if (reason != 0) fail("Problem opening input ASCII file.", reason, inputName_);
}

int16_t askRecordCount(const fields::Line& prompt) {
  for (;;) {
    console::out().write(prompt);
    const int16_t records = answers::readInt16();
    // The type already caps the count at 32767, so only the lower end needs a test.
    if (records >= 1) return records;
    console::out().write(fields::Line().x(1).t("The # of records must be at least 1."));
  }
}

void RunFiles::openOutput(const std::string& name) {
  if (!output_.open(names::hostPath(name))) fail("Problem opening output data file.", output_.error());
}

void RunFiles::checkRead(textvalues::ReadStatus status) {
  // Tested before the status, since a failed read could otherwise be reported as the end of the
  // file.
  if (std::ferror(input_.file)) fail("Problem reading input ASCII file.", errno);
  if (status == textvalues::ReadStatus::lineTooLong)
    fail("Problem reading input ASCII file.", "Line " + std::to_string(input_.linesRead) + " of " + inputName_ +
                                                  " is longer than " + std::to_string(freeform::kLongestLine) +
                                                  " characters.");
  if (status == textvalues::ReadStatus::badValue) fail("Problem reading input ASCII file.", 0);
  if (status == textvalues::ReadStatus::endOfFile)
    fail("Problem : reached end of file marker reading input ASCII file.", 0);
}

void RunFiles::checkWrite(bool written) {
  // errno must still be the one the failed write left, so call this directly after writing.
  if (!written) fail("Problem writing output data file.", errno);
}

void RunFiles::closeInput() {
  inputFile_.reset();
  // input_ only borrows the stream, so its pointer must not outlive the handle.
  input_.file = nullptr;
}

void RunFiles::abandon() {
  closeInput();
  output_.discard();
}

ending::Ending RunFiles::finish(int blanks) {
  closeInput();
  // The commit comes before the closing lines, so success is told only once the output is in
  // place.
  if (!output_.commit()) fail("Problem writing output data file.", output_.error());
  console::out().write(Line());
  return ending::successEnding(blanks);
}

void RunFiles::fail(std::string_view message, int reason, std::string_view file) {
  // Closing files may change errno, but reason is a copy, and abandon leaves inputName_, which
  // file may view, as it is.
  abandon();
  Line lines;
  lines.slash().x(25).t(message);
  // A reason of 0 means no system error applies, as for a bad value, and leaves out the second
  // line.
  if (reason != 0) {
    lines.slash().x(25);
    if (!file.empty()) lines.t(file).t(": ");
    lines.t(std::strerror(reason));
  }
  ending::failure(ending::kUtilityFailureBlanks, {lines.slash()});
}

void RunFiles::fail(std::string_view message, std::string_view detail) {
  abandon();
  ending::failure(ending::kUtilityFailureBlanks, {Line().slash().x(25).t(message).slash().x(25).t(detail).slash()});
}

}  // namespace utility
