// An output file that replaces its target only when complete: the bytes go
// to a temporary file beside the target, which is renamed onto the target
// after the last byte is written and the file is closed. On any failure, and
// on an interrupt (interrupts.h), the temporary file is removed and an
// existing target stays as it was.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "file_handle.h"
#include "interrupts.h"

namespace replacefile {

class ReplacementFile {
 public:
  ReplacementFile() = default;
  /// Discards the temporary file if it was neither committed nor discarded.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  /// Removes the temporary files of the target that earlier runs left behind
  /// (stale: no run holds them locked), then creates the temporary file for
  /// the host path target, locked while this run writes it, exclusively (a new
  /// name, never an existing file nor a symbolic link planted at it), and
  /// tracks it for removal on an interrupt. False when the target is a folder
  /// (EISDIR) or another kind of special file (EEXIST), when it is a regular
  /// file we may not write, or when no file can be made beside it; error()
  /// then holds the reason. A symbolic link at the target is no obstacle: the
  /// commit replaces the link itself, and the file it points to stays as it is.
  bool open(const std::string& target);
  /// The stream to write to; null before open.
  std::FILE* file() const { return file_.get(); }
  /// The temporary file's path while it exists; empty otherwise.
  const std::string& tempPath() const { return temp_; }
  /// Flushes and closes the temporary file, which stays, complete and
  /// tracked, until commit or discard. False (and the temporary file removed)
  /// when a write or the close fails, or when nothing is open; error() then
  /// holds the reason. True again once finished.
  bool finish();
  /// Finishes the temporary file if that is not done yet and renames it onto
  /// the target. False (and the temporary file removed) when a write, the
  /// close or the rename fails; error() then holds the reason.
  bool commit();
  /// Closes and removes the temporary file; the target is left untouched.
  void discard();
  /// The errno value of the last failed open or commit; 0 when none failed.
  int error() const { return error_; }

 private:
  /// Closes lockFd_.
  void releaseLock();

  filehandle::FileHandle file_;
  std::string target_;
  std::string temp_;
  interrupts::TrackedPath tracked_;  ///< the temporary file's entry in the interrupt clean-up table
  int lockFd_ = -1;                  ///< a second descriptor of the temporary file: its lock lasts until the rename
  int error_ = 0;
};

/// Puts two files in place together: both are finished first, then both are
/// renamed under one interrupts::SignalHold, so that an interrupt comes either
/// before (neither target replaced, both temporary files removed) or after
/// (both in place). When either cannot be finished, both are discarded and
/// neither target is touched. Both must be open.
bool commitTogether(ReplacementFile& first, ReplacementFile& second);

/// The same for any number of open files, in order: all are finished first
/// (when one cannot be, all are discarded and no target is touched), then
/// all are renamed under one interrupts::SignalHold. A rename that fails
/// (the target became a folder after open) discards the files after it;
/// the ones before it stay in place.
bool commitTogether(const std::vector<ReplacementFile*>& files);

}  // namespace replacefile
