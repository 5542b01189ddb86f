// The thread check of the run set-up and the signal mask of oneTBB's workers.
#include "thread_start.h"

#include <malloc.h>
#include <pthread.h>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_scheduler_observer.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "interrupts.h"

namespace spectrum {
namespace {

/// The probe threads wait here until every one of them has started, so that they all exist at once.
struct Gate {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t opened = PTHREAD_COND_INITIALIZER;
  bool open = false;
};

extern "C" void* waitAtGate(void* arg) {
  Gate* gate = static_cast<Gate*>(arg);
  // A worker's first allocation gives it its own heap: have the probe take one too, through
  // malloc itself, as a worker's first allocation does.
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc)
  void* first = std::malloc(4096);
  std::free(first);  // NOLINT(cppcoreguidelines-no-malloc): releases the probe's block above
  pthread_mutex_lock(&gate->mutex);
  while (!gate->open) pthread_cond_wait(&gate->opened, &gate->mutex);
  pthread_mutex_unlock(&gate->mutex);
  return nullptr;
}

/// Starts up to `count` threads that live at the same time; returns how many
/// started and, when not all, the reason of the first refusal.
int startAtOnce(int count, int& reason) {
  // An interrupt waits until the probes are joined: none is left behind when the run ends.
  const interrupts::SignalHold hold;
  Gate gate;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Twice the stack of a worker: room besides for what each worker allocates while it runs.
  pthread_attr_setstacksize(&attr, 2 * tbb::global_control::active_value(tbb::global_control::thread_stack_size));
  std::vector<pthread_t> started;
  reason = 0;
  for (int k = 0; k < count; ++k) {
    pthread_t thread;
    reason = pthread_create(&thread, &attr, waitAtGate, &gate);
    if (reason != 0) break;
    started.push_back(thread);
  }
  pthread_attr_destroy(&attr);
  pthread_mutex_lock(&gate.mutex);
  gate.open = true;
  pthread_cond_broadcast(&gate.opened);
  pthread_mutex_unlock(&gate.mutex);
  for (pthread_t thread : started) pthread_join(thread, nullptr);
  return static_cast<int>(started.size());
}

/// Blocks the clean-up signals in each worker thread as it enters an arena.
class WorkerSignalMask : public tbb::task_scheduler_observer {
 public:
  WorkerSignalMask() { observe(true); }
  void on_scheduler_entry(bool isWorker) override {
    if (isWorker) interrupts::blockInThisThread();
  }
};

}  // namespace

StartableThreads startableThreads(int wanted) {
  // One heap for every thread: the passes reserve their storage before their
  // threads start, and a heap per thread would only take address space
  // (64 MiB each) that a limit on it (ulimit -v) leaves to the thread stacks.
  mallopt(M_ARENA_MAX, 1);
  StartableThreads result;
  // The pipeline runs no more threads than the processors (record_pipeline_impl.h).
  const int used = std::max(1, std::min(wanted, tbb::info::default_concurrency()));
  int reason = 0;
  result.threads = 1 + startAtOnce(used - 1, reason);
  if (result.threads < used) {
    result.warning =
        "spectrum: warning: cannot start " + std::to_string(used) + " threads (" + std::strerror(reason) + "); " +
        (result.threads == 1 ? std::string("running sequentially") : "using " + std::to_string(result.threads));
  } else {
    result.threads = wanted;  // as asked: the pipeline caps it itself
  }
  // oneTBB starts no more workers than the passes can use.
  // Made once and never destroyed: workers may still be running when the program exits.
  // It lives in static storage, so the leak checker sees it held, not lost.
  alignas(tbb::global_control) static unsigned char capStorage[sizeof(tbb::global_control)];
  static tbb::global_control* const cap = new (capStorage) tbb::global_control(
      tbb::global_control::max_allowed_parallelism, static_cast<size_t>(std::min(result.threads, used)));
  (void)cap;
  return result;
}

void blockSignalsInWorkers() {
  // Observes every arena for the rest of the program; made before any worker
  // exists and never destroyed, as workers may still enter arenas while the program exits.
  // In static storage, like the cap above.
  alignas(WorkerSignalMask) static unsigned char maskStorage[sizeof(WorkerSignalMask)];
  static WorkerSignalMask* const mask = new (maskStorage) WorkerSignalMask;
  (void)mask;
}

}  // namespace spectrum
