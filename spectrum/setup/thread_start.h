// How many threads the record passes can really have, and the signal mask of
// the threads that oneTBB starts for them.
#pragma once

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
/// warning tells why.
StartableThreads startableThreads(int wanted);

/// Makes every oneTBB worker thread block SIGINT, SIGTERM, SIGHUP and SIGPIPE
/// from its first task on, so that only the main thread takes them: the main
/// thread holds them back while it creates a file and registers it for the
/// clean-up (interrupts.h), and a worker must not take one in that moment.
/// Call once, before the first pass starts its threads.
void blockSignalsInWorkers();

}  // namespace spectrum
