// spectrum at several thread counts: the record passes run records side by
// side, and every console byte (time lines masked) and every listing must be
// the same as with one thread, for every kind of analysis.
#include "run_program.h"
#include "test_bytes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

std::string masked(const std::string& out) {
  static const std::regex clock("(time +: )[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{2}");
  return std::regex_replace(out, clock, "$1hh:mm:ss.cc");
}

/// Counts of a wandering sine with a deterministic ripple, `records` records of `points` values per channel.
std::string countFile(int channels, int points, int records) {
  std::string s = dataHeader(channels, 2 * channels * points, records, 1000);
  for (int r = 0; r < records; ++r)
    for (int i = 0; i < points; ++i)
      for (int c = 0; c < channels; ++c) {
        double t = r * points + i;
        s += le16(static_cast<int>(3000 * std::sin(0.07 * t + c) + 700 * std::sin(1.3 * t) + (i * 7919 + r) % 301));
      }
  return s;
}

/// Everything one run leaves behind: its console and its listings.
struct Outcome {
  int status;
  std::string console;
  std::vector<std::string> files;
  std::vector<std::string> contents;
};

Outcome runAt(const std::string& threads, const std::string& data, const std::string& answers) {
  TempDir dir;
  writeFile(dir.file("A001.DAT"), data);
  setenv("SPECTRUM_THREADS", threads.c_str(), 1);
  RunResult r = runProgram("spectrum", {"A001"}, answers, dir.path());
  unsetenv("SPECTRUM_THREADS");
  Outcome o{r.status, masked(r.out), listDir(dir.path()), {}};
  for (const std::string& name : o.files) o.contents.push_back(readFile(dir.file(name)));
  return o;
}

TEST(SpectrumThreads, EveryThreadCountGivesTheSameConsoleAndListings) {
  const std::string cores = std::to_string(std::max(2L, sysconf(_SC_NPROCESSORS_ONLN)));
  const std::string one = countFile(1, 1024, 37), two = countFile(2, 512, 23);
  struct Case {
    const char* name;
    const std::string& data;
    std::string answers;
  } cases[] = {
      {"power, mean removed, Hanning with overlap", one, "V\nN\nM\nN\n1\nP\nY\nH\nY\n"},
      {"amplitude, detrended, lowpass, Parzen", one, "V\nN\nD\nL\n100\n4\n1\nA\nY\nP\nN\n"},
      {"power, bandpass, odd record count, no taper", one, "V\nN\nM\nB\n50\n200\n3\n1\nP\nN\n"},
      {"cross with coherence, filters on both channels, Tukey with overlap", two,
       "V\nN\nM\nH\n20\n2\n2\nV\nN\nD\nS\n50\n200\n2\nC\nY\nY\nT\nY\n"},
      {"power of both channels, Welch", two, "V\nN\nN\nN\n2\nV\nN\nN\nN\nP\nY\nW\nN\n"},
      {"amplitude of both channels", two, "V\nN\nM\nN\n2\nV\nN\nM\nN\nA\nN\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome single = runAt("1", c.data, c.answers);
    ASSERT_EQ(single.status, 0) << crlfToLf(single.console);
    ASSERT_TRUE(contains(single.console, "Program terminated successfully."));
    for (const std::string& threads : {std::string("2"), std::string("3"), cores}) {
      SCOPED_TRACE("SPECTRUM_THREADS=" + threads);
      const Outcome many = runAt(threads, c.data, c.answers);
      EXPECT_EQ(many.status, 0);
      EXPECT_EQ(many.console, single.console);
      EXPECT_EQ(many.files, single.files);
      EXPECT_TRUE(many.contents == single.contents);
    }
  }
}

TEST(SpectrumThreads, AFailureMidwayLooksTheSameAtEveryThreadCount) {
  // Record 30 of 37 is cut short: every earlier record is handed on and
  // printed, then the message, whatever the number of threads. Records of
  // 256 points all travel in one batch; records of 8192 points in batches
  // of eight, so the cut falls inside the fourth batch, others in flight.
  for (const int32_t points : {256, 8192}) {
    SCOPED_TRACE("points " + std::to_string(points));
    std::string data = countFile(1, points, 37);
    data.resize(static_cast<size_t>(28 + 29 * 2 * points + 100));
    const Outcome single = runAt("1", data, "V\nN\nM\nL\n100\n4\n1\nP\nN\n");
    ASSERT_EQ(single.status, 1);
    ASSERT_TRUE(contains(single.console, "Data file ends inside record 0030."));
    ASSERT_TRUE(contains(single.console, "Record 0029"));
    for (const std::string& threads : {std::string("2"), std::string("5")}) {
      SCOPED_TRACE("SPECTRUM_THREADS=" + threads);
      const Outcome many = runAt(threads, data, "V\nN\nM\nL\n100\n4\n1\nP\nN\n");
      EXPECT_EQ(many.status, 1);
      EXPECT_EQ(many.console, single.console);
      EXPECT_TRUE(many.contents == single.contents);
    }
  }
}

}  // namespace
