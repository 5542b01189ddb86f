// spectrum's cross listing and its error listing are put in place together:
// an interrupt that comes while they are renamed into place leaves both new
// listings or both old ones, never one of each.
//
// The interrupt is the preloaded library of tests/support/disk_shim.cpp: it
// raises SIGINT right after the first listing is renamed into place.
#include "disk_shim.h"
#include "run_program.h"
#include "test_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

// Real samples on both channels, no trend removal or filter, the cross
// spectrum with the coherence function, no tapering.
const std::string kCrossWithCoherence = "R\nN\nN\n2\nN\nN\nC\nY\nN\n";

/// Two channels of 4 records of 32 values: a sine and a shifted copy with some wobble.
std::string dataFile() {
  const int n = 32, records = 4;
  std::vector<float> x, y;
  for (int i = 0; i < n * records; ++i) {
    x.push_back(static_cast<float>(std::sin(0.4 * i) + 0.1 * ((i * 7) % 5)));
    y.push_back(static_cast<float>(std::sin(0.4 * i - 0.7) + 0.1 * ((i * 3) % 4)));
  }
  return pairedRealFile(x, y, n, 15625);
}

TEST(SpectrumListingPair, AnInterruptAtTheFirstRenameLeavesBothNewListingsOrBothOld) {
  if (!kPreloadWorks) GTEST_SKIP() << "no preloaded library under a sanitizer";
  // The listings of an undisturbed run.
  TempDir plain;
  writeFile(plain.file("E001.DAT"), dataFile());
  const RunResult done = runProgram("spectrum", {"E001"}, kCrossWithCoherence, plain.path());
  ASSERT_EQ(done.status, 0) << crlfToLf(done.out);
  const std::string cross = readFile(plain.file("E001C.PRN")), errors = readFile(plain.file("E001E.PRN"));
  ASSERT_FALSE(cross.empty());
  ASSERT_FALSE(errors.empty());

  for (const bool previous : {true, false}) {
    SCOPED_TRACE(previous ? "previous listings in the folder" : "no previous listings");
    TempDir dir;
    writeFile(dir.file("E001.DAT"), dataFile());
    if (previous) {
      writeFile(dir.file("E001C.PRN"), "the previous cross listing");
      writeFile(dir.file("E001E.PRN"), "the previous error listing");
    }
    RunControl control;
    control.environment = {{"LD_PRELOAD", kShim}, {"DISK_SHIM_SIGINT_AFTER_RENAME", ".PRN"}};
    const RunResult run = runProgramControlled("spectrum", {"E001"}, kCrossWithCoherence, dir.path(), control);
    EXPECT_EQ(run.status, 130) << crlfToLf(run.out);
    const std::vector<std::string> files = listDir(dir.path());
    const bool both = files == std::vector<std::string>{"E001.DAT", "E001C.PRN", "E001E.PRN"} &&
                      readFile(dir.file("E001C.PRN")) == cross && readFile(dir.file("E001E.PRN")) == errors;
    const bool neither = previous ? files == std::vector<std::string>{"E001.DAT", "E001C.PRN", "E001E.PRN"} &&
                                        readFile(dir.file("E001C.PRN")) == "the previous cross listing" &&
                                        readFile(dir.file("E001E.PRN")) == "the previous error listing"
                                  : files == std::vector<std::string>{"E001.DAT"};
    EXPECT_TRUE(both || neither) << "files: " << files.size() << ", E001C.PRN "
                                 << (readFile(dir.file("E001C.PRN")) == cross ? "new" : "not new") << ", E001E.PRN "
                                 << (readFile(dir.file("E001E.PRN")) == errors ? "new" : "not new");
  }
}

}  // namespace
