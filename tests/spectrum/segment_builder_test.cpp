// The stream's segment builder alone, over batches given by the test: which
// record halves make each overlapped segment, inside a batch, across
// batches, and the closing segment (n, 1), for one and two channels. With
// weights of 1 a segment is its two halves as they are.
#include "stages/segment_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using spectrum::Batch;
using spectrum::SegmentBuilder;
using spectrum::StreamShape;
using spectrum::StreamTaper;

constexpr int32_t N = 8, kHalf = 4;

/// Value i of prepared record k (1-based) of channel c: it names all three.
float value(int c, int k, int i) { return static_cast<float>(1000 * c + 100 * k + i); }

/// Record `first`'s second half, then record `second`'s first half.
std::vector<float> joined(int c, int first, int second) {
  std::vector<float> v;
  for (int i = kHalf; i < N; ++i) v.push_back(value(c, first, i));
  for (int i = 0; i < kHalf; ++i) v.push_back(value(c, second, i));
  return v;
}

/// Record k as it is.
std::vector<float> whole(int c, int k) {
  std::vector<float> v;
  for (int i = 0; i < N; ++i) v.push_back(value(c, k, i));
  return v;
}

std::vector<float> asVector(const spectrum::TransformRecord& r) { return std::vector<float>(r.begin(), r.end()); }

TEST(SegmentBuilderTest, SegmentsInsideAndAcrossBatchesAndTheClosingOne) {
  const std::vector<float> ones(N, 1.0f);
  for (const int channels : {1, 2})
    for (const int32_t perBatch : {1, 2, 5}) {
      SCOPED_TRACE("channels " + std::to_string(channels) + ", records per batch " + std::to_string(perBatch));
      StreamShape shape;
      shape.channels = channels;
      shape.points = N;
      shape.half = kHalf;
      shape.records = 5;
      shape.taper = shape.overlap = true;
      shape.perBatch = perBatch;
      SegmentBuilder builder(shape, StreamTaper{true, true, ones.data(), 1.0f});
      builder.reserve();
      Batch batch;  // one slot, reused batch after batch as the stream's order step sees them
      batch.records.resize(static_cast<size_t>(perBatch));
      for (spectrum::StreamRecord& rec : batch.records) {
        builder.size(rec);
        for (int c = 0; c < channels; ++c) rec.channel[c].values.resize(N);
      }
      builder.size(batch.segments);
      for (batch.first = 0; batch.first < shape.records; batch.first += perBatch) {
        batch.count = std::min(perBatch, shape.records - batch.first);
        for (int32_t i = 0; i < batch.count; ++i)
          for (int c = 0; c < channels; ++c)
            for (int j = 0; j < N; ++j)
              batch.records[static_cast<size_t>(i)].channel[c].values[static_cast<size_t>(j)] =
                  value(c, batch.first + i + 1, j);
        for (int32_t i = 0; i < batch.count; ++i) builder.taper(batch, i);
        builder.open(batch);
        builder.close(batch);
        for (int32_t i = 0; i < batch.count; ++i) {
          const int k = batch.first + i + 1;
          const spectrum::StreamRecord& rec = batch.records[static_cast<size_t>(i)];
          for (int c = 0; c < channels; ++c) {
            SCOPED_TRACE("record " + std::to_string(k) + ", channel " + std::to_string(c + 1));
            EXPECT_EQ(asVector(rec.tapered[c]), whole(c, k));
            if (k >= 2) {
              EXPECT_EQ(asVector(rec.segment[c]), joined(c, k - 1, k));
            }
          }
          // SPEC1 pairs the first segment of a batch with the tapered record before it.
          if (i == 0 && k >= 2 && channels == 1) {
            EXPECT_EQ(asVector(batch.segments.previous), whole(0, k - 1));
          }
        }
      }
      for (int c = 0; c < channels; ++c) EXPECT_EQ(asVector(batch.segments.closing[c]), joined(c, 5, 1));
    }
}

}  // namespace
