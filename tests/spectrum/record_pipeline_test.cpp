// The two-stage pipeline of the stream: every token through every step, the
// ordered steps in token order, a slot never reused while its token is in
// flight, the stops on a failed read or a failed ordered step, at any thread count.
#include "record_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

using spectrum::PipelineShape;
using spectrum::StagedEnd;

/// What the steps saw of one run.
struct Trace {
  std::vector<int32_t> ordered, finished;
  std::atomic<int> inFlight{0}, mostInFlight{0};
  std::atomic<int> slotMixups{0}, secondAfterStop{0};
};

/// Runs `count` tokens; read fails at token `failRead`, order at `failOrder` (-1: never).
StagedEnd runTrace(const PipelineShape& shape, int32_t count, int32_t failRead, int32_t failOrder, Trace& t) {
  std::vector<int32_t> slots(static_cast<size_t>(shape.slots), -1);  // the token each slot holds
  auto same = [&](int32_t token, const int32_t& slot) {
    if (slot != token) ++t.slotMixups;
  };
  auto read = [&](int32_t token, int32_t& slot) {
    if (token == failRead) return false;
    slot = token;
    const int now = ++t.inFlight;
    int most = t.mostInFlight.load();
    while (now > most && !t.mostInFlight.compare_exchange_weak(most, now)) {
    }
    return true;
  };
  auto first = [&](int32_t token, int32_t& s, int) { same(token, s); };
  auto order = [&](int32_t token, int32_t& s) {
    same(token, s);
    t.ordered.push_back(token);
    return token != failOrder;
  };
  auto second = [&](int32_t token, int32_t& s, int) {
    same(token, s);
    if (failOrder >= 0 && token >= failOrder) ++t.secondAfterStop;
  };
  auto finish = [&](int32_t token, int32_t& s) {
    same(token, s);
    t.finished.push_back(token);
    --t.inFlight;
  };
  return spectrum::runTwoStagePipeline(shape, count, slots, read, first, order, second, finish);
}

std::vector<int32_t> upTo(int32_t n) {
  std::vector<int32_t> v;
  for (int32_t k = 0; k < n; ++k) v.push_back(k);
  return v;
}

TEST(RecordPipelineTest, TokensInOrderSlotsKeptAndStops) {
  struct Case {
    const char* what;
    int32_t failRead, failOrder;
    int32_t ordered, finished;  // tokens through the ordered step, and finished
    bool readFailed, orderFailed;
  } cases[] = {
      {"every token", -1, -1, 300, 300, false, false},
      {"a failed read", 57, -1, 57, 57, true, false},
      {"a failed read of the first token", 0, -1, 0, 0, true, false},
      {"a failed ordered step", -1, 33, 34, 33, false, true},
      {"both, the ordered step first", 200, 33, 34, 33, false, true},
  };
  for (const Case& c : cases)
    for (int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
      const PipelineShape shape = spectrum::pipelineShape(threads, 2 * threads);
      Trace t;
      const StagedEnd end = runTrace(shape, 300, c.failRead, c.failOrder, t);
      EXPECT_EQ(t.ordered, upTo(c.ordered));  // the failed one is tried, once
      EXPECT_EQ(t.finished, upTo(c.finished));
      EXPECT_EQ(end.ordered, c.orderFailed ? c.ordered - 1 : c.ordered);
      EXPECT_EQ(end.readFailed, c.readFailed);
      EXPECT_EQ(end.orderFailed, c.orderFailed);
      EXPECT_EQ(t.slotMixups.load(), 0);
      EXPECT_EQ(t.secondAfterStop.load(), 0);
      EXPECT_LE(t.mostInFlight.load(), shape.slots);
    }
}

}  // namespace
