// The record pipelines. The chain of the stream: every token through every
// step, each in-order step in token order, a slot never reused while its
// token is in flight, the stops on a failed read or a step that stops the
// chain, at any thread count. The one-stage pipeline: records read and handed
// on in order, one at a time, and every way it can end, at any thread count.
#include "record_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace {

using spectrum::ChainStep;
using spectrum::PipelineEnd;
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

// The one-stage pipeline of the passes over scratch files.

/// What the steps saw: the records read and handed on, in the order of the calls.
struct RecordTrace {
  std::vector<int32_t> read;
  std::vector<int32_t> worked;  ///< indexed by record: how often it was worked on
  std::vector<int32_t> handedOn;
  std::atomic<int> readersInside{0};
  std::atomic<int> handersInside{0};
  bool overlapped = false;  ///< two reads or two hand-ons at once
  bool slotMismatch = false;
};

/// Runs `count` records; the read of `failRead` and the hand-on of `failHand` fail (-1: none).
PipelineEnd runCase(const PipelineShape& shape, int32_t count, int32_t failRead, int32_t failHand, RecordTrace& t) {
  t.worked.assign(static_cast<size_t>(count), 0);
  std::vector<int32_t> slots(static_cast<size_t>(shape.slots), -1);  // the record each slot holds
  std::vector<std::atomic<int32_t>> workCounts(static_cast<size_t>(count));
  auto read = [&](int32_t r, int32_t& slot) {
    if (t.readersInside.fetch_add(1) != 0) t.overlapped = true;
    t.read.push_back(r);
    slot = r;
    t.readersInside.fetch_sub(1);
    return r != failRead;
  };
  auto work = [&](int32_t r, int32_t& slot, int) {
    if (slot != r) t.slotMismatch = true;
    workCounts[static_cast<size_t>(r)].fetch_add(1);
  };
  auto handOn = [&](int32_t r, int32_t& slot) {
    if (t.handersInside.fetch_add(1) != 0) t.overlapped = true;
    // The slot still holds this record: no later read has reused it yet.
    if (slot != r) t.slotMismatch = true;
    t.handedOn.push_back(r);
    t.handersInside.fetch_sub(1);
    return r != failHand;
  };
  PipelineEnd end = spectrum::runPipeline(shape, count, slots, read, work, handOn);
  for (size_t r = 0; r < workCounts.size(); ++r) t.worked[r] = workCounts[r].load();
  return end;
}

TEST(RecordPipelineTest, EveryEndAtEveryThreadCount) {
  struct Case {
    const char* name;
    int32_t count, failRead, failHand;
    int32_t handedOn;  ///< records handed on successfully
    bool readFailed, handFailed;
  } cases[] = {
      {"all records", 200, -1, -1, 200, false, false},
      {"no records", 0, -1, -1, 0, false, false},
      {"the read of record 0 fails", 50, 0, -1, 0, true, false},
      {"the read of record 37 fails", 200, 37, -1, 37, true, false},
      {"the hand-on of record 0 fails", 50, -1, 0, 0, false, true},
      {"the hand-on of record 61 fails", 200, -1, 61, 61, false, true},
      {"the last hand-on fails", 40, -1, 39, 39, false, true},
  };
  for (int threads : {1, 2, 3, 8}) {
    const PipelineShape shape = spectrum::pipelineShape(threads, 16);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      RecordTrace t;
      const PipelineEnd end = runCase(shape, c.count, c.failRead, c.failHand, t);
      EXPECT_EQ(end.handedOn, c.handedOn);
      EXPECT_EQ(end.readFailed, c.readFailed);
      EXPECT_EQ(end.handFailed, c.handFailed);
      EXPECT_FALSE(t.overlapped);
      EXPECT_FALSE(t.slotMismatch);
      // Reads in order, from record 0; hand-ons in order, up to the failing one.
      ASSERT_GE(t.read.size(), static_cast<size_t>(c.handedOn));
      EXPECT_EQ(t.read, upTo(static_cast<int32_t>(t.read.size())));
      const int32_t handCalls = c.handFailed ? c.handedOn + 1 : c.handedOn;
      EXPECT_EQ(t.handedOn, upTo(handCalls));
      // Every record handed on was worked on exactly once before.
      for (int32_t r = 0; r < handCalls; ++r) EXPECT_EQ(t.worked[static_cast<size_t>(r)], 1) << "record " << r;
      // After a hand-on fails, no more than the records in flight are read beyond it.
      if (c.handFailed) {
        EXPECT_LE(t.read.size(), static_cast<size_t>(c.handedOn + 1 + shape.slots));
      }
    }
  }
}

}  // namespace
