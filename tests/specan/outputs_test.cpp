// A run that fails after reading leaves every table as it was and no other
// file; a run that succeeds replaces its tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "specan_support.h"

namespace {

using specantest::runSpecan;
using testsupport::listDir;
using testsupport::readFile;
using testsupport::TempDir;

std::vector<float> tone(size_t n) {
  std::vector<float> x(n);
  for (size_t k = 0; k < n; ++k) x[k] = static_cast<float>(std::sin(0.2 * static_cast<double>(k)));
  return x;
}

TEST(SpecanOutputs, AFailureLateInTheDataChangesNoTable) {
  TempDir dir;
  specantest::writeNpy(dir.file("good.npy"), tone(4096), 1);
  std::vector<float> bad = tone(4096);
  bad[3000] = std::numeric_limits<float>::quiet_NaN();
  specantest::writeNpy(dir.file("bad.npy"), bad, 1);
  testsupport::writeFile(dir.file("good_psd.csv"), "old good\n");
  testsupport::writeFile(dir.file("bad_psd.csv"), "old bad\n");
  const std::vector<std::string> before = listDir(dir.path());
  const auto r = runSpecan({"good.npy", "bad.npy", "--rate", "1000", "--segment", "256"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("specan: bad.npy: the sample at "), std::string::npos) << r.err;
  EXPECT_EQ(listDir(dir.path()), before);
  EXPECT_EQ(readFile(dir.file("good_psd.csv")), "old good\n");
  EXPECT_EQ(readFile(dir.file("bad_psd.csv")), "old bad\n");
}

TEST(SpecanOutputs, AveragedInputsCountEverySegment) {
  TempDir dir;
  specantest::writeNpy(dir.file("a.npy"), tone(4096), 1);
  specantest::writeNpy(dir.file("b.npy"), tone(2048), 1);
  const auto r = runSpecan(
      {"a.npy", "b.npy", "--rate", "1000", "--segment", "256", "--average-inputs", "-o", "both.csv", "--json"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"a.npy", "b.npy", "both.csv"}));
  const specantest::Table t = specantest::readTable(dir.file("both.csv"));
  EXPECT_EQ(t.settings.at("segments_averaged"), "46");  // 31 + 15 at a step of 128
  EXPECT_EQ(r.out.front(), '{');
  EXPECT_NE(r.out.find("\"segments_averaged\":46"), std::string::npos) << r.out;
}

}  // namespace
