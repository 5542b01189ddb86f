// The template bodies of runPipeline and runChain (record_pipeline.h), on oneTBB's parallel_pipeline.
#pragma once

#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace spectrum {

template <class Slot, class Read, class Work, class HandOn>
PipelineEnd runPipeline(const PipelineShape& shape, int32_t count, std::vector<Slot>& slots, Read read, Work work,
                        HandOn handOn) {
  if (slots.size() < static_cast<size_t>(shape.slots))
    throw std::logic_error("runPipeline: fewer slots than its shape");
  auto slotOf = [&](int32_t r) -> Slot& { return slots[static_cast<size_t>(r % shape.slots)]; };
  PipelineEnd end;
  if (shape.threads <= 1) {  // the plain loop: read, work, hand on, record after record
    for (int32_t r = 0; r < count; ++r) {
      if (!read(r, slots[0])) {
        end.readFailed = true;
        return end;
      }
      work(r, slots[0], 0);
      if (!handOn(r, slots[0])) {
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
    if (next == count || handFailed || !read(next, slotOf(next))) {
      if (next < count && !handFailed) end.readFailed = true;
      control.stop();
      return -1;
    }
    return next++;
  };
  auto middle = [&](int32_t r) {
    work(r, slotOf(r), tbb::this_task_arena::current_thread_index());
    return r;
  };
  auto output = [&](int32_t r) {
    if (stopped.load(std::memory_order_relaxed)) return;  // only this filter stores it
    if (!handOn(r, slotOf(r))) {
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
    return runPipeline(PipelineShape{}, count, slots, read, work, handOn);
  }
  if (end.handFailed) end.readFailed = false;  // the hand-on stopped first
  return end;
}

template <class Slot, class Read>
int32_t runChain(const PipelineShape& shape, int32_t count, std::vector<Slot>& slots, Read read,
                 const std::vector<ChainStep<Slot>>& steps) {
  if (slots.size() < static_cast<size_t>(shape.slots)) throw std::logic_error("runChain: fewer slots than its shape");
  auto slotOf = [&](int32_t t) -> Slot& { return slots[static_cast<size_t>(t % shape.slots)]; };
  int32_t next = 0;
  if (shape.threads <= 1) {
    for (; next < count && read(next, slots[0]); ++next)
      for (const ChainStep<Slot>& step : steps) step.run(next, slots[0], 0);
    return next;
  }
  namespace tbb = oneapi::tbb;
  // A token's slot is free again once the token has left the chain: no more
  // than slots tokens are in flight, and they leave in token order.
  auto input = [&](tbb::flow_control& control) -> int32_t {
    if (next == count || !read(next, slotOf(next))) {
      control.stop();
      return -1;
    }
    return next++;
  };
  tbb::filter<void, int32_t> chain = tbb::make_filter<void, int32_t>(tbb::filter_mode::serial_in_order, input);
  for (const ChainStep<Slot>& step : steps) {
    const tbb::filter_mode mode =
        step.mode == StepMode::inOrder ? tbb::filter_mode::serial_in_order : tbb::filter_mode::parallel;
    chain = chain & tbb::make_filter<int32_t, int32_t>(mode, [&step, &slotOf](int32_t t) {
              step.run(t, slotOf(t), tbb::this_task_arena::current_thread_index());
              return t;
            });
  }
  const tbb::filter<void, void> whole =
      chain & tbb::make_filter<int32_t, void>(tbb::filter_mode::serial_in_order, [](int32_t) {});
  tbb::task_arena arena(std::min(shape.threads, tbb::info::default_concurrency()));
  try {
    arena.execute([&] { tbb::parallel_pipeline(static_cast<size_t>(shape.slots), whole); });
  } catch (const std::runtime_error&) {
    if (next != 0) throw;
    std::fputs("spectrum: warning: cannot start the threads of a pass; it runs sequentially\n", stderr);
    return runChain(PipelineShape{}, count, slots, read, steps);
  }
  return next;
}

}  // namespace spectrum
