// Scratch record files: a 12-byte header (channel count, record length in
// bytes, record count, interval in microseconds) followed by records of one
// channel's single-precision values, written strictly in sequence.
#pragma once

#include <sys/uio.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/interrupts.h"

namespace spectrum {

/// The scratch header.
struct ScratchHeader {
  int16_t channels = 0;
  int32_t recordBytes = 0;
  int16_t NUMREC = 0;
  int32_t intervalMicros = 0;
};

/// Makes a new file at the host path for this run alone: a stale entry of that
/// name (a file or a symbolic link, never what a link points to) is removed
/// first, and the file is created exclusively. Returns the descriptor, or -1
/// with errno set.
int createExclusive(const std::string& hostPath, int flags);

/// Closes the descriptors of deleted files on threads of their own. The last
/// close of a large deleted file gives back its pages, which takes a while
/// (about 20 ms for 256 MB); the run goes on meanwhile. The destructor waits
/// for every close, so the space is free again when the closer goes. The
/// threads are detached: a run that an interrupt ends where it is leaves
/// none behind unjoined.
class BackgroundCloser {
 public:
  BackgroundCloser();
  ~BackgroundCloser();
  BackgroundCloser(const BackgroundCloser&) = delete;
  BackgroundCloser& operator=(const BackgroundCloser&) = delete;

  /// Closes fd on a thread of its own, or here when no thread can start.
  void close(int fd);

 private:
  /// The closes still running, shared with their threads, which may outlive the closer by their last unlock.
  struct Pending {
    std::mutex mutex;
    std::condition_variable done;
    int count = 0;
  };
  std::shared_ptr<Pending> pending_;
};

/// One scratch file of one channel and stage. Each record goes to the file in
/// one write request of its own (no stream buffer in between). The file is
/// tracked for removal on an interrupt while the object holds it open.
class ScratchFile {
 public:
  ScratchFile() = default;
  /// Closes a file still open, which stays where it is. Its interrupt slot is
  /// released, unless an end unwinding to main drops the object: the file is
  /// then left tracked for that end to remove or leave (TrackedPath::leaveToEnd).
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  /// Creates the file at the host path afresh (createExclusive) and writes the
  /// header; false on failure. A file this object still held is closed first
  /// and stays.
  bool create(const std::string& hostPath, const ScratchHeader& header);
  /// Appends one record of n values; false on a write failure (the part the device took stays).
  bool append(const float* values, int32_t n);
  /// Appends records[0 ... count-1] of n values each, in as few write
  /// requests as the system takes; returns the records written whole (count
  /// when all were), the part the device took of the next one staying.
  int32_t appendRecords(const float* const* records, int32_t count, int32_t n);
  /// Cuts the file back to its header and `records` records of n values; false on failure.
  bool keepRecords(int32_t records, int32_t n);
  /// Rewinds and reads the header back; false on failure.
  bool rewindAndReadHeader(ScratchHeader& header);
  /// Reserves the blocks of `records` records of n values beyond the end of
  /// the file, without changing its size, so that appending them takes no
  /// block reservation per block. Nothing happens where the file system
  /// cannot (or has no room): the writes then reserve their blocks as they go.
  void reserve(int32_t records, int32_t n);
  /// Deletes the file and closes it: here, or by `closer` when given (the
  /// name is gone on return either way); false when it cannot be deleted.
  bool closeAndDelete(BackgroundCloser* closer = nullptr);
  /// True while the file is open.
  bool isOpen() const { return fd_ >= 0; }

 private:
  bool writeAll(const void* bytes, size_t count);
  /// Writes the vectors in order until one fails; returns the bytes written.
  size_t writeVectors(::iovec* vectors, int count);
  bool readAll(void* bytes, size_t count);
  /// Closes the descriptor, if any; the file stays and its slot is released.
  void closeKeeping();

  int fd_ = -1;
  std::string path_;
  interrupts::TrackedPath tracked_;  ///< the file's entry in the interrupt clean-up table
  int endsInFlightAtCreate_ = 0;     ///< std::uncaught_exceptions() when the file was made
  std::vector<uint8_t> bytes_;       ///< one record's bytes (big-endian hosts)
};

}  // namespace spectrum
