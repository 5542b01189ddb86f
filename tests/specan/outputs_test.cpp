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
  // The inputs share no sample: nu is the sum of each one's, nu(K) = 2K / (1 + 2 (1 - 1/K) rho^2) with
  // rho = 1/6 for the periodic hann at half a segment, not nu(46) of one series.
  auto nu = [](double k) { return 2.0 * k / (1.0 + 2.0 * (1.0 - 1.0 / k) / 36.0); };
  EXPECT_NEAR(std::stod(t.settings.at("nu")), nu(31) + nu(15), 1e-6 * nu(46));
  EXPECT_NEAR(t.rows[5][2], std::sqrt(2.0 / (nu(31) + nu(15))), 1e-6);  // the random error of a psd bin
  EXPECT_EQ(r.out.front(), '{');
  EXPECT_NE(r.out.find("\"segments_averaged\":46"), std::string::npos) << r.out;
}

}  // namespace

namespace {

/// Runs specan with `threads` (0: every processor, through SPECTRUM_THREADS when `fromEnvironment`) and returns the
/// table's bytes.
std::string tableAt(const TempDir& dir, const std::vector<std::string>& args, int threads, bool fromEnvironment) {
  std::vector<std::string> all = args;
  testsupport::RunControl control;
  if (fromEnvironment)
    control.environment.push_back({"SPECTRUM_THREADS", std::to_string(threads)});
  else if (threads > 0)
    all.insert(all.end(), {"--threads", std::to_string(threads)});
  all.insert(all.end(), {"-o", "out.csv"});
  const auto r = testsupport::runProgramControlled("specan", all, "", dir.path(), control);
  EXPECT_EQ(r.status, 0) << r.err;
  return readFile(dir.file("out.csv"));
}

TEST(SpecanOutputs, TheTableIsTheSameAtEveryThreadCount) {
  // Enough segments for many partial estimates: 700000 frames, 5468 segments of 256 points at 50%.
  const size_t n = 700000;
  const std::vector<double> u = specantest::lcgStream(5, n), v = specantest::lcgStream(6, n);
  std::vector<float> a(n), b(n);
  for (size_t k = 0; k < n; ++k) {
    a[k] = static_cast<float>(std::sin(0.3 * static_cast<double>(k)) + u[k]);
    b[k] = static_cast<float>(0.5 * a[k] + v[k]);
  }
  TempDir dir;
  specantest::writeNpy(dir.file("ab.npy"), specantest::frames({a, b}), 2);
  const std::vector<std::vector<std::string>> runs = {
      {"ab.npy", "--rate", "1000", "--segment", "256", "--confidence", "0.9"},
      {"ab.npy", "--rate", "1000", "--segment", "256", "--type", "cross", "--filter", "bandpass:20:300"},
      {"ab.npy", "--rate", "1000", "--segment", "1024", "--type", "cross", "--average", "median", "--overlap", "75"},
      {"ab.npy", "--rate", "1000", "--segment", "128", "--channels", "2", "--average", "max", "--tail", "pad"},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args[5] + " " + args.back());
    const std::string one = tableAt(dir, args, 1, false);
    for (int threads : {2, 4, 0}) EXPECT_EQ(tableAt(dir, args, threads, false), one) << threads << " threads";
    EXPECT_EQ(tableAt(dir, args, 3, true), one) << "SPECTRUM_THREADS=3";
  }
}

}  // namespace
