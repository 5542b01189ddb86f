// Clean-up when a run is interrupted: the files a run is in the middle of
// making (scratch files, outputs not yet complete) are removed when the run is
// ended by SIGINT, SIGTERM, SIGHUP or SIGPIPE, and the program exits with
// status 128 + the signal number. Every other file, and so every complete
// output, stays as it is.
//
// Use:
//   - interrupts::install() once, first thing in main;
//   - an interrupts::TrackedPath made right after the file is created, and
//     released right after the file is renamed into place or deleted; a
//     finished file never keeps its slot, as the destructor releases it too.
//     Wrap creation + tracking (and rename + release) in an
//     interrupts::SignalHold so that no signal falls between the two.
//     track() and untrack() are the table's own calls beneath it.
//
// The handler runs the clean-up only in the thread that called install(); in
// any other thread it sends the signal on to that one (pthread_kill) and
// returns, so that a signal never falls between a creation and its tracking
// in the main thread, whichever thread the system picks for it.
//
// The handler does only async-signal-safe work: it walks one fixed table of
// path buffers filled beforehand, calls unlink on every slot in use and then
// _exit(128 + signal). _exit, rather than re-raising the signal, gives the
// shell the plain exit status 128 + signal number, and skips every stdio
// buffer and exit handler of the interrupted run.
//
// The table (kSlots slots of kPathBytes bytes) is the one piece of process-
// wide mutable state of the module: a signal handler can reach nothing else.
// A slot is written only from the program's own flow (one thread): the path
// first, then its in-use flag (a volatile sig_atomic_t, ordered after the path
// by a signal fence), so that a handler running at any moment sees either a
// free slot or a slot with its complete path.
#pragma once

#include <csignal>
#include <cstddef>
#include <string>

namespace interrupts {

/// Files that can be tracked at the same time, and the longest path a slot holds (with its NUL).
inline constexpr int kSlots = 16;
inline constexpr size_t kPathBytes = 4096;

/// Installs the clean-up handler for SIGINT, SIGTERM, SIGHUP and SIGPIPE, and
/// ignores SIGXFSZ, so that a write beyond a file-size limit fails with EFBIG
/// and the program reports it as a write error. A signal that was already
/// ignored when the program started (nohup, a background job of a
/// non-interactive shell) stays ignored. Call once at the start of main.
void install();

/// Registers a file this run has created and must not leave behind if it is
/// interrupted. A relative path is made absolute against the current
/// directory now, so a later change of directory does not matter. Returns
/// the slot, or -1 when the table is full or the path is longer than a slot.
int track(const std::string& hostPath);

/// Forgets the file of the slot (it was renamed into place, or deleted); the
/// file itself is not touched. A slot of -1 is ignored.
void untrack(int slot);

/// Blocks SIGINT, SIGTERM, SIGHUP and SIGPIPE in the calling thread for good:
/// for helper threads (the record passes' workers), so that only the main
/// thread, which holds them back at the right moments, takes them.
void blockInThisThread();

/// Removes every tracked file and forgets it: the clean-up of a run that
/// ends early for want of storage, from the program's own flow.
void removeTracked();

/// Removes every tracked file with async-signal-safe calls only, from any
/// thread, and leaves the table as it is: the clean-up of a run that must end
/// at once (a thread that cannot be started inside a pass).
void removeTrackedAtOnce();

/// The number of slots in use (for tests and checks).
int trackedCount();

/// A file tracked for removal on an interrupt for as long as the object holds
/// it: the slot is released by release() (the file renamed into place or
/// deleted) or by the destructor, so that a finished file never keeps a slot.
/// A move hands the one slot on. Make it, like track(), under a SignalHold
/// right after creating the file.
class TrackedPath {
 public:
  TrackedPath() = default;
  /// Tracks hostPath; held() is false when the table is full or the path too long.
  explicit TrackedPath(const std::string& hostPath) : slot_(track(hostPath)) {}
  ~TrackedPath() { release(); }
  TrackedPath(TrackedPath&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
  TrackedPath& operator=(TrackedPath&& other) noexcept {
    if (this != &other) {
      release();
      slot_ = other.slot_;
      other.slot_ = -1;
    }
    return *this;
  }
  TrackedPath(const TrackedPath&) = delete;
  TrackedPath& operator=(const TrackedPath&) = delete;

  bool held() const { return slot_ >= 0; }
  /// Forgets the file (it is in place, or gone); the file itself is not touched.
  void release() {
    untrack(slot_);
    slot_ = -1;
  }
  /// Lets go of the slot without releasing it: the file stays tracked for the
  /// rest of the process. For a file that an end unwinding to main leaves
  /// behind: the end says whether it goes (a storage end removes the tracked
  /// files, guarded_main.h) or stays as the failure found it.
  void leaveToEnd() { slot_ = -1; }

 private:
  int slot_ = -1;
};

/// Holds back SIGINT, SIGTERM, SIGHUP and SIGPIPE for the lifetime of the
/// object: a signal arriving meanwhile is delivered when the hold ends. Use
/// it around "create a file, then track it" and "rename it, then untrack it",
/// so that an interrupt never sees the file without its slot. Holds nest.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace interrupts
