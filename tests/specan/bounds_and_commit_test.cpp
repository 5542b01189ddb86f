// --confidence on a cross spectrum: the bounds of |Gxy|, phase and coherence
// against their closed forms from the table's own values; the outputs of a run
// put in place together, so that one that cannot be leaves every other as it
// was; --resolution's segment, and a segment longer than a recording refused
// from its header.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "specan_support.h"

namespace {

using specantest::runSpecan;
using testsupport::listDir;
using testsupport::readFile;
using testsupport::TempDir;

constexpr double kDegrees = 180.0 / 3.14159265358979323846;

/// Channel 1 noise with a tone, channel 2 its first difference halved plus other noise: the
/// coherence runs from near 0 at low frequencies to near 1 at high ones.
std::vector<float> pair(size_t n) {
  const std::vector<double> u = specantest::lcgStream(11, n), v = specantest::lcgStream(12, n);
  std::vector<float> a(n), b(n);
  for (size_t k = 0; k < n; ++k) {
    a[k] = static_cast<float>(u[k] + 0.3 * std::sin(0.7 * static_cast<double>(k)));
    b[k] = static_cast<float>(0.5 * (a[k] - (k ? a[k - 1] : 0.0f)) + 0.1 * v[k]);
  }
  return specantest::frames({a, b});
}

TEST(SpecanBounds, CrossBoundsAreTheNormalApproximationOfTheTablesOwnValues) {
  struct Case {
    double p;       ///< --confidence
    double z;       ///< the normal (1 + p) / 2 quantile (scipy.stats.norm.ppf)
    size_t frames;  ///< of the recording: segments of 256 points at a step of 128
  };
  const std::vector<Case> cases = {
      {0.9, 1.6448536269514722, 640},     // 4 segments: wide bounds, cut at 0 and 1
      {0.95, 1.959963984540054, 7808},    // 60 segments
      {0.99, 2.5758293035489004, 32896},  // 256 segments
  };
  size_t cutBelow = 0, cutAbove = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    TempDir dir;
    specantest::writeNpy(dir.file("ab.npy"), pair(c.frames), 2);
    char p[16];
    std::snprintf(p, sizeof p, "%g", c.p);
    const auto r = runSpecan({"ab.npy", "--rate", "1000", "--segment", "256", "--type", "cross", "--unit", "Pa",
                              "--confidence", p, "-o", "c.csv"},
                             dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const specantest::Table t = specantest::readTable(dir.file("c.csv"));
    EXPECT_EQ(t.names, (std::vector<std::string>{"frequency_hz",
                                                 "cross_magnitude_pa2_per_hz",
                                                 "phase_deg",
                                                 "adjusted_phase_deg",
                                                 "coherence",
                                                 "magnitude_random_error",
                                                 "phase_random_error_deg",
                                                 "coherence_random_error",
                                                 "cross_magnitude_lower_pa2_per_hz",
                                                 "cross_magnitude_upper_pa2_per_hz",
                                                 "phase_lower_deg",
                                                 "phase_upper_deg",
                                                 "coherence_lower",
                                                 "coherence_upper",
                                                 "psd_x_pa2_per_hz",
                                                 "psd_x_random_error",
                                                 "psd_x_lower_pa2_per_hz",
                                                 "psd_x_upper_pa2_per_hz",
                                                 "psd_y_pa2_per_hz",
                                                 "psd_y_random_error",
                                                 "psd_y_lower_pa2_per_hz",
                                                 "psd_y_upper_pa2_per_hz"}));
    const double nu = std::stod(t.settings.at("nu"));
    ASSERT_EQ(t.rows.size(), 129u);
    // Bins 1 ... N/2 - 1 have nu degrees of freedom, bin N/2 half of them; DC, freed of its mean, is left out.
    for (size_t b = 1; b < t.rows.size(); ++b) {
      SCOPED_TRACE(b);
      const std::vector<double>& row = t.rows[b];
      const double nd = (b + 1 < t.rows.size() ? nu : nu / 2.0) / 2.0;
      const double g = row[t.column("cross_magnitude_pa2_per_hz")], phase = row[t.column("phase_deg")];
      const double g2 = std::min(row[t.column("coherence")], 1.0), gamma = std::sqrt(g2);
      const double magnitudeError = 1.0 / (gamma * std::sqrt(nd));
      const double coherenceError = std::sqrt(2.0) * (1.0 - g2) / (gamma * std::sqrt(nd));
      const double phaseSd = std::sqrt(1.0 - g2) / (gamma * std::sqrt(2.0 * nd)) * kDegrees;
      const double gLow = std::max(0.0, g * (1.0 - c.z * magnitudeError)), gHigh = g * (1.0 + c.z * magnitudeError);
      const double cLow = std::max(0.0, g2 * (1.0 - c.z * coherenceError));
      const double cHigh = std::min(1.0, g2 * (1.0 + c.z * coherenceError));
      const double gTol = 1e-7 * gHigh, cTol = 1e-7 * (g2 + g2 * c.z * coherenceError) + 1e-12;
      EXPECT_NEAR(row[t.column("cross_magnitude_lower_pa2_per_hz")], gLow, gTol);
      EXPECT_NEAR(row[t.column("cross_magnitude_upper_pa2_per_hz")], gHigh, gTol);
      EXPECT_NEAR(row[t.column("phase_lower_deg")], phase - c.z * phaseSd, 1e-6 * (std::fabs(phase) + c.z * phaseSd));
      EXPECT_NEAR(row[t.column("phase_upper_deg")], phase + c.z * phaseSd, 1e-6 * (std::fabs(phase) + c.z * phaseSd));
      EXPECT_NEAR(row[t.column("coherence_lower")], cLow, cTol);
      EXPECT_NEAR(row[t.column("coherence_upper")], cHigh, cTol);
      cutBelow += row[t.column("coherence_lower")] == 0.0 && row[t.column("cross_magnitude_lower_pa2_per_hz")] == 0.0;
      cutAbove += row[t.column("coherence_upper")] == 1.0;
    }
  }
  EXPECT_GT(cutBelow, 0u);  // the cuts at 0 and at 1 are met
  EXPECT_GT(cutAbove, 0u);
}

/// The tables of two inputs, a.npy and sub/b.npy, with old ones beside them.
struct TwoTables {
  TempDir dir;
  TwoTables() {
    const std::vector<float> x(pair(2048));
    EXPECT_EQ(::mkdir(dir.file("sub").c_str(), 0777), 0);
    specantest::writeNpy(dir.file("a.npy"), x, 2);
    specantest::writeNpy(dir.file("sub/b.npy"), x, 2);
    testsupport::writeFile(dir.file("a_psd.csv"), "old a\n");
    testsupport::writeFile(dir.file("sub/b_psd.csv"), "old b\n");
  }
};

TEST(SpecanCommit, AnOutputThatCannotBePutInPlaceLeavesEveryOtherAsItWas) {
  struct Case {
    std::string what;
    std::vector<std::string> args;  ///< after the inputs
    std::string folderAt;           ///< a folder made in the place of this output; empty for none
    bool readOnlySub;               ///< sub/ read-only, for an unprivileged user
    std::string message;
  };
  const std::vector<Case> cases = {
      {"the second table's target is a folder",
       {},
       "sub/b_psd.csv",
       false,
       "sub/b_psd.csv: cannot be written: Is a directory"},
      {"the second table's folder is read-only", {}, "", true, "sub/b_psd.csv: cannot be written: Permission denied"},
      {"the picture's target is a folder",
       {"--average-inputs", "-o", "a_psd.csv", "--plot", "p.svg"},
       "p.svg",
       false,
       "p.svg: cannot be written: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoTables t;
    testsupport::RunControl control;
    control.environment.push_back({"SPECPLOT_GNUPLOT", "/bin/true"});
    if (!c.folderAt.empty()) {
      ::unlink(t.dir.file(c.folderAt).c_str());
      ASSERT_EQ(::mkdir(t.dir.file(c.folderAt).c_str(), 0777), 0);
    }
    if (c.readOnlySub) {
      // The other folder and table stay writable for the unprivileged user.
      ASSERT_EQ(::chmod(t.dir.path().c_str(), 0777), 0);
      ASSERT_EQ(::chmod(t.dir.file("a_psd.csv").c_str(), 0666), 0);
      ASSERT_EQ(::chmod(t.dir.file("sub").c_str(), 0555), 0);
      if (::geteuid() == 0) control.runAsUid = 65534;
    }
    const std::vector<std::string> before = listDir(t.dir.path()), beforeSub = listDir(t.dir.file("sub"));
    std::vector<std::string> args{"a.npy", "sub/b.npy", "--rate", "1000", "--segment", "256"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = testsupport::runProgramControlled("specan", args, "", t.dir.path(), control);
    ::chmod(t.dir.file("sub").c_str(), 0777);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "specan: " + c.message + "\n");
    EXPECT_EQ(readFile(t.dir.file("a_psd.csv")), "old a\n");
    if (c.folderAt != "sub/b_psd.csv") {
      EXPECT_EQ(readFile(t.dir.file("sub/b_psd.csv")), "old b\n");
    }
    EXPECT_EQ(listDir(t.dir.path()), before);
    EXPECT_EQ(listDir(t.dir.file("sub")), beforeSub);
  }
}

TEST(SpecanCommit, EveryTableOfARunIsReplaced) {
  TwoTables t;
  const auto r = runSpecan({"a.npy", "sub/b.npy", "--rate", "1000", "--segment", "256"}, t.dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* table : {"a_psd.csv", "sub/b_psd.csv"})
    EXPECT_EQ(specantest::readTable(t.dir.file(table)).settings.at("segments_averaged"), "15") << table;
  EXPECT_EQ(listDir(t.dir.file("sub")), (std::vector<std::string>{"b.npy", "b_psd.csv"}));
}

TEST(SpecanSegments, ResolutionTakesTheSmallestPowerOfTwoOfAFineEnoughSpacing) {
  struct Case {
    double rate;
    std::string resolution;
    size_t segment;  ///< by hand: rate / segment <= resolution < 2 rate / segment
  };
  const std::vector<Case> cases = {
      {1000, "1", 1024},                   // 1000 / 1024 = 0.977; 1000 / 512 = 1.95
      {1000, "1.953125", 512},             // exactly 1000 / 512
      {1000, "1.953124", 1024},            // a hair finer
      {1000, "62.5", 16},                  // exactly 1000 / 16
      {48000, "10", 8192},                 // 5.86; 11.7 at 4096
      {44100, "0.67291259765625", 65536},  // exactly 44100 / 65536
      {44100, "0.6729", 131072},
  };
  TempDir dir;
  const std::vector<double> u = specantest::lcgStream(3, 131072);
  specantest::writeNpy(dir.file("x.npy"), std::vector<float>(u.begin(), u.end()), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolution);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", c.rate);
    const auto r = runSpecan({"x.npy", "--rate", rate, "--resolution", c.resolution, "-o", "x.csv"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const specantest::Table t = specantest::readTable(dir.file("x.csv"));
    EXPECT_EQ(t.settings.at("segment_points"), std::to_string(c.segment));
    const double df = c.rate / static_cast<double>(c.segment), hz = std::stod(c.resolution);
    EXPECT_NEAR(std::stod(t.settings.at("delta_f_hz")), df, 1e-8 * df);  // written to nine digits
    EXPECT_LE(df, hz);
    EXPECT_GT(2.0 * df, hz);
  }
}

TEST(SpecanSegments, ASegmentLongerThanARecordingIsRefusedFromItsHeader) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      // The header declares 4 records of 256 frames; 100 are there, which reading would find short.
      {{"short.DAT", "--samples", "counts", "--segment", "2048"},
       "short.DAT: --segment 2048 is longer than the recording of 1024 samples"},
      // The first input breaks at its sample 3000: the second one's refusal comes before it is read.
      {{"broken.npy", "few.npy", "--rate", "1000", "--segment", "4096"},
       "few.npy: --segment 4096 is longer than the recording of 2048 samples"},
      {{"broken.npy", "few.npy", "--rate", "1000", "--resolution", "0.2"},
       "few.npy: --segment 8192 is longer than the recording of 2048 samples"},
  };
  TempDir dir;
  specantest::writeDat(dir.file("short.DAT"), 1, true, 256, 4, 1000, 0, std::vector<double>(100, 5.0));
  std::vector<float> broken(10000, 0.25f);
  broken[3000] = std::numeric_limits<float>::quiet_NaN();
  specantest::writeNpy(dir.file("broken.npy"), broken, 1);
  specantest::writeNpy(dir.file("few.npy"), std::vector<float>(2048, 0.5f), 1);
  const std::vector<std::string> before = listDir(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto r = runSpecan(c.args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("specan: " + c.message, 0), 0u) << r.err;
    EXPECT_EQ(listDir(dir.path()), before);
  }
}

}  // namespace
