// The signal mask of oneTBB's workers: they block the signals whose clean-up
// runs in the main thread (common/interrupts.h) from their first task on.
// main makes one before the first analysis and keeps it to the end: workers
// may outlive any one pipeline.
#pragma once

#include <oneapi/tbb/task_scheduler_observer.h>

namespace specan {

class WorkerSignalMask : public tbb::task_scheduler_observer {
 public:
  WorkerSignalMask() { observe(true); }
  ~WorkerSignalMask() override { observe(false); }
  WorkerSignalMask(const WorkerSignalMask&) = delete;
  WorkerSignalMask& operator=(const WorkerSignalMask&) = delete;
  void on_scheduler_entry(bool isWorker) override;
};

}  // namespace specan
