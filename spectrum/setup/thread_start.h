// How many threads the record passes can really have, and the process-wide
// set-up of those threads: one heap for all of them, the cap on oneTBB's
// workers and the signal mask of the workers that oneTBB starts.
#pragma once

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_scheduler_observer.h>

#include <optional>
#include <string>

namespace spectrum {

/// The thread count the passes can run with, and the line telling of a smaller one.
struct StartableThreads {
  int threads = 1;
  std::string warning;  ///< for standard error when fewer than asked could be started; empty otherwise
};

/// Checks that `wanted` threads can run at the same time (the caller and
/// wanted - 1 more, each with twice the stack oneTBB gives its workers) by starting
/// them once; when the system refuses some (a process limit, too little
/// address space), fewer are used, down to one, the sequential path, and the
/// warning tells why. A query: it changes no setting of the process, and
/// every call answers for the count it is given.
StartableThreads startableThreads(int wanted);

/// Makes every oneTBB worker thread block SIGINT, SIGTERM, SIGHUP and SIGPIPE
/// from its first task on, for as long as it lives, so that only the main
/// thread takes them: the main thread holds them back while it creates a file
/// and registers it for the clean-up (interrupts.h), and a worker must not
/// take one in that moment.
class WorkerSignalMask : public tbb::task_scheduler_observer {
 public:
  WorkerSignalMask() { observe(true); }
  ~WorkerSignalMask() override { observe(false); }
  WorkerSignalMask(const WorkerSignalMask&) = delete;
  WorkerSignalMask& operator=(const WorkerSignalMask&) = delete;
  void on_scheduler_entry(bool isWorker) override;
};

/// The process-wide set-up of the passes' threads, made once by main before
/// any pass and held by it for the whole run (the program exits with it in
/// place: workers may still be running then).
class ThreadSetUp {
 public:
  /// One heap for every thread (the passes reserve their storage before their
  /// threads start, and a heap per thread would only take address space,
  /// 64 MiB each, that a limit on it leaves to the thread stacks); the worker
  /// signal mask; then startableThreads(wanted), and oneTBB capped at the
  /// threads the passes can use of them.
  explicit ThreadSetUp(int wanted);

  /// What startableThreads found.
  const StartableThreads& startable() const { return startable_; }

 private:
  WorkerSignalMask mask_;
  StartableThreads startable_;
  std::optional<tbb::global_control> cap_;  ///< oneTBB's workers: no more than the passes use
};

}  // namespace spectrum
