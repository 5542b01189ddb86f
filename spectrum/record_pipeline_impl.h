// The template body of runPipeline (record_pipeline.h), on oneTBB's parallel_pipeline.
#pragma once

#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace spectrum {

template <class Read, class Work, class HandOn>
PipelineEnd runPipeline(const PipelineShape& shape, int32_t count, Read read, Work work, HandOn handOn) {
  PipelineEnd end;
  if (shape.threads <= 1) {  // the plain loop: read, work, hand on, record after record
    for (int32_t r = 0; r < count; ++r) {
      if (!read(r, 0)) {
        end.readFailed = true;
        return end;
      }
      work(r, 0, 0);
      if (!handOn(r, 0)) {
        end.handFailed = true;
        return end;
      }
      end.handedOn = r + 1;
    }
    return end;
  }
  namespace tbb = oneapi::tbb;
  // A record's slot is free again when the record has been handed on: the
  // pipeline lets no more than slots records be in flight, and hands them
  // on in order, so record r + slots starts only after record r is done.
  //
  // `stopped` is set by the output filter and read by the input filter, which
  // oneTBB may run on two threads at the same moment: it is atomic, stored
  // with release and loaded with acquire, so that whatever the output wrote
  // before it stopped is visible to an input that sees the flag.
  int32_t next = 0;
  std::atomic<bool> stopped{false};
  auto input = [&](tbb::flow_control& control) -> int32_t {
    const bool handFailed = stopped.load(std::memory_order_acquire);
    if (next == count || handFailed || !read(next, next % shape.slots)) {
      if (next < count && !handFailed) end.readFailed = true;
      control.stop();
      return -1;
    }
    return next++;
  };
  auto middle = [&](int32_t r) {
    work(r, r % shape.slots, tbb::this_task_arena::current_thread_index());
    return r;
  };
  auto output = [&](int32_t r) {
    if (stopped.load(std::memory_order_relaxed)) return;  // only this filter stores it
    if (!handOn(r, r % shape.slots)) {
      end.handFailed = true;
      stopped.store(true, std::memory_order_release);
      return;
    }
    end.handedOn = r + 1;
  };
  // More threads than the processors would only wait (and oneTBB warns of them).
  tbb::task_arena arena(std::min(shape.threads, tbb::info::default_concurrency()));
  try {
    arena.execute([&] {
      tbb::parallel_pipeline(static_cast<size_t>(shape.slots),
                             tbb::make_filter<void, int32_t>(tbb::filter_mode::serial_in_order, input) &
                                 tbb::make_filter<int32_t, int32_t>(tbb::filter_mode::parallel, middle) &
                                 tbb::make_filter<int32_t, void>(tbb::filter_mode::serial_in_order, output));
    });
  } catch (const std::runtime_error&) {
    // oneTBB could not start a worker thread (a process limit, too little
    // address space). Before the first record is read the pass can still run
    // on the sequential path; later the run ends with the storage line.
    if (next != 0) throw;
    std::fputs("spectrum: warning: cannot start the threads of a pass; it runs sequentially\n", stderr);
    return runPipeline(PipelineShape{}, count, read, work, handOn);
  }
  if (end.handFailed) end.readFailed = false;  // the hand-on stopped first
  return end;
}

}  // namespace spectrum
