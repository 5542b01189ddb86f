// The workers' signal mask.
#include "worker_signals.h"

#include "common/interrupts.h"

namespace specan {

void WorkerSignalMask::on_scheduler_entry(bool isWorker) {
  if (isWorker) interrupts::blockInThisThread();
}

}  // namespace specan
