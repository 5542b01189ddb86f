// An output file that replaces its target only when complete: the bytes go
// to a temporary file beside the target, which is renamed onto the target
// after the last byte is written and the file is closed. On any failure the
// temporary file is removed and an existing target stays as it was.
#pragma once

#include <cstdio>
#include <string>

namespace replacefile {

class ReplacementFile {
 public:
  ReplacementFile() = default;
  /// Discards the temporary file if it was neither committed nor discarded.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  /// Creates the temporary file for the host path target. False when the
  /// target exists but cannot be written, or no file can be made beside it.
  bool open(const std::string& target);
  /// The stream to write to; null before open.
  std::FILE* file() const { return file_; }
  /// Closes the temporary file and renames it onto the target. False (and
  /// the temporary file removed) when closing or renaming fails.
  bool commit();
  /// Closes and removes the temporary file; the target is left untouched.
  void discard();

 private:
  std::FILE* file_ = nullptr;
  std::string target_;
  std::string temp_;
};

}  // namespace replacefile
