// The note on standard error of a run whose overlapped segments join records
// filtered, or freed of their mean or trend, one by one: once per run, never
// on standard output, and only for such a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "test_bytes.h"

namespace {

using testsupport::TempDir;

const std::string kNote =
    "spectrum: note: overlap joins halves of records that were filtered, or freed of their mean or trend, one by one "
    "(see man spectrum); for one continuous recording, specan filters and detrends it as one series\n";

TEST(SpectrumOverlapNote, OnceOnStandardErrorForOverlapWithAFilterOrATrendRemoval) {
  struct Case {
    const char* name;
    int channels;
    std::string answers;
    bool note;
  };
  const std::string one = "V\nN\n", cross = "C\nN\n";
  const std::vector<Case> cases{
      {"mean removed, overlap", 1, one + "M\nN\n1\nP\nY\nH\nY\n", true},
      {"detrended, overlap", 1, one + "D\nN\n1\nA\nY\nT\nY\n", true},
      {"lowpass, overlap", 1, one + "N\nL\n100\n2\n1\nP\nY\nH\nY\n", true},
      {"bandpass on channel 2 only, overlap", 2, "V\nN\nN\nN\n2\nV\nN\nN\nB\n50\n200\n1\n" + cross + "Y\nH\nY\n", true},
      {"mean removed on channel 2 only, overlap", 2, "V\nN\nN\nN\n2\nV\nN\nM\nN\n" + cross + "Y\nW\nY\n", true},
      {"mean removed, no overlap", 1, one + "M\nN\n1\nP\nY\nH\nN\n", false},
      {"lowpass, no taper", 1, one + "N\nL\n100\n2\n1\nP\nN\n", false},
      {"neither, overlap", 1, one + "N\nN\n1\nP\nY\nH\nY\n", false},
      {"two channels, neither, overlap", 2, "V\nN\nN\nN\n2\nV\nN\nN\nN\n" + cross + "Y\nH\nY\n", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Two data files in one run: the note is the run's, not each file's.
    for (const char* name : {"A001.DAT", "A002.DAT"}) {
      std::vector<int> x(64), y(64);
      for (int k = 0; k < 64; ++k) x[k] = (k * 37) % 101 - 50, y[k] = (k * 53) % 89 - 44;
      testsupport::writeFile(dir.file(name), c.channels == 1 ? testsupport::countFile(1, x, 4, 1000)
                                                             : testsupport::pairedCountFile(x, y, 16, 1000));
    }
    const testsupport::RunResult r =
        testsupport::runProgramControlled("spectrum", {"A001", "A002"}, c.answers, dir.path(), {});
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out;
    EXPECT_EQ(r.err, c.note ? kNote : "") << c.name;
    EXPECT_EQ(r.out.find("note"), std::string::npos) << c.name;
    EXPECT_NE(r.out.find("Program terminated successfully."), std::string::npos) << c.name;
  }
}

}  // namespace
