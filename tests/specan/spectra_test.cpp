// specan's tables against independent values: scipy's Welch estimates of
// signals both sides make from the same formulas (every window, overlaps,
// detrending, averaging and filters, .npy and WAV inputs), closed forms for
// the suite's data files, and the coherence of two channels that share only
// a hum.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "specan_support.h"

namespace {

using specantest::readTable;
using specantest::runSpecan;
using testsupport::TempDir;

constexpr double kPi = 3.14159265358979323846;

/// x, y and z of gen_specan_reference.py.
struct ReferenceSignals {
  std::vector<float> x, y, z;
};

ReferenceSignals referenceSignals() {
  const size_t n = 4096;
  const std::vector<double> u = specantest::lcgStream(1, n), v = specantest::lcgStream(2, n);
  ReferenceSignals s{std::vector<float>(n), std::vector<float>(n), std::vector<float>(n)};
  for (size_t k = 0; k < n; ++k) {
    const double t = static_cast<double>(k) / 1000.0;
    s.x[k] = static_cast<float>(std::sin(2 * kPi * 50 * t) + 0.5 * u[k]);
    s.z[k] = static_cast<float>(100.0 + 0.5 * u[k] + 0.2 * std::sin(2 * kPi * 0.3 * t));
  }
  for (size_t k = 0; k < n; ++k)
    s.y[k] = static_cast<float>(0.8 * static_cast<double>(k >= 3 ? s.x[k - 3] : 0.0f) + 0.3 * v[k]);
  return s;
}

/// The inputs of the reference cases: x.npy, z.npy and the float WAV xy.wav.
void writeReferenceInputs(const TempDir& dir) {
  const ReferenceSignals s = referenceSignals();
  specantest::writeNpy(dir.file("x.npy"), s.x, 1);
  specantest::writeNpy(dir.file("z.npy"), s.z, 1);
  specantest::writeFloatWav(dir.file("xy.wav"), 1000, specantest::frames({s.x, s.y}), 2);
}

/// One case of specan_reference.txt: the settings and scipy's columns.
struct ReferenceCase {
  std::string name, input, type, window, detrend, average, filter;
  int segment = 0, overlap = 0;
  std::vector<std::vector<double>> rows;

  std::vector<std::string> arguments() const {
    std::vector<std::string> args{input,
                                  "--type",
                                  type,
                                  "--segment",
                                  std::to_string(segment),
                                  "--window",
                                  window,
                                  "--overlap",
                                  std::to_string(overlap),
                                  "--detrend",
                                  detrend,
                                  "--average",
                                  average,
                                  "-o",
                                  name + ".csv"};
    if (input.find(".npy") != std::string::npos) args.insert(args.end(), {"--rate", "1000"});
    if (filter != "none") args.insert(args.end(), {"--filter", filter});
    return args;
  }
};

std::vector<ReferenceCase> referenceCases() {
  std::ifstream in(std::string(SUITE_TEST_DATA) + "/specan_reference.txt");
  std::vector<ReferenceCase> cases;
  std::string tag;
  size_t rows = 0;
  while (in >> tag) {
    ReferenceCase c;
    in >> c.name >> c.input >> c.type >> c.segment >> c.window >> c.overlap >> c.detrend >> c.average >> c.filter >>
        rows;
    const size_t cols = c.type == "psd" ? 2 : 6;
    c.rows.assign(rows, std::vector<double>(cols));
    for (auto& row : c.rows)
      for (double& value : row) in >> value;
    cases.push_back(c);
  }
  return cases;
}

/// The bins where every one of scipy's columns `cols` lies above 1e-6 of its largest value.
std::vector<bool> strongBins(const std::vector<std::vector<double>>& rows, const std::vector<size_t>& cols) {
  std::vector<bool> strong(rows.size(), true);
  for (size_t col : cols) {
    double top = 0;
    for (const auto& row : rows) top = std::max(top, row[col]);
    for (size_t b = 0; b < rows.size(); ++b) strong[b] = strong[b] && rows[b][col] > 1e-6 * top;
  }
  return strong;
}

/// Column `got` of the table against column `want` of scipy's rows to a relative 1e-4 in the strong bins.
void expectColumn(const specantest::Table& t, size_t got, const std::vector<std::vector<double>>& want, size_t col,
                  const std::vector<bool>& strong, const std::string& what) {
  ASSERT_LT(got, t.names.size()) << what;
  for (size_t b = 0; b < want.size(); ++b) {
    if (!strong[b]) continue;
    EXPECT_NEAR(t.rows[b][got], want[b][col], 1e-4 * want[b][col]) << what << " at bin " << b;
  }
}

/// The phase in degrees against scipy's to 1e-4 radians in the strong bins.
void expectPhase(const specantest::Table& t, size_t got, const std::vector<std::vector<double>>& want,
                 const std::vector<bool>& strong) {
  ASSERT_LT(got, t.names.size());
  for (size_t b = 0; b < want.size(); ++b) {
    if (!strong[b]) continue;
    const double difference = std::remainder(t.rows[b][got] - want[b][2], 360.0);
    EXPECT_NEAR(difference, 0.0, 1e-4 * 180.0 / kPi) << "phase at bin " << b;
  }
}

TEST(SpecanSpectra, EveryWindowOverlapDetrendAverageAndFilterMatchesScipy) {
  TempDir dir;
  writeReferenceInputs(dir);
  const std::vector<ReferenceCase> cases = referenceCases();
  ASSERT_FALSE(cases.empty());
  for (const ReferenceCase& c : cases) {
    if (c.input == "z.npy") continue;  // the offset's floor next to DC, below
    SCOPED_TRACE(c.name);
    const auto r = runSpecan(c.arguments(), dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const specantest::Table t = readTable(dir.file(c.name + ".csv"));
    ASSERT_EQ(t.rows.size(), c.rows.size());
    for (size_t b = 0; b < c.rows.size(); ++b) EXPECT_NEAR(t.rows[b][0], c.rows[b][0], 1e-9) << "frequency";
    if (c.type == "psd") {
      expectColumn(t, 1, c.rows, 1, strongBins(c.rows, {1}), "psd");
      continue;
    }
    // Coherence and phase where the cross spectrum and both autospectra are strong.
    const std::vector<bool> strong = strongBins(c.rows, {1, 4, 5});
    expectColumn(t, t.column("cross_magnitude_unit2_per_hz"), c.rows, 1, strongBins(c.rows, {1}), "magnitude");
    expectPhase(t, t.column("phase_deg"), c.rows, strong);
    expectColumn(t, t.column("coherence"), c.rows, 3, strong, "coherence");
    expectColumn(t, t.column("psd_x_unit2_per_hz"), c.rows, 4, strongBins(c.rows, {4}), "pxx");
    expectColumn(t, t.column("psd_y_unit2_per_hz"), c.rows, 5, strongBins(c.rows, {5}), "pyy");
  }
}

TEST(SpecanSpectra, MeanRemovalWithOverlapKeepsTheLowFrequencyFloor) {
  TempDir dir;
  writeReferenceInputs(dir);
  for (const ReferenceCase& c : referenceCases()) {
    if (c.input != "z.npy") continue;
    SCOPED_TRACE(c.name);
    const auto r = runSpecan(c.arguments(), dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const specantest::Table t = readTable(dir.file(c.name + ".csv"));
    // The floor next to DC, where a step between separately centred halves would show.
    for (size_t b = 1; b <= 8; ++b) EXPECT_NEAR(t.rows[b][1], c.rows[b][1], 0.01 * c.rows[b][1]) << "bin " << b;
  }
}

TEST(SpecanSpectra, PhaseIsChannelOneMinusChannelTwo) {
  TempDir dir;
  writeReferenceInputs(dir);
  const auto r = runSpecan({"xy.wav", "--segment", "256", "--type", "cross"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const specantest::Table t = readTable(dir.file("xy_cross.csv"));
  EXPECT_NE(t.settings.at("phase").find("channel 1 minus channel 2"), std::string::npos);
  // Channel 2 lags by 3 samples: the phase is +360 f 3 / 1000 degrees, followed past 180 by the adjusted phase.
  const size_t adjusted = t.column("adjusted_phase_deg");
  const size_t at = 100;  // 390.6 Hz, where the wrapped phase has gone round once
  EXPECT_NEAR(t.rows[at][adjusted], 360.0 * t.rows[at][0] * 3.0 / 1000.0, 10.0);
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
