// The main job's second example: dataimport reproduces, byte for byte, the
// data file that examples/make_n001.py encodes itself from the CSV cells, and
// its cross spectrum shows what the example is for: a coherence near 1 below
// the filter's cut-off and the adjusted phase of the 20 ms delay, 2π·f·0.020.
#include <gtest/gtest.h>

#include "import_support.h"
#include "run_program.h"
#include "test_bytes.h"

namespace {

using namespace importtest;
using testsupport::TempDir;

const std::string kExamples = std::string(SUITE_TEST_DATA) + "/../../examples";

TEST(DataImportExample, ReproducesTheBundledDataFileAndItsCrossSpectrum) {
  TempDir dir;
  ImportRun run = runImport({"--time-column", "t", kExamples + "/n001.csv", dir.file("N001.DAT")});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(testsupport::readFile(dir.file("N001.DAT")), testsupport::readFile(kExamples + "/N001.DAT"));

  testsupport::RunResult spectrum =
      testsupport::runProgram("spectrum", {"N001"}, testsupport::readFile(kExamples + "/N001.ans"), dir.path());
  ASSERT_EQ(spectrum.status, 0);
  std::vector<std::string> lines = testsupport::listingLines(testsupport::readFile(dir.file("N001C.PRN")));
  ASSERT_EQ(lines.size(), 2u + 512u);
  int inBand = 0;
  for (size_t k = 2; k < lines.size(); ++k) {
    std::vector<double> bin = testsupport::numbers(lines[k]);
    ASSERT_EQ(bin.size(), 7u) << lines[k];
    double f = bin[0], adjusted = bin[5], coherence = bin[6];
    if (f < 5 || f > 130) continue;
    ++inBand;
    EXPECT_GT(coherence, 0.95) << f;
    EXPECT_NEAR(adjusted, 2 * kPi * f * 0.020, 0.1) << f;
  }
  EXPECT_EQ(inBand, 128);
}

}  // namespace
