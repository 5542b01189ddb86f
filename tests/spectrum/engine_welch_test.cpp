// The continuous mode's spectral estimator: scipy's welch, csd and coherence
// on a recorded series, the windows' figures in closed form, the chi-square
// quantiles, the stated random errors against the scatter of simulated
// white noise, the phase convention and adjustment, merged partials.
#include "engine/chi_square.h"
#include "engine/detrend.h"
#include "engine/segmenter.h"
#include "engine/spectral_windows.h"
#include "engine/welch.h"

#include "continuous_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace spectrum::engine;
using namespace continuoustest;

const double kPi = std::acos(-1.0);

// ---------------------------------------------------------------------------
// The reference file (tests/data/gen_welch_reference.py).

struct ReferenceCase {
  std::string name, window, detrend, average, type;
  size_t length = 0;
  int percent = 0;
  uint64_t segments = 0;
  std::vector<std::vector<double>> columns;  // columns[c][k]
};

struct Quantile {
  double p, nu, value;
};

struct Reference {
  double fs = 0.0;
  std::vector<float> x, y;
  std::vector<ReferenceCase> cases;
  std::vector<Quantile> chi2, normal;
};

const Reference& reference() {
  static const Reference ref = [] {
    Reference r;
    std::ifstream in(std::string(SUITE_TEST_DATA) + "/welch_reference.txt");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream s(line);
      std::string tag;
      s >> tag;
      if (tag == "series") {
        size_t n = 0;
        s >> n >> r.fs;
        continuoustest::readSeries(in, n, r.x, r.y);
      } else if (tag == "case") {
        ReferenceCase c;
        s >> c.name >> c.window >> c.length >> c.percent >> c.detrend >> c.average >> c.type >> c.segments;
        r.cases.push_back(c);
      } else if (tag == "bin") {
        ReferenceCase& c = r.cases.back();
        size_t k = 0;
        double f = 0.0;
        std::string value;  // "nan" where scipy divides 0 by 0
        s >> k >> f;
        for (size_t col = 0; s >> value; ++col) {
          if (c.columns.size() <= col) c.columns.emplace_back();
          c.columns[col].push_back(std::stod(value));
        }
      } else if (tag == "chi2") {
        Quantile q{};
        s >> q.p >> q.nu >> q.value;
        r.chi2.push_back(q);
      } else if (tag == "norm") {
        Quantile q{};
        s >> q.p >> q.value;
        r.normal.push_back(q);
      }
    }
    return r;
  }();
  return ref;
}

Average averageNamed(const std::string& name) { return name == "median" ? Average::median : Average::mean; }

SpectralType typeNamed(const std::string& name) {
  if (name == "amplitude") return SpectralType::amplitude;
  if (name == "cross") return SpectralType::cross;
  return SpectralType::psd;
}

// The series cut by the segmenter, each segment detrended in a copy and written.
WelchResult estimate(const std::vector<std::vector<float>>& series, WelchSetup setup, int percent, Detrend detrend,
                     uint64_t* dropped = nullptr) {
  setup.step = segmentStep(setup.length, percent);
  WelchAccumulator acc(setup);
  std::vector<std::vector<float>> copy(setup.channels, std::vector<float>(setup.length));
  Segmenter segmenter({setup.length, setup.step, setup.channels, TailMode::drop}, [&](const Segment& s) {
    std::vector<const float*> views;
    for (size_t c = 0; c < setup.channels; ++c) {
      copy[c].assign(s.channel(c), s.channel(c) + s.length);
      detrendSegment(detrend, copy[c].data(), s.length);
      views.push_back(copy[c].data());
    }
    acc.write(views.data());
  });
  std::vector<const float*> channels;
  for (const std::vector<float>& x : series) channels.push_back(x.data());
  segmenter.writeChannels(channels.data(), series[0].size());
  const SegmenterTotals totals = segmenter.finish();
  if (dropped) *dropped = totals.dropped;
  return acc.result();
}

// The largest relative difference over the bins above 1e-6 of the column's
// largest value.
double relativeDifference(const std::vector<double>& got, const std::vector<double>& want) {
  double largest = 0.0, worst = 0.0;
  for (double v : want)
    if (std::isfinite(v)) largest = std::max(largest, std::fabs(v));
  for (size_t k = 0; k < want.size(); ++k)
    if (std::isfinite(want[k]) && std::fabs(want[k]) > 1e-6 * largest)
      worst = std::max(worst, std::fabs(got[k] - want[k]) / std::fabs(want[k]));
  return worst;
}

// The largest difference of two phases (radians, taken modulo 2 pi) over the
// bins where the magnitude is above 1e-6 of its largest.
double phaseDifference(const std::vector<double>& got, const std::vector<double>& want,
                       const std::vector<double>& magnitude) {
  double largest = 0.0, worst = 0.0;
  for (double v : magnitude) largest = std::max(largest, v);
  for (size_t k = 0; k < want.size(); ++k) {
    if (!(magnitude[k] > 1e-6 * largest)) continue;
    worst = std::max(worst, std::fabs(std::remainder(got[k] - want[k], 2.0 * kPi)));
  }
  return worst;
}

TEST(WelchEstimator, MatchesScipyWelchCsdAndCoherence) {
  const Reference& ref = reference();
  ASSERT_EQ(ref.x.size(), 640u);
  ASSERT_EQ(ref.cases.size(), 11u);
  std::map<std::string, double> worst;
  for (const ReferenceCase& c : ref.cases) {
    SCOPED_TRACE(c.name);
    WelchSetup setup;
    setup.length = c.length;
    setup.sampleRate = ref.fs;
    setup.window = *spectralWindowNamed(c.window);
    setup.type = typeNamed(c.type);
    setup.average = averageNamed(c.average);
    setup.channels = c.type == "psd1" || c.type == "amplitude" ? 1 : 2;
    std::vector<std::vector<float>> series{ref.x};
    if (setup.channels == 2) series.push_back(ref.y);
    const WelchResult r = estimate(series, setup, c.percent, detrendNamed(c.detrend));
    ASSERT_EQ(r.segments, c.segments);
    ASSERT_EQ(r.frequency.size(), c.length / 2 + 1);
    EXPECT_DOUBLE_EQ(r.frequency[1], ref.fs / static_cast<double>(c.length));
    const std::vector<double>* got[5] = {&r.spectrum[0], &r.spectrum[1], &r.magnitude, &r.phase, &r.coherence};
    const char* names[5] = {"spectrum 1", "spectrum 2", "|Gxy|", "phase", "coherence"};
    ASSERT_LE(c.columns.size(), 5u);
    for (size_t col = 0; col < c.columns.size(); ++col) {
      SCOPED_TRACE(names[col]);
      ASSERT_EQ(got[col]->size(), c.columns[col].size());
      const double d = col == 3 ? phaseDifference(*got[col], c.columns[col], c.columns[2])
                                : relativeDifference(*got[col], c.columns[col]);
      EXPECT_LT(d, 1e-4);
      const std::string quantity = c.type == "amplitude" ? "amplitude" : col == 3 ? "phase (rad)" : names[col];
      worst[quantity] = std::max(worst[quantity], d);
    }
  }
  for (const auto& [quantity, d] : worst)
    std::printf("largest difference against scipy, %s: %.3g\n", quantity.c_str(), d);
}

// ---------------------------------------------------------------------------
// The windows.

// |D(b)| of sum_{n=0}^{N-1} exp(-2 pi i n b / N) at a half-integer b: 2 / |1 - exp(-2 pi i b / N)|,
// the sign kept: D(b) = 2 / (1 - exp(-2 pi i b / N)).
std::complex<double> halfBinSum(double b, double n) {
  return 2.0 / (1.0 - std::exp(std::complex<double>(0.0, -2.0 * kPi * b / n)));
}

TEST(SpectralWindows, BandwidthAndScallopingInClosedForm) {
  const double n = 64.0;
  // rect: sum over n of exp(-i pi n / N) = D(1/2); hann = 0.5 - 0.25 e^{ix} - 0.25 e^{-ix}.
  const double rectLoss = -20.0 * std::log10(std::abs(halfBinSum(0.5, n)) / n);
  const std::complex<double> hannSum =
      0.5 * halfBinSum(0.5, n) - 0.25 * halfBinSum(-0.5, n) - 0.25 * halfBinSum(1.5, n);
  const double hannLoss = -20.0 * std::log10(std::abs(hannSum) / (0.5 * n));
  // A periodic cosine sum a0 - a1 cos x + ...: ENBW = (a0^2 + (a1^2 + a2^2 + ...) / 2) / a0^2.
  const double a[5] = {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368};
  const double flattopEnbw =
      (a[0] * a[0] + (a[1] * a[1] + a[2] * a[2] + a[3] * a[3] + a[4] * a[4]) / 2.0) / (a[0] * a[0]);
  struct Row {
    SpectralWindow window;
    double enbw, lossDb;
  };
  const Row rows[] = {
      {SpectralWindow::rect, 1.0, rectLoss},
      {SpectralWindow::hann, 1.5, hannLoss},
      {SpectralWindow::flattop, flattopEnbw, NAN},
  };
  for (const Row& row : rows) {
    const std::vector<float> w = spectralWindowWeights(row.window, 64);
    SCOPED_TRACE(spectralWindowRow(row.window).name);
    EXPECT_NEAR(equivalentNoiseBandwidth(w), row.enbw, 1e-6);
    if (!std::isnan(row.lossDb)) {
      EXPECT_NEAR(scallopingLossDb(w), row.lossDb, 1e-6);
    }
  }
  // The flat top is flat: its scalloping loss is below 0.01 dB.
  EXPECT_LT(std::fabs(scallopingLossDb(spectralWindowWeights(SpectralWindow::flattop, 64))), 0.01);
}

TEST(SpectralWindows, PeriodicHannAndFlattopSymmetricSuiteWindows) {
  // Periodic: w[N - n] = w[n]; symmetric: w[N - 1 - n] = w[n].
  for (const SpectralWindowRow& row : kSpectralWindowTable) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(spectralWindowNamed(row.name), row.id);
    const std::vector<float> w = spectralWindowWeights(row.id, 32);
    const bool periodic = row.symmetry == WindowSymmetry::periodic;
    for (size_t i = 1; i < 32; ++i) EXPECT_NEAR(w[32 - i], w[periodic ? i : i - 1], 1e-6);
  }
  // hann is 0.5 - 0.5 cos(2 pi n / N), the suite's hanning (1 - cos(2 pi n / (N - 1))) / 2.
  const std::vector<float> hann = spectralWindowWeights(SpectralWindow::hann, 32);
  const std::vector<float> hanning = spectralWindowWeights(SpectralWindow::hanning, 32);
  for (size_t i = 0; i < 32; ++i) {
    EXPECT_NEAR(hann[i], 0.5 - 0.5 * std::cos(2.0 * kPi * i / 32.0), 1e-6);
    EXPECT_NEAR(hanning[i], 0.5 - 0.5 * std::cos(2.0 * kPi * i / 31.0), 1e-6);
  }
  EXPECT_FALSE(spectralWindowNamed("hamming").has_value());
}

// ---------------------------------------------------------------------------
// Degrees of freedom, quantiles and bounds.

TEST(WelchErrors, DegreesOfFreedomInClosedForm) {
  const std::vector<float> rect = spectralWindowWeights(SpectralWindow::rect, 64);
  const std::vector<float> hann = spectralWindowWeights(SpectralWindow::hann, 64);
  EXPECT_DOUBLE_EQ(equivalentDegreesOfFreedom(rect, 64, 10), 20.0);
  EXPECT_NEAR(equivalentDegreesOfFreedom(hann, 64, 10), 20.0, 1e-12);
  // rho = 1/6 for the periodic hann at half a segment: nu = 2K / (1 + 2 (1 - 1/K) / 36).
  EXPECT_NEAR(equivalentDegreesOfFreedom(hann, 32, 10), 20.0 / (1.0 + 2.0 * 0.9 / 36.0), 1e-6);
  // A rect window at half overlap: rho = 1/2, nu = 2K / (1 + 2 (1 - 1/K) / 4).
  EXPECT_NEAR(equivalentDegreesOfFreedom(rect, 32, 10), 20.0 / (1.0 + 0.45), 1e-12);
  // The median's bias for 1, 2, 3 and 4 values: 1, 1, 1 - 1/2 + 1/3, the same.
  EXPECT_DOUBLE_EQ(medianBias(1), 1.0);
  EXPECT_DOUBLE_EQ(medianBias(2), 1.0);
  EXPECT_DOUBLE_EQ(medianBias(3), 1.0 - 0.5 + 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(medianBias(4), medianBias(3));
}

TEST(ChiSquare, QuantilesMatchScipy) {
  const Reference& ref = reference();
  ASSERT_EQ(ref.chi2.size(), 48u);
  for (const Quantile& q : ref.chi2) {
    SCOPED_TRACE(testing::Message() << "p " << q.p << " nu " << q.nu);
    EXPECT_NEAR(chiSquareQuantile(q.p, q.nu), q.value, 1e-10 * q.value);
    EXPECT_NEAR(regularizedLowerGamma(q.nu / 2.0, q.value / 2.0), q.p, 1e-12 + 1e-10 * q.p);
  }
  ASSERT_EQ(ref.normal.size(), 7u);
  for (const Quantile& q : ref.normal) EXPECT_NEAR(normalQuantile(q.p), q.value, 1e-10) << "p " << q.p;
  EXPECT_THROW(chiSquareQuantile(0.0, 3.0), std::invalid_argument);
  EXPECT_THROW(chiSquareQuantile(0.5, 0.0), std::invalid_argument);
}

// For unit white noise at fs = 1 every bin 0 < k < N/2 of the density
// expects 2: the scatter over those bins and over many independent series
// is the normalised random error the estimator states.
TEST(WelchErrors, StatedErrorIsTheScatterOfWhiteNoise) {
  const size_t length = 64, realisations = 300;
  for (SpectralWindow window : {SpectralWindow::hann, SpectralWindow::flattop}) {
    for (int percent : {0, 50, 75}) {
      SCOPED_TRACE(testing::Message() << spectralWindowRow(window).name << " " << percent << "%");
      WelchSetup setup;
      setup.length = length;
      setup.window = window;
      const size_t step = segmentStep(length, percent);
      const size_t samples = 31 * step + length;  // 32 segments
      double squares = 0.0, stated = 0.0;
      size_t count = 0;
      for (size_t s = 0; s < realisations; ++s) {
        const WelchResult r = estimate({whiteNoise(samples, 1000 * s + percent)}, setup, percent, Detrend::none);
        for (size_t k = 1; k < length / 2; ++k) {
          const double d = r.spectrum[0][k] / 2.0 - 1.0;
          squares += d * d;
          ++count;
        }
        stated = r.spectrumError[0][1];
      }
      const double measured = std::sqrt(squares / static_cast<double>(count));
      EXPECT_NEAR(measured / stated, 1.0, 0.10) << "measured " << measured << " stated " << stated;
    }
  }
}

TEST(WelchErrors, ConfidenceBoundsFromChiSquareAndNormalQuantiles) {
  // rect without overlap: nu = 2K exactly, K = 5 gives the reference's nu = 10.
  const Reference& ref = reference();
  double chiLow = 0.0, chiHigh = 0.0, z = 0.0;
  for (const Quantile& q : ref.chi2) {
    if (q.nu == 10.0 && q.p == 0.025) chiLow = q.value;
    if (q.nu == 10.0 && q.p == 0.975) chiHigh = q.value;
  }
  for (const Quantile& q : ref.normal)
    if (q.p == 0.975) z = q.value;
  ASSERT_GT(chiLow, 0.0);
  WelchSetup setup;
  setup.length = 32;
  setup.window = SpectralWindow::rect;
  setup.type = SpectralType::cross;
  setup.channels = 2;
  setup.confidence = 0.95;
  std::vector<float> y = whiteNoise(5 * 32, 7), x = whiteNoise(5 * 32, 8);
  for (size_t i = 0; i < x.size(); ++i) y[i] = y[i] + x[i];
  const WelchResult r = estimate({x, y}, setup, 0, Detrend::none);
  ASSERT_EQ(r.segments, 5u);
  EXPECT_DOUBLE_EQ(r.degreesOfFreedom, 10.0);
  for (size_t k = 1; k < 16; ++k) {
    SCOPED_TRACE(k);
    for (int c = 0; c < 2; ++c) {
      EXPECT_NEAR(r.spectrumBounds[c].lower[k], 10.0 * r.spectrum[c][k] / chiHigh, 1e-9 * r.spectrum[c][k]);
      EXPECT_NEAR(r.spectrumBounds[c].upper[k], 10.0 * r.spectrum[c][k] / chiLow, 1e-9 * r.spectrum[c][k]);
      EXPECT_NEAR(r.spectrumError[c][k], 1.0 / std::sqrt(5.0), 1e-12);
    }
    const double g2 = r.coherence[k], g = std::sqrt(g2);
    EXPECT_NEAR(r.magnitudeError[k], 1.0 / (g * std::sqrt(5.0)), 1e-9);
    EXPECT_NEAR(r.coherenceError[k], std::sqrt(2.0) * (1.0 - g2) / (g * std::sqrt(5.0)), 1e-9);
    EXPECT_NEAR(r.phaseError[k], std::sqrt(1.0 - g2) / (g * std::sqrt(10.0)), 1e-9);
    EXPECT_NEAR(r.phaseBounds.upper[k] - r.phase[k], z * r.phaseError[k], 1e-9);
    EXPECT_NEAR(r.magnitudeBounds.upper[k], r.magnitude[k] * (1.0 + z * r.magnitudeError[k]), 1e-9 * r.magnitude[k]);
    EXPECT_GE(r.coherenceBounds.lower[k], 0.0);
    EXPECT_LE(r.coherenceBounds.upper[k], 1.0);
  }
  // At DC and N/2 a real transform has one degree of freedom per segment.
  EXPECT_NEAR(r.spectrumError[0][0], 1.0 / std::sqrt(2.5), 1e-12);
  EXPECT_NEAR(r.spectrumError[0][16], 1.0 / std::sqrt(2.5), 1e-12);
}

// ---------------------------------------------------------------------------
// Phase, merging, the sample values.

TEST(WelchCross, PhaseIsChannelOneMinusChannelTwoFollowedAcrossTurns) {
  // y(n) = x(n - d): x leads, the phase 1 minus 2 is +2 pi f d / fs. A delay
  // of 12 samples turns it by 33.75 degrees a bin, past pi between bins 5
  // and 6, within the bins the first fit runs through: followed all the same.
  const size_t length = 128;
  for (size_t delay : {3, 12}) {
    SCOPED_TRACE(delay);
    const std::vector<float> noise = whiteNoise(40 * 64 + length + delay, 11);
    std::vector<float> x(noise.begin() + static_cast<std::ptrdiff_t>(delay), noise.end()),
        y(noise.begin(), noise.end() - static_cast<std::ptrdiff_t>(delay));
    WelchSetup setup;
    setup.length = length;
    setup.sampleRate = 10.0;
    setup.type = SpectralType::cross;
    setup.channels = 2;
    const WelchResult r = estimate({x, y}, setup, 50, Detrend::mean);
    ASSERT_TRUE(r.phaseAdjusted);
    EXPECT_FALSE(r.phaseStopBin.has_value());
    const double tolerance = delay == 3 ? 0.05 : 0.15;  // the longer delay shares less of each segment
    for (size_t k = 1; k <= length / 2; ++k) {
      const double expected = 2.0 * kPi * r.frequency[k] * static_cast<double>(delay) / setup.sampleRate;
      EXPECT_NEAR(std::remainder(r.phase[k] - expected, 2.0 * kPi), 0.0, tolerance) << k;
      EXPECT_NEAR(r.adjustedPhase[k], expected, tolerance) << k;
    }
  }
  // Two segments x = a + b, y = a + b and then a - b, a in bins 1 ... 19 and
  // b in 20 ... 31: the cross spectrum cancels in b's bins, whose coherence
  // is 0 and phase error infinite; the window of 7 bins about K first meets
  // bin 20 at K = 17.
  std::vector<float> a(64), b(64), sum(64), difference(64);
  for (size_t i = 0; i < 64; ++i) {
    for (size_t k = 1; k < 32; ++k)
      (k < 20 ? a : b)[i] += static_cast<float>(std::cos(2.0 * kPi * k * i / 64.0 + 0.7 * k));
    sum[i] = a[i] + b[i];
    difference[i] = a[i] - b[i];
  }
  WelchSetup setup;
  setup.length = 64;
  setup.step = 64;
  setup.sampleRate = 10.0;
  setup.type = SpectralType::cross;
  setup.channels = 2;
  setup.window = SpectralWindow::rect;
  WelchAccumulator acc(setup);
  const float* first[2] = {sum.data(), sum.data()};
  const float* second[2] = {sum.data(), difference.data()};
  acc.write(first);
  acc.write(second);
  const WelchResult cancelled = acc.result();
  ASSERT_TRUE(cancelled.phaseStopBin.has_value());
  EXPECT_EQ(*cancelled.phaseStopBin, 17u);
  EXPECT_NEAR(cancelled.coherence[10], 1.0, 1e-6);
  EXPECT_LT(cancelled.coherence[25], 1e-6);
}

TEST(WelchAccumulator, MergedPartialsGiveTheWholeEstimate) {
  const std::vector<float> x = whiteNoise(24 * 32, 21), y = whiteNoise(24 * 32, 22);
  for (Average average : {Average::mean, Average::median, Average::max}) {
    for (size_t channels : {1, 2}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(average) << " " << channels);
      WelchSetup setup;
      setup.length = 32;
      setup.step = 32;
      setup.channels = channels;
      setup.type = channels == 2 ? SpectralType::cross : SpectralType::psd;
      setup.average = average;
      WelchAccumulator whole(setup), first(setup), second(setup);
      for (size_t s = 0; s < 24; ++s) {
        const float* segment[2] = {x.data() + 32 * s, y.data() + 32 * s};
        whole.write(segment);
        (s < 10 ? first : second).write(segment);
      }
      first.merge(std::move(second));
      const WelchResult a = whole.result(), b = first.result();
      ASSERT_EQ(b.segments, 24u);
      EXPECT_DOUBLE_EQ(a.channel[0].rms, b.channel[0].rms);
      for (size_t k = 0; k <= 16; ++k) {
        // The median and the max-hold keep the values themselves: the same bits.
        if (average == Average::mean)
          EXPECT_NEAR(a.spectrum[0][k], b.spectrum[0][k], 1e-12 * a.spectrum[0][k]);
        else
          EXPECT_EQ(a.spectrum[0][k], b.spectrum[0][k]);
        if (channels == 2) {
          EXPECT_NEAR(a.magnitude[k], b.magnitude[k], 1e-12 * a.magnitude[k]);
        }
      }
    }
  }
}

// nu of K segments of the periodic hann at half a segment (rho = 1/6).
double hannHalfNu(double k) { return 2.0 * k / (1.0 + 2.0 * (1.0 - 1.0 / k) / 36.0); }

TEST(WelchAccumulator, SeparateSeriesAddTheirDegreesOfFreedom) {
  const std::vector<float> x = whiteNoise(16 * 64, 31);
  WelchSetup setup;
  setup.length = 64;
  setup.step = 32;
  // Series of 10 and 6 segments, written whole, or as partials of 4 whose
  // boundaries do not fall on the series' end.
  WelchAccumulator whole(setup);
  std::vector<WelchAccumulator> partials(4, WelchAccumulator(setup));
  for (size_t s = 0; s < 16; ++s) {
    const float* segment[1] = {x.data() + 64 * s};
    whole.write(segment);
    partials[s / 4].write(segment);
    if (s == 9) {
      whole.endSeries();
      partials[s / 4].endSeries();
    }
  }
  for (size_t p = 1; p < partials.size(); ++p) partials[0].merge(std::move(partials[p]));
  EXPECT_EQ(whole.seriesCounts(), (std::vector<uint64_t>{10, 6}));
  EXPECT_EQ(partials[0].seriesCounts(), (std::vector<uint64_t>{10, 6}));
  const double want = hannHalfNu(10) + hannHalfNu(6);
  EXPECT_NEAR(whole.result().degreesOfFreedom, want, 1e-6 * want);
  EXPECT_NEAR(partials[0].result().degreesOfFreedom, want, 1e-6 * want);
  // One series of all 16 overlaps at its joint and counts less.
  WelchAccumulator one(setup);
  for (size_t s = 0; s < 16; ++s) {
    const float* segment[1] = {x.data() + 64 * s};
    one.write(segment);
  }
  EXPECT_NEAR(one.result().degreesOfFreedom, hannHalfNu(16), 1e-6 * want);
  // Reset, the accumulator starts again as made: the same segments give the same bits.
  one.reset();
  for (size_t s = 0; s < 16; ++s) {
    const float* segment[1] = {x.data() + 64 * s};
    one.write(segment);
    if (s == 9) one.endSeries();
  }
  EXPECT_EQ(one.result().spectrum[0], whole.result().spectrum[0]);
  EXPECT_EQ(one.seriesCounts(), whole.seriesCounts());
}

TEST(WelchAccumulator, SampleValuesAndMaxHold) {
  // Two segments of 8: x = 1 ... 16, y = 2; a sine of amplitude 3 at bin 2 in the max-hold.
  std::vector<float> x(16), y(16, 2.0f), sine(16);
  for (size_t i = 0; i < 16; ++i) {
    x[i] = static_cast<float>(i + 1);
    sine[i] =
        static_cast<float>(3.0 * std::cos(2.0 * kPi * 2.0 * static_cast<double>(i % 8) / 8.0) * (i < 8 ? 1 : 0.5));
  }
  WelchSetup setup;
  setup.length = 8;
  setup.channels = 2;
  const WelchResult r = estimate({x, y}, setup, 0, Detrend::none);
  EXPECT_DOUBLE_EQ(r.channel[0].mean, 8.5);
  EXPECT_DOUBLE_EQ(r.channel[0].rms, std::sqrt(1496.0 / 16.0));  // sum of squares 1 ... 16
  EXPECT_DOUBLE_EQ(r.channel[1].rms, 2.0);
  EXPECT_DOUBLE_EQ(r.rxy0, 17.0);
  setup.channels = 1;
  setup.window = SpectralWindow::rect;
  setup.type = SpectralType::amplitude;
  setup.average = Average::max;
  const WelchResult held = estimate({sine}, setup, 0, Detrend::none);
  EXPECT_NEAR(held.spectrum[0][2], 3.0 / std::sqrt(2.0), 1e-6);  // the larger segment's RMS amplitude
  EXPECT_NEAR(held.spectrum[0][1], 0.0, 1e-6);
  EXPECT_TRUE(held.spectrumError[0].empty());
}

TEST(WelchAccumulator, RefusesSetUpsOutOfRange) {
  WelchSetup good;
  good.length = 16;
  good.step = 8;
  EXPECT_NO_THROW(WelchAccumulator{good});
  const auto with = [&](auto change) {
    WelchSetup s = good;
    change(s);
    return s;
  };
  EXPECT_THROW(WelchAccumulator{with([](WelchSetup& s) { s.length = 24; })}, std::invalid_argument);
  EXPECT_THROW(WelchAccumulator{with([](WelchSetup& s) { s.step = 0; })}, std::invalid_argument);
  EXPECT_THROW(WelchAccumulator{with([](WelchSetup& s) { s.type = SpectralType::cross; })}, std::invalid_argument);
  EXPECT_THROW(WelchAccumulator{with([](WelchSetup& s) { s.confidence = 1.0; })}, std::invalid_argument);
  WelchAccumulator empty(good);
  EXPECT_THROW(empty.result(), std::logic_error);
}

}  // namespace
