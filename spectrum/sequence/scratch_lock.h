// The exclusive claim of one run on the scratch set of a data file.
//
// Two runs on the same data file with the same scratch folder would write the
// same scratch names. A run therefore holds an advisory lock (flock) on a lock
// file beside the scratch files, stem + ".LCK", for as long as it uses them; a
// second run finds the lock held and leaves every file alone.
#pragma once

#include <string>

#include "common/interrupts.h"

namespace spectrum {

/// The lock of one scratch set. At most one is held at a time: the run
/// processes one data file after another.
class ScratchLock {
 public:
  ScratchLock() = default;
  /// Releases the lock and removes the lock file.
  ~ScratchLock();
  ScratchLock(const ScratchLock&) = delete;
  ScratchLock& operator=(const ScratchLock&) = delete;

  /// What acquire found.
  enum class Result { acquired, busy, failed };
  /// Takes the lock on the lock file at the host path, creating it (a
  /// symbolic link of that name is removed, never followed). busy when another
  /// run holds it; failed when the file cannot be made, with errno telling why. The lock file
  /// is removed by release or the destructor (every end of the run unwinds
  /// to main, ending.h), and by an interrupt (interrupts.h).
  Result acquire(const std::string& hostPath);
  /// Removes the lock file and releases the lock; nothing when none is held.
  void release();

 private:
  int fd_ = -1;
  std::string path_;
  interrupts::TrackedPath tracked_;  ///< the lock file's entry in the interrupt clean-up table
};

}  // namespace spectrum
