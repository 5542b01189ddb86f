// The peaks of a spectrum: the frequency of a Hann-windowed sine between
// bins, the band RMS of tones against A / sqrt 2, the bands and frequencies
// of a small spectrum by hand, what counts as a peak.
#include "engine/peaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace spectrum::engine;

const double kPi = std::acos(-1.0);

// The one-sided density of x under the periodic Hann window, by the
// transform's definition in double: c(k) |sum w x exp(-2 pi i n k / N)|^2 / (fs sum w^2).
std::vector<double> hannDensity(const std::vector<double>& x, double fs) {
  const size_t n = x.size();
  std::vector<double> w(n);
  double sumW2 = 0.0;
  for (size_t i = 0; i < n; ++i) {
    w[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(n));
    sumW2 += w[i] * w[i];
  }
  std::vector<double> g(n / 2 + 1);
  for (size_t k = 0; k <= n / 2; ++k) {
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < n; ++i) {
      const double a = 2.0 * kPi * double((i * k) % n) / double(n);
      re += w[i] * x[i] * std::cos(a);
      im -= w[i] * x[i] * std::sin(a);
    }
    const double c = k == 0 || k == n / 2 ? 1.0 : 2.0;
    g[k] = c * (re * re + im * im) / (fs * sumW2);
  }
  return g;
}

struct Tone {
  double amplitude, frequency, phase;
};

std::vector<double> tones(const std::vector<Tone>& list, size_t n, double fs) {
  std::vector<double> x(n, 0.0);
  for (size_t i = 0; i < n; ++i)
    for (const Tone& t : list) x[i] += t.amplitude * std::sin(2.0 * kPi * t.frequency * double(i) / fs + t.phase);
  return x;
}

TEST(Peaks, HannToneBetweenBinsReadsWithinTwoHundredthsOfABin) {
  const double fs = 1000.0;
  const size_t n = 512;
  const double df = fs / double(n);
  for (double offset : {0.0, 0.1, 0.25, 0.37, 0.5, 0.63, 0.8, 0.95}) {
    SCOPED_TRACE(offset);
    const double f = (60.0 + offset) * df;
    const std::vector<double> g = hannDensity(tones({{1.0, f, 0.7}}, n, fs), fs);
    const std::vector<Peak> p = strongestPeaks(g, df, 1);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_LE(std::fabs(p[0].frequency - f), 0.02 * df);
    EXPECT_EQ(p[0].level, g[p[0].bin]);
    // The magnitude, the square root of the density, gives the same frequency.
    std::vector<double> magnitude(g.size());
    for (size_t k = 0; k < g.size(); ++k) magnitude[k] = std::sqrt(g[k]);
    EXPECT_NEAR(strongestPeaks(magnitude, df, 1)[0].frequency, p[0].frequency, 1e-9 * df);
  }
}

TEST(Peaks, BandRmsOfTonesIsTheirAmplitudeOverRootTwo) {
  const double fs = 1000.0;
  const size_t n = 1024;
  const double df = fs / double(n);
  {
    SCOPED_TRACE("two tones");
    const std::vector<Tone> list = {{0.5, 287.8, 1.1}, {2.0, 101.3, 0.2}};
    const std::vector<Peak> p = strongestPeaks(hannDensity(tones(list, n, fs), fs), df, 2);
    ASSERT_EQ(p.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      const Tone& t = list[1 - i];  // the stronger first
      EXPECT_NEAR(p[i].frequency, t.frequency, 0.02 * df);
      // Without noise the two bands hold all of the mean square, each of its own tone.
      EXPECT_NEAR(p[i].rms, t.amplitude / std::sqrt(2.0), 1e-3 * t.amplitude / std::sqrt(2.0));
      EXPECT_LT(p[i].bandLow, p[i].bin);
      EXPECT_GT(p[i].bandHigh, p[i].bin);
    }
  }
  {
    SCOPED_TRACE("a tone over white noise");
    std::vector<double> x = tones({{1.0, 150.4, 0.0}}, n, fs);
    std::mt19937 generator(7);
    std::normal_distribution<double> noise(0.0, 0.02);
    for (double& v : x) v += noise(generator);
    const std::vector<Peak> p = strongestPeaks(hannDensity(x, fs), df, 3);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_NEAR(p[0].frequency, 150.4, 0.05 * df);
    EXPECT_NEAR(p[0].rms, 1.0 / std::sqrt(2.0), 0.02 / std::sqrt(2.0));
    // The noise's own peaks are far weaker than the tone.
    EXPECT_LT(p[1].level, 1e-3 * p[0].level);
  }
}

TEST(Peaks, BandsAndFrequenciesOfASmallSpectrumByHand) {
  // Peaks at 3 (5), 1 (3), 7 (2); the valleys: bin 2 between 1 and 3, bin 6
  // (the lowest of 4, 4, 1) between 3 and 7, each counted half on both sides.
  const std::vector<double> v = {1, 3, 2, 5, 4, 4, 1, 2, 0.5};
  const double df = 0.5;
  const std::vector<Peak> p = strongestPeaks(v, df, 10);
  ASSERT_EQ(p.size(), 3u);
  struct Want {
    size_t bin, low, high;
    double level, bandSum, vertex;  // vertex: the interpolated bin
  };
  // The vertices: 1 + ln 2 / (2 ln 4.5), 3 + ln 2 / (2 ln 3.125), 7 - 1/6.
  const Want want[] = {
      {3, 2, 6, 5.0, 1 + 5 + 4 + 4 + 0.5, 3.3041628599327297},
      {1, 0, 2, 3.0, 1 + 3 + 1, 1.2304227103091852},
      {7, 6, 8, 2.0, 0.5 + 2 + 0.5, 7.0 - 1.0 / 6.0},
  };
  double squares = 0.0;
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p[i].bin, want[i].bin);
    EXPECT_EQ(p[i].bandLow, want[i].low);
    EXPECT_EQ(p[i].bandHigh, want[i].high);
    EXPECT_EQ(p[i].level, want[i].level);
    EXPECT_NEAR(p[i].rms, std::sqrt(df * want[i].bandSum), 1e-12);
    EXPECT_NEAR(p[i].frequency, want[i].vertex * df, 1e-12);
    squares += p[i].rms * p[i].rms;
  }
  // The bands divide the spectrum: their mean squares add up to df sum v.
  EXPECT_NEAR(squares, df * 22.5, 1e-12);
  EXPECT_EQ(strongestPeaks(v, df, 2).size(), 2u);
  EXPECT_EQ(strongestPeaks(v, df, 2)[1].bin, 1u);
  EXPECT_TRUE(strongestPeaks(v, df, 0).empty());
}

TEST(Peaks, WhatCountsAsAPeak) {
  struct Case {
    const char* what;
    std::vector<double> values;
    std::vector<size_t> bins;  // strongest first
    std::vector<double> interpolated;
  };
  const Case cases[] = {
      {"a constant spectrum has none", {2, 2, 2, 2}, {}, {}},
      {"a level run: its first bin", {1, 4, 4, 1}, {1}, {1.5}},
      {"a shoulder is no peak", {1, 4, 4, 6, 2}, {3}, {3.0 + std::log(4.0 / 2.0) / (2.0 * std::log(4.0 * 2.0 / 36.0))}},
      {"the ends, not interpolated", {5, 1, 2, 1, 3}, {0, 4, 2}, {0.0, 4.0, 2.0}},
      {"a level run at the start", {4, 4, 1, 1}, {0}, {0.0}},
      {"a zero neighbour: the bin itself", {0, 3, 1}, {1}, {1.0}},
      {"a non-finite value is none", {1, NAN, 1, INFINITY, 1, 2, 1}, {5}, {5.0}},
      {"one bin", {3}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Peak> p = strongestPeaks(c.values, 1.0, 10);
    ASSERT_EQ(p.size(), c.bins.size());
    for (size_t i = 0; i < p.size(); ++i) {
      EXPECT_EQ(p[i].bin, c.bins[i]);
      EXPECT_NEAR(p[i].frequency, c.interpolated[i], 1e-12);
    }
  }
}

}  // namespace
