// The console line discipline and listing lines.
//
// The first character of every console record is its control character and
// acts before the text: blank -> CR LF, "0" -> CR LF CR LF, "1" -> CR LF FF,
// "+" -> CR. A record is never ended by itself; the next record's control
// character ends it. Listing files get every character of every record, each
// ended by CR LF.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "fields.h"
#include "replace_file.h"

namespace console {

/// Console output on one stream with the control-character discipline. Its
/// state, a line left open for the answer and the last record, belongs to the
/// one program run that owns it (ProgramIo).
class Console {
 public:
  explicit Console(std::FILE* stream) : stream_(stream) {}
  /// Sends every record of the Line; an empty record is an empty line.
  void write(const fields::Line& line);
  /// Sends one record: its control character's action, then the rest.
  void record(std::string_view text);
  /// Ends a line still open, writes the closing message and CR LF, flushes.
  void closing(std::string_view message);
  /// Flushes buffered output, before input is read or the program ends.
  void flush();
  /// The last record sent, control character included: while an answer is
  /// awaited, the prompt line the answer is typed on.
  const std::string& lastRecord() const { return lastRecord_; }
  /// The errno of the first write or flush that failed (a full disk behind a
  /// redirection, a device error); 0 while every byte went out.
  int writeError() const { return writeError_; }

 private:
  /// Notes errno when a write or flush failed and none failed before.
  void note(bool failed);

  std::FILE* stream_;
  bool lineOpen_ = false;
  int writeError_ = 0;
  std::string lastRecord_;
};

/// The program's console: the one of the installed ProgramIo (program_io.h).
Console& out();

/// The start of a progress line whose text begins at `column`: the first line
/// of a count starts a new line (after an empty line when `emptyLineBefore`),
/// every later one starts with "+" and overwrites its predecessor.
fields::Line progressStart(bool first, int column, bool emptyLineBefore = false);

/// A listing file: every record written in full and ended by CR LF. The
/// records go to a temporary file beside the listing, which replaces the
/// listing of that name only when close succeeds; a listing that fails or is
/// abandoned leaves the previous one as it was.
class Listing {
 public:
  Listing() = default;
  /// Abandons a listing that was not closed: the previous file stays.
  ~Listing();
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  /// Starts the listing that will replace the file at the host path; false when it cannot be made.
  bool open(const std::string& hostPath);
  /// Writes every record of the Line.
  void write(const fields::Line& line);
  /// Writes one record and CR LF.
  void record(std::string_view text);
  /// Writes the listing out in full, not yet in place: close or closeWith
  /// puts it there. False (the listing abandoned) when any write failed.
  bool finish();
  /// Completes the listing and puts it in place; false (the previous file kept) when any write failed.
  bool close();
  /// Completes this listing and `second` (both open) and puts the two in place
  /// together, so that an interrupt leaves both new or both previous files;
  /// false (both previous files kept) when a write of either failed.
  bool closeWith(Listing& second);

 private:
  replacefile::ReplacementFile file_;
  bool open_ = false;
  bool failed_ = false;
};

}  // namespace console
