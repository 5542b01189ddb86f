// The console line discipline and listing files.
#include "console.h"

#include <cerrno>

namespace console {

void Console::write(const fields::Line& line) {
  for (const std::string& r : line.records()) record(r);
}

void Console::record(std::string_view text) {
  // An empty record counts as a blank control character; the guard on the next line is needed
  // because substr(1) on empty text would throw.
  char control = text.empty() ? ' ' : text.front();
  std::string_view rest = text.empty() ? text : text.substr(1);
  // Any other first character acts like a blank and is not printed, so text passed without a
  // control character loses its first letter.
  const char* action = control == '0' ? "\r\n\r\n" : control == '1' ? "\r\n\f" : control == '+' ? "\r" : "\r\n";
  note(std::fputs(action, stream_) < 0);
  note(std::fwrite(rest.data(), 1, rest.size(), stream_) != rest.size());
  lineOpen_ = true;
  lastRecord_.assign(text.data(), text.size());
}

void Console::closing(std::string_view message) {
  if (lineOpen_) note(std::fputs("\r\n", stream_) < 0);
  note(std::fwrite(message.data(), 1, message.size(), stream_) != message.size());
  note(std::fputs("\r\n", stream_) < 0);
  lineOpen_ = false;
  flush();
}

void Console::flush() { note(std::fflush(stream_) != 0); }

void Console::note(bool failed) {
  // Only the first failure is kept. EIO stands in when errno is 0, so that a failure can't read as
  // success.
  if (failed && writeError_ == 0) writeError_ = errno != 0 ? errno : EIO;
}

fields::Line progressStart(bool first, int column, bool emptyLineBefore) {
  fields::Line line;
  // Both forms put the text in the same column: for column 10, "+" and 9 blanks, or 10 blanks of
  // which the first is the control character.
  if (!first) return line.t("+").x(column - 1);
  if (emptyLineBefore) line.slash();
  return line.x(column);
}

Listing::~Listing() { file_.discard(); }

bool Listing::open(const std::string& hostPath) {
  file_.discard();
  failed_ = false;
  open_ = file_.open(hostPath);
  return open_;
}

void Listing::write(const fields::Line& line) {
  for (const std::string& r : line.records()) record(r);
}

void Listing::record(std::string_view text) {
  std::FILE* file = file_.file();
  if (!file) return;
  // A failure is only remembered here; callers learn of it from finish, close or closeWith.
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) failed_ = true;
  if (std::fputs("\r\n", file) < 0) failed_ = true;
}

bool Listing::finish() {
  if (!open_) return !failed_;
  // On success open_ stays true, so a later close still commits.
  if (!failed_ && file_.finish()) return true;
  open_ = false;
  failed_ = true;
  file_.discard();
  return false;
}

bool Listing::close() {
  if (!open_) return !failed_;
  open_ = false;
  if (failed_) {
    file_.discard();
    return false;
  }
  return file_.commit();
}

bool Listing::closeWith(Listing& second) {
  // If the first listing fails, the second is not finished at all; both are discarded below.
  const bool written = finish() && second.finish();
  open_ = second.open_ = false;
  if (!written) {
    file_.discard();
    second.file_.discard();
    return false;
  }
  return replacefile::commitTogether(file_, second.file_);
}

}  // namespace console
