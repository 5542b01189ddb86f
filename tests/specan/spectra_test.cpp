// specan's tables against independent values: scipy's Welch estimates of
// signals both sides make from the same formulas, closed forms for the
// suite's data files, and the coherence of two channels that share only a hum.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "specan_support.h"

namespace {

using specantest::readTable;
using specantest::runSpecan;
using testsupport::TempDir;

constexpr double kPi = 3.14159265358979323846;

/// x and y of gen_specan_reference.py.
std::vector<std::vector<float>> referenceSignals() {
  const size_t n = 4096;
  const std::vector<double> u = specantest::lcgStream(1, n), v = specantest::lcgStream(2, n);
  std::vector<float> x(n), y(n);
  for (size_t k = 0; k < n; ++k)
    x[k] = static_cast<float>(std::sin(2 * kPi * 50 * static_cast<double>(k) / 1000.0) + 0.5 * u[k]);
  for (size_t k = 0; k < n; ++k)
    y[k] = static_cast<float>(0.8 * static_cast<double>(k >= 3 ? x[k - 3] : 0.0f) + 0.3 * v[k]);
  return {x, y};
}

/// The block `name` of specan_reference.txt: rows of numbers.
std::vector<std::vector<double>> referenceBlock(const std::string& name) {
  std::ifstream in(std::string(SUITE_TEST_DATA) + "/specan_reference.txt");
  std::string word;
  size_t rows = 0;
  while (in >> word >> rows) {
    const size_t cols = word == "psd" ? 2 : 6;
    std::vector<std::vector<double>> block(rows, std::vector<double>(cols));
    for (auto& row : block)
      for (double& value : row) in >> value;
    if (word == name) return block;
  }
  return {};
}

void expectNear(double got, double want, double relative, const std::string& what) {
  EXPECT_NEAR(got, want, relative * std::fabs(want) + 1e-12) << what;
}

TEST(SpecanSpectra, PsdOfHann50PercentMeanMatchesScipy) {
  TempDir dir;
  specantest::writeNpy(dir.file("x.npy"), referenceSignals()[0], 1);
  const auto r = runSpecan({"x.npy", "--rate", "1000", "--segment", "256", "--unit", "Pa"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const specantest::Table t = readTable(dir.file("x_psd.csv"));
  ASSERT_EQ(t.names, (std::vector<std::string>{"frequency_hz", "psd_pa2_per_hz", "psd_random_error"}));
  const auto want = referenceBlock("psd");
  ASSERT_EQ(t.rows.size(), want.size());
  for (size_t b = 0; b < want.size(); ++b) {
    expectNear(t.rows[b][0], want[b][0], 1e-12, "frequency");
    expectNear(t.rows[b][1], want[b][1], 2e-4, "psd at bin " + std::to_string(b));
  }
  EXPECT_EQ(t.settings.at("segments_averaged"), "31");
  EXPECT_EQ(t.settings.at("samples_dropped"), "0");
  EXPECT_NEAR(std::stod(t.settings.at("enbw_bins")), 1.5, 1e-6);
}

TEST(SpecanSpectra, CrossMagnitudePhaseCoherenceMatchScipy) {
  TempDir dir;
  specantest::writeNpy(dir.file("xy.npy"), specantest::frames(referenceSignals()), 2);
  const auto r = runSpecan({"xy.npy", "--rate", "1000", "--segment", "256", "--type", "cross"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const specantest::Table t = readTable(dir.file("xy_cross.csv"));
  const auto want = referenceBlock("cross");
  ASSERT_EQ(t.rows.size(), want.size());
  const size_t magnitude = t.column("cross_magnitude_unit2_per_hz"), phase = t.column("phase_deg"),
               coherence = t.column("coherence"), pxx = t.column("psd_x_unit2_per_hz"),
               pyy = t.column("psd_y_unit2_per_hz");
  ASSERT_LT(pyy, t.names.size());
  for (size_t b = 0; b < want.size(); ++b) {
    const std::string bin = " at bin " + std::to_string(b);
    expectNear(t.rows[b][magnitude], want[b][1], 2e-4, "magnitude" + bin);
    EXPECT_NEAR(t.rows[b][phase], want[b][2], 0.02) << "phase" << bin;
    EXPECT_NEAR(t.rows[b][coherence], want[b][3], 2e-4) << "coherence" << bin;
    expectNear(t.rows[b][pxx], want[b][4], 2e-4, "pxx" + bin);
    expectNear(t.rows[b][pyy], want[b][5], 2e-4, "pyy" + bin);
  }
  // The delay of 3 samples: phase -360 f 3 / 1000 degrees, followed by the adjusted phase past ±180.
  const size_t adjusted = t.column("adjusted_phase_deg");
  const size_t at = 100;  // 390.6 Hz, where the wrapped phase has gone round once
  EXPECT_NEAR(t.rows[at][adjusted], -360.0 * t.rows[at][0] * 3.0 / 1000.0, 10.0);
}

TEST(SpecanSpectra, SharedHumGivesNoCoherenceAwayFromIt) {
  const double rate = 8000;
  const size_t n = 240000;
  const std::vector<double> u = specantest::lcgStream(7, n), v = specantest::lcgStream(11, n);
  std::vector<float> a(n), b(n);
  for (size_t k = 0; k < n; ++k) {
    const double t = static_cast<double>(k) / rate;
    const double hum = 20.0 * std::sin(2 * kPi * 120 * t) + 10.0 * std::sin(2 * kPi * 240 * t + 0.4);
    a[k] = static_cast<float>(hum + u[k]);
    b[k] = static_cast<float>(hum + v[k]);
  }
  TempDir dir;
  specantest::writeNpy(dir.file("hum.npy"), specantest::frames({a, b}), 2);
  const auto r = runSpecan({"hum.npy", "--rate", "8000", "--segment", "1024", "--overlap", "50", "--type", "cross",
                            "--filter", "bandpass:50:2000"},
                           dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const specantest::Table t = readTable(dir.file("hum_cross.csv"));
  const size_t coherence = t.column("coherence");
  double highest = 0;
  for (const auto& row : t.rows)
    if (row[0] >= 500 && row[0] <= 1500) highest = std::max(highest, row[coherence]);
  EXPECT_LT(highest, 0.05);
  for (const auto& row : t.rows) {
    if (row[0] == 125.0) {  // the bin of the 120 Hz hum (Δf 7.8125 Hz)
      EXPECT_GT(row[coherence], 0.9);
    }
  }
  EXPECT_NE(t.settings.at("filter").find("settles in about"), std::string::npos);
}

struct DatCase {
  bool counts;
  int16_t gain;
  double sample;  ///< ± this, alternating: a tone at half the rate
  double rms;     ///< its RMS in volts or values
};

TEST(SpecanSpectra, DataFilesOfCountsAndValues) {
  const std::vector<DatCase> cases = {
      {true, 0, 100, 100 * 0.0048828125},
      {true, 3, 100, 100 * 0.0048828125 / 8},
      {false, 0, 2.5, 2.5},
  };
  for (const DatCase& c : cases) {
    SCOPED_TRACE(c.counts ? "counts, gain " + std::to_string(c.gain) : "values");
    std::vector<double> samples(8 * 256);
    for (size_t k = 0; k < samples.size(); ++k) samples[k] = k % 2 ? -c.sample : c.sample;
    TempDir dir;
    specantest::writeDat(dir.file("A001.DAT"), 1, c.counts, 256, 8, 125, c.gain, samples);
    const auto r = runSpecan({"A001.DAT", "--samples", c.counts ? "counts" : "values", "--segment", "256", "--window",
                              "rect", "--detrend", "none"},
                             dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const specantest::Table t = readTable(dir.file("A001_psd.csv"));
    EXPECT_EQ(t.settings.at("rate_hz"), "8000");
    const std::string unit = c.counts ? "v" : "unit";
    EXPECT_NEAR(std::stod(t.settings.at("rms_" + unit)), c.rms, 1e-6 * c.rms);
    // Every power at the last bin: rms² / Δf there, with Δf = 8000 / 256.
    EXPECT_NEAR(t.rows.back()[1], c.rms * c.rms / 31.25, 1e-5 * c.rms * c.rms / 31.25);
  }
}

}  // namespace
