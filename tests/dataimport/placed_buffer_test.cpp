// The buffer's first value sits at the chosen offset within a page, for any
// size it grows to, and shrinking keeps the values.
#include <gtest/gtest.h>

#include <cstdint>

#include "dataimport/placed_buffer.h"

namespace {

using dataimport::kPlacementPage;
using dataimport::PlacedBuffer;

TEST(PlacedBuffer, FirstValueAtTheOffsetInPage) {
  for (size_t offset : {size_t(0), size_t(28), size_t(4092)}) {
    PlacedBuffer<float> buffer(offset);
    for (size_t count : {size_t(1), size_t(1000), size_t(1) << 17}) {
      buffer.resize(count);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data()) % kPlacementPage, offset) << offset << " " << count;
      buffer[count - 1] = 3.5f;  // the whole size is usable
    }
    buffer.resize(10);
    buffer[9] = 1.25f;
    buffer.resize(5);
    buffer.resize(10);
    EXPECT_EQ(buffer[9], 1.25f);
    EXPECT_EQ(buffer.size(), 10u);
  }
}

}  // namespace
