// The thread check of the run set-up and the signal mask of oneTBB's workers.
#include "thread_start.h"

#include <malloc.h>
#include <pthread.h>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/interrupts.h"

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

}  // namespace

StartableThreads startableThreads(int wanted) {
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
  return result;
}

void WorkerSignalMask::on_scheduler_entry(bool isWorker) {
  if (isWorker) interrupts::blockInThisThread();
}

ThreadSetUp::ThreadSetUp(int wanted) {
  mallopt(M_ARENA_MAX, 1);  // before the probe, whose threads take their heaps as workers do
  startable_ = startableThreads(wanted);
  const int workers = std::max(1, std::min(startable_.threads, tbb::info::default_concurrency()));
  cap_.emplace(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(workers));
}

}  // namespace spectrum
