// A bounded ring of blocks between the reading thread and the caller.
#include "read_ahead.h"

namespace dataimport {

ReadAhead::ReadAhead(Producer produce, size_t depth) : produce_(std::move(produce)), ring_(depth < 2 ? 2 : depth) {
  thread_ = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ReadAhead::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    // The block in use by the caller (taken_ - 1) is not refilled until it is released.
    changed_.wait(lock, [this] { return stop_ || produced_ + 1 < taken_ + ring_.size(); });
    if (stop_) return;
    Block& block = ring_[produced_ % ring_.size()];
    lock.unlock();
    bool more = false;
    std::exception_ptr failure;
    try {
      more = produce_(block);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure || !more) {
      failure_ = failure;
      ended_ = true;
      changed_.notify_all();
      return;
    }
    ++produced_;
    changed_.notify_all();
  }
}

Block* ReadAhead::next() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return produced_ > taken_ || ended_; });
  if (produced_ > taken_) {
    Block* block = &ring_[taken_++ % ring_.size()];
    changed_.notify_all();  // the block taken before is free again
    return block;
  }
  if (failure_) std::rethrow_exception(failure_);
  return nullptr;
}

}  // namespace dataimport
