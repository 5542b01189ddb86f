// The chain of steps of the stream: batches of records are taken in order,
// worked on by several threads at once in the parallel steps, and handed on
// (written, printed, added into the averages) in order by the in-order steps.
//
// Each record's own work is independent of the others' (every record is
// filtered from rest, tapered and transformed on its own), and everything that
// joins records (the console lines, the scratch writes, the sums over records)
// happens in the in-order steps. So the results are the same, bit for bit, for
// any thread count; one thread is the plain sequential loop.
//
// Memory is bounded: a fixed number of batches is in flight at a time,
// whatever the record count.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace spectrum {

/// Thread count and tokens in flight of the chain.
struct PipelineShape {
  int threads = 1;  ///< worker threads; 1 runs every step in the calling thread, token after token
  int slots = 1;    ///< tokens in the chain at a time: the caller provides one slot for each
};

/// The shape for `threads` threads: two tokens in flight per thread, at most `maxInFlight`.
PipelineShape pipelineShape(int threads, int maxInFlight);

/// How a step of a chain runs: in token order, one token at a time, or on any
/// thread, several tokens at once.
enum class StepMode { inOrder, parallel };

/// One step of a chain: run(token, slot, worker), worker 0 ... threads-1.
template <class Slot>
struct ChainStep {
  StepMode mode = StepMode::parallel;
  std::function<void(int32_t, Slot&, int)> run;
};

/// Runs tokens 0 ... count-1 through a chain of steps, each given the token
/// and its slot (slots[token mod shape.slots]):
///   read(token, Slot&) -> bool, in token order;
///   then every step of `steps` in turn, each as its mode says.
/// Each in-order step takes the tokens in order, but different steps work on
/// different tokens at the same time: a token leaves its slot only after the
/// last step. A read that returns false ends the run: every token read
/// before it goes through every step, nothing after it is read. Steps do not
/// stop the chain; a step that must, makes the next read return false and
/// lets the tokens already read pass. With one thread every step runs in the
/// calling thread, token after token. Threads that cannot be started before
/// the first token is read leave the run to the calling thread (with a
/// warning on standard error); later the failure is thrown on. Returns the
/// tokens read.
template <class Slot, class Read>
int32_t runChain(const PipelineShape& shape, int32_t count, std::vector<Slot>& slots, Read read,
                 const std::vector<ChainStep<Slot>>& steps);

}  // namespace spectrum

#include "record_pipeline_impl.h"
