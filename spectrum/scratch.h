// Scratch record files: a 12-byte header (channel count, record length in
// bytes, record count, interval in microseconds) followed by records of one
// channel's single-precision values, written and read strictly in sequence.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace spectrum {

/// The scratch header.
struct ScratchHeader {
  int16_t channels = 0;
  int32_t recordBytes = 0;
  int16_t NUMREC = 0;
  int32_t intervalMicros = 0;
};

/// One scratch file of one channel and stage.
class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  /// Creates (or overwrites) the file of the built name and writes the header; false on failure.
  bool create(const std::string& name, const ScratchHeader& header);
  /// Appends one record of n values in one request; false on a write failure.
  bool append(const float* values, int32_t n);
  /// Rewinds and reads the header back; false on failure.
  bool rewindAndReadHeader(ScratchHeader& header);
  /// Reads the next record of n values in one request; false when the file ends or fails.
  bool read(float* values, int32_t n);
  /// Closes the file and deletes it; false on failure.
  bool closeAndDelete();
  /// True while the file is open.
  bool isOpen() const { return file_ != nullptr; }

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  std::vector<uint8_t> bytes_;  ///< one record's bytes, sized once per file
  std::vector<char> buffer_;    ///< stream buffer
};

}  // namespace spectrum
