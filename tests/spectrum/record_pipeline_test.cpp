// The chain of the stream: every token through every step, each in-order
// step in token order, a slot never reused while its token is in flight, the
// stops on a failed read or a step that stops the chain, at any thread count.
#include "stages/record_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace {

using spectrum::ChainStep;
using spectrum::PipelineShape;
using spectrum::StepMode;

std::vector<int32_t> upTo(int32_t n) {
  std::vector<int32_t> v;
  for (int32_t k = 0; k < n; ++k) v.push_back(k);
  return v;
}

/// What the steps of a chain saw of one run.
struct ChainTrace {
  static constexpr int kSteps = 5;    ///< parallel, in order, in order, parallel, in order
  std::vector<int32_t> seen[kSteps];  ///< in-order steps: the tokens in the order of the calls
  std::atomic<int> inside[kSteps] = {};
  std::atomic<int> calls[kSteps] = {};
  std::atomic<int> inFlight{0}, mostInFlight{0};
  std::atomic<int> slotMixups{0}, overlapped{0};
  std::atomic<bool> stop{false};
  int32_t read = 0;
};

/// Runs `count` tokens through five steps; the read of `failRead` fails and
/// the second step stops the chain at `stopAt` (-1: never).
int32_t runChainTrace(const PipelineShape& shape, int32_t count, int32_t failRead, int32_t stopAt, ChainTrace& t) {
  std::vector<int32_t> slots(static_cast<size_t>(shape.slots), -1);  // the token each slot holds
  auto read = [&](int32_t token, int32_t& slot) {
    if (token == failRead || t.stop.load()) return false;
    slot = token;
    ++t.read;
    const int now = ++t.inFlight;
    int most = t.mostInFlight.load();
    while (now > most && !t.mostInFlight.compare_exchange_weak(most, now)) {
    }
    return true;
  };
  const StepMode modes[ChainTrace::kSteps] = {StepMode::parallel, StepMode::inOrder, StepMode::inOrder,
                                              StepMode::parallel, StepMode::inOrder};
  std::vector<ChainStep<int32_t>> steps;
  for (int s = 0; s < ChainTrace::kSteps; ++s)
    steps.push_back({modes[s], [&t, &modes, s, stopAt](int32_t token, int32_t& slot, int) {
                       if (slot != token) ++t.slotMixups;
                       ++t.calls[s];
                       if (modes[s] == StepMode::inOrder) {
                         if (t.inside[s].fetch_add(1) != 0) ++t.overlapped;
                         t.seen[s].push_back(token);
                         if (s == 1 && token == stopAt) t.stop = true;
                         t.inside[s].fetch_sub(1);
                       }
                       if (s == ChainTrace::kSteps - 1) --t.inFlight;
                     }});
  return spectrum::runChain(shape, count, slots, read, steps);
}

TEST(RecordPipelineTest, ChainTokensInOrderSlotsKeptAndStops) {
  struct Case {
    const char* what;
    int32_t failRead, stopAt;
    int32_t read;  ///< tokens read; -1: from the stop on, at most the slots beyond it
  } cases[] = {
      {"every token", -1, -1, 300},
      {"a failed read", 57, -1, 57},
      {"a failed read of the first token", 0, -1, 0},
      {"a step stops the chain", -1, 33, -1},
      {"a step stops the chain before a failed read", 200, 33, -1},
  };
  for (const Case& c : cases)
    for (int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
      const PipelineShape shape = spectrum::pipelineShape(threads, 2 * threads);
      ChainTrace t;
      const int32_t read = runChainTrace(shape, 300, c.failRead, c.stopAt, t);
      EXPECT_EQ(read, t.read);
      if (c.read >= 0) {
        EXPECT_EQ(read, c.read);
      } else {
        EXPECT_GT(read, c.stopAt);
        EXPECT_LE(read, c.stopAt + 1 + shape.slots);
      }
      // Every token read goes through every step once, the in-order ones in token order.
      for (int s = 0; s < ChainTrace::kSteps; ++s) {
        EXPECT_EQ(t.calls[s].load(), read) << "step " << s;
        if (s == 1 || s == 2 || s == 4) {
          EXPECT_EQ(t.seen[s], upTo(read)) << "step " << s;
        }
      }
      EXPECT_EQ(t.overlapped.load(), 0);
      EXPECT_EQ(t.slotMixups.load(), 0);
      EXPECT_LE(t.mostInFlight.load(), shape.slots);
    }
}

}  // namespace
