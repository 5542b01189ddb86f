// The template body of runChain (record_pipeline.h), on oneTBB's parallel_pipeline.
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

// Calls read for tokens 0, 1, 2 and so on until it returns false or count is reached, and takes
// each token with its slot through the steps in their order. Returns how many tokens read
// accepted. Token t uses slot t % shape.slots, so with 4 slots tokens 1, 5 and 9 share slot 1.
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
    // The input filter is serial, so next needs no lock. It advances only after a successful read,
    // so a refused token is not counted.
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
  // This last in-order filter does no work but makes tokens leave in order. If the chain ended in
  // a parallel step, token 5 of 4 slots could enter slot 1 while token 1 was still using it.
  const tbb::filter<void, void> whole =
      chain & tbb::make_filter<int32_t, void>(tbb::filter_mode::serial_in_order, [](int32_t) {});
  tbb::task_arena arena(std::min(shape.threads, tbb::info::default_concurrency()));
  try {
    arena.execute([&] { tbb::parallel_pipeline(static_cast<size_t>(shape.slots), whole); });
  } catch (const std::runtime_error&) {
    // Running again from token 0 is possible only while no token has been accepted; later, the
    // read and the steps would repeat work already done.
    if (next != 0) throw;
    std::fputs("spectrum: warning: cannot start the threads of a pass; it runs sequentially\n", stderr);
    return runChain(PipelineShape{}, count, slots, read, steps);
  }
  return next;
}

}  // namespace spectrum
