// Tests of the points checks of a data file in spectrum.
//
// The points limit, shown per
// channel of the channels chosen, and the power of two, with their lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_io.h"
#include "sequence/file_checks.h"
#include "test_bytes.h"

namespace {

using testsupport::at;
using testsupport::E;
using testsupport::ScriptedIo;

struct CheckCase {
  int32_t points;
  int16_t channels;
  bool ok;
  std::string out;  ///< console bytes
};

std::string limitMessage(const char* points, const char* limit) {
  return at(15, std::string("This data file contains ") + points + " data points.") +
         at(15, std::string("# data points per record per channel must be < ") + limit) + E();
}

std::string powerMessage(const char* points) {
  return at(20, std::string("This data file contains ") + points + " data points.") +
         at(20, "# data points must be a power of 2.") + E();
}

TEST(FileChecksTest, PointsLimitAndPowerOfTwo) {
  const CheckCase cases[] = {
      {16384, 1, true, ""},
      {8192, 2, true, ""},
      {1, 1, true, ""},
      {2, 2, true, ""},
      {1024, 1, true, ""},
      {16385, 1, false, limitMessage("16385", "16384")},
      {16385, 2, false, limitMessage("16385", " 8192")},
      {32768, 2, false, limitMessage("32768", " 8192")},
      {100000, 1, false, limitMessage("*****", "16384")},
      {12, 2, false, powerMessage("   12")},
      {3, 1, false, powerMessage("    3")},
      {16383, 1, false, powerMessage("16383")},
      {0, 1, false, powerMessage("    0")},
      {-4, 1, false, powerMessage("   -4")},
      {-16384, 1, false, powerMessage("*****")},
  };
  for (const CheckCase& c : cases) {
    ScriptedIo io("");
    EXPECT_EQ(spectrum::checkPoints(c.points, c.channels), c.ok) << c.points;
    EXPECT_EQ(io.console(), c.out) << c.points;
  }
}

// Every count up to the limit: exactly the powers of two pass.
TEST(FileChecksTest, PowerOfTwoSweep) {
  std::vector<int32_t> wrong;
  ScriptedIo io("");
  for (int32_t p = 1; p <= 16384; ++p) {
    bool power = (p & (p - 1)) == 0;
    if (spectrum::checkPoints(p, 1) != power) wrong.push_back(p);
  }
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong, first " << (wrong.empty() ? 0 : wrong.front());
}

}  // namespace
