// The ordered record pipeline: records read and handed on in order, one at a
// time, at every thread count; a failing read or hand-on stops the run with
// every earlier record handed on and no later one.
#include "record_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using spectrum::PipelineEnd;
using spectrum::PipelineShape;

/// What the steps saw: the records read and handed on, in the order of the calls.
struct Trace {
  std::vector<int32_t> read;
  std::vector<int32_t> worked;  ///< indexed by record: how often it was worked on
  std::vector<int32_t> handedOn;
  std::atomic<int> readersInside{0};
  std::atomic<int> handersInside{0};
  bool overlapped = false;  ///< two reads or two hand-ons at once
  bool slotMismatch = false;
};

/// Runs `count` records; the read of `failRead` and the hand-on of `failHand` fail (-1: none).
PipelineEnd runCase(const PipelineShape& shape, int32_t count, int32_t failRead, int32_t failHand, Trace& t) {
  t.worked.assign(static_cast<size_t>(count), 0);
  std::vector<int32_t> slotHolds(static_cast<size_t>(shape.slots), -1);
  std::vector<std::atomic<int32_t>> workCounts(static_cast<size_t>(count));
  auto read = [&](int32_t r, int slot) {
    if (t.readersInside.fetch_add(1) != 0) t.overlapped = true;
    t.read.push_back(r);
    slotHolds[static_cast<size_t>(slot)] = r;
    t.readersInside.fetch_sub(1);
    return r != failRead;
  };
  auto work = [&](int32_t r, int slot, int) {
    if (slot != r % shape.slots) t.slotMismatch = true;
    workCounts[static_cast<size_t>(r)].fetch_add(1);
  };
  auto handOn = [&](int32_t r, int slot) {
    if (t.handersInside.fetch_add(1) != 0) t.overlapped = true;
    // The slot still holds this record: no later read has reused it yet.
    if (slotHolds[static_cast<size_t>(slot)] != r) t.slotMismatch = true;
    t.handedOn.push_back(r);
    t.handersInside.fetch_sub(1);
    return r != failHand;
  };
  PipelineEnd end = spectrum::runPipeline(shape, count, read, work, handOn);
  for (size_t r = 0; r < workCounts.size(); ++r) t.worked[r] = workCounts[r].load();
  return end;
}

std::vector<int32_t> upTo(int32_t n) {
  std::vector<int32_t> v;
  for (int32_t r = 0; r < n; ++r) v.push_back(r);
  return v;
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
      Trace t;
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
