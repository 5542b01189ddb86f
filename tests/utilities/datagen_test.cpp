// Tests of datagen's points: the power-of-two test and the record sizes.
//
// The power-of-two test by the rounded base-2 logarithm,
// over every power up to the limit and the numbers either side of each, and
// the record sizes at the limits.
#include "common/datafile.h"
#include "datagen/datagen.h"

#include <gtest/gtest.h>

namespace {

TEST(DatagenPoints, PowersOfTwoAndTheirNeighbours) {
  for (int32_t p = 1; p <= 16384; p *= 2) {
    EXPECT_TRUE(datafile::isPowerOfTwo(p)) << p;
    if (p > 2) {
      EXPECT_FALSE(datafile::isPowerOfTwo(p - 1)) << p - 1;
      EXPECT_FALSE(datafile::isPowerOfTwo(p + 1)) << p + 1;
    }
  }
  for (int32_t p : {0, -1, -4, 3, 6, 12, 1000, 12288}) EXPECT_FALSE(datafile::isPowerOfTwo(p)) << p;
}

TEST(DatagenPoints, RecordSizesAtTheLimits) {
  datagen::Settings s;
  s.channels = 1;
  s.points = 16384;
  EXPECT_EQ(datagen::recordSize(s), 32768);
  s.realSamples = true;
  EXPECT_EQ(datagen::recordSize(s), 65536);
  s.channels = 2;
  s.points = 8192;
  EXPECT_EQ(datagen::recordSize(s), 65536);
  s.realSamples = false;
  EXPECT_EQ(datagen::recordSize(s), 32768);
}

}  // namespace
