// Every refusal of specan: one line on standard error that names the option
// or the file, status 1, and the folder as it was.
#include <gtest/gtest.h>

#include <cmath>

#include "specan_support.h"

namespace {

using specantest::runSpecan;
using testsupport::listDir;
using testsupport::readFile;
using testsupport::TempDir;

// Runs specan with one bad command line per case and checks how it refuses. Each case gets a
// folder of its own, filled with the same four files; the test notes the folder's listing and the
// old table's text, runs the program there, then compares the status, both output streams, the
// listing and the table. A message is matched as a substring, so a case fixes only the words that
// name its cause.
struct RefusalCase {
  std::vector<std::string> args;
  std::string message;  ///< a part of the line after "specan: "
};

/// A folder with a two-channel .npy of 2048 frames, a one-channel one, a .DAT of counts, and an old table.
void fillFolder(const TempDir& dir) {
  // The length of 2048 is quoted in the message of the --segment 4096 case, so the two must change
  // together.
  std::vector<float> a(2048), b(2048);
  for (size_t n = 0; n < a.size(); ++n) {
    a[n] = static_cast<float>(std::sin(0.1 * static_cast<double>(n)));
    b[n] = static_cast<float>(std::cos(0.3 * static_cast<double>(n)));
  }
  specantest::writeNpy(dir.file("two.npy"), specantest::frames({a, b}), 2);
  specantest::writeNpy(dir.file("one.npy"), a, 1);
  // 256 points in 4 records take the 1024 values. The case that reads this file leaves out
  // --samples, and that omission is what specan refuses.
  specantest::writeDat(dir.file("A001.DAT"), 1, true, 256, 4, 1000, 0, std::vector<double>(1024, 5.0));
  // This is the name specan derives for the table of two.npy when no -o is given, so a run that
  // went as far as writing would replace this text.
  testsupport::writeFile(dir.file("two_psd.csv"), "old table\n");
}

TEST(SpecanRefusals, EachNamesItsCauseExitsOneAndChangesNothing) {
  // Some limits follow from the rate: at 1000 Hz half the rate is 500 Hz, which rules out
  // lowpass:600, and a resolution of 0.0001 Hz asks for about 1000 / 0.0001 = 10 million points,
  // far above 1048576.
  const std::vector<RefusalCase> cases = {
      {{"two.npy", "--rate", "1000", "--segment", "100"}, "--segment 100 must be a power of two from 16 to 1048576"},
      {{"two.npy", "--rate", "1000", "--segment", "8"}, "--segment 8 must be a power of two"},
      {{"two.npy", "--rate", "1000", "--segment", "4096"},
       "two.npy: --segment 4096 is longer than the recording of 2048"},
      {{"two.npy", "--rate", "1000", "--overlap", "100"}, "--overlap 100 must be from 0 to 95"},
      {{"two.npy", "--rate", "1000", "--overlap", "-5"}, "--overlap -5 must be from 0 to 95"},
      {{"two.npy", "--rate", "1000", "--channels", "3"}, "two.npy: --channels: there is no input channel 3"},
      {{"one.npy", "--rate", "1000", "--type", "cross"}, "one.npy: --type cross needs two channels"},
      {{"two.npy", "--rate", "1000", "--type", "cross", "--channels", "1"}, "--type cross needs two channels"},
      {{"two.npy", "--rate", "1000", "--type", "cross", "--average", "max"},
       "--type cross takes --average mean or median"},
      {{"two.npy", "--rate", "1000", "--confidence", "1.5"}, "--confidence 1.5 must lie between 0 and 1"},
      {{"two.npy", "--rate", "1000", "--confidence", "0.9", "--average", "median"},
       "--confidence needs --average mean"},
      {{"two.npy", "--rate", "1000", "--filter", "lowpass"}, "--filter 'lowpass' must be lowpass:FC"},
      {{"two.npy", "--rate", "1000", "--filter", "bandpass:300:100"}, "the low edge must lie below the high one"},
      {{"two.npy", "--rate", "1000", "--filter", "lowpass:600"}, "600 Hz is not below half the rate, 500 Hz"},
      {{"two.npy", "--rate", "1000", "--filter", "lowpass:100:30"},
       "the sections '30' must be a whole number from 1 to 20"},
      {{"two.npy", "--rate", "1000", "--filter", "highpass:0.01:20"}, "is unstable at 1000 Hz"},
      {{"two.npy", "--rate", "1000", "--resolution", "0.0001"}, "needs more than 1048576 points per segment"},
      {{"two.npy", "--rate", "1000", "--unit", "m/s"}, "--unit 'm/s' must be letters, digits and _ only"},
      {{"two.npy", "--rate", "1000", "--scale", "0"}, "--scale must be a finite number other than zero"},
      {{"two.npy", "--rate", "1000", "--window", "kaiser"}, "--window"},
      {{"two.npy", "one.npy", "--rate", "1000", "-o", "x.csv"}, "-o names one table, but each of the 2 inputs"},
      {{"two.npy", "one.npy", "--rate", "1000", "--average-inputs"},
       "--average-inputs needs the same rate and channels"},
      {{"two.npy"}, "two.npy: the rate is missing: give --rate HZ"},
      {{"missing.npy", "--rate", "1000"}, "missing.npy: cannot be opened"},
      {{"A001.DAT", "--segment", "256"},
       "A001.DAT: a data file does not say whether its records hold counts or values"},
      {{"two.npy", "--rate", "1000", "-o", "two.npy"}, "two.npy: is an input"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    fillFolder(dir);
    const std::vector<std::string> before = listDir(dir.path());
    const std::string oldTable = readFile(dir.file("two_psd.csv"));
    const testsupport::RunResult r = runSpecan(c.args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.err.rfind("specan: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The first newline must also be the last character, which means exactly one line. Empty text
    // would pass here, as both sides wrap to npos, but fails the prefix test.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(listDir(dir.path()), before);
    // The listing holds names, so an overwritten table shows only in its text.
    EXPECT_EQ(readFile(dir.file("two_psd.csv")), oldTable);
  }
}

}  // namespace
