// The frequency-response estimator: scipy's spectra of a simulated
// two-degree-of-freedom system and its exact response, the bias of H1 and
// H2 under noise on either side, the suite's own band-pass filter against
// its design, the coverage of the error bands, the phase convention, and
// the same estimate however the series is cut or split.
#include "common/filter.h"
#include "engine/frf.h"
#include "engine/multi_cross.h"
#include "engine/segmenter.h"
#include "engine/welch.h"

#include "continuous_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace spectrum::engine;
using namespace continuoustest;
using Complex = std::complex<double>;

const double kPi = std::acos(-1.0);

// ---------------------------------------------------------------------------
// The reference file (tests/data/gen_frf_reference.py).

struct ReferenceBin {
  double frequency = 0.0;
  Complex exact[2];  // the system's response of each mass
  double gxx = 0.0, gyy[2] = {0.0, 0.0};
  Complex gxy[2];
};

struct Reference {
  double fs = 0.0, noise = 0.0;
  std::vector<double> resonances;
  std::vector<float> force, y[2];
  size_t length = 0, overlap = 0;
  uint64_t segments = 0;
  std::vector<ReferenceBin> bins;
  double chi2[2][2] = {};  // [nu 5, 10][p 0.025, 0.975]
  double z975 = 0.0;
};

const Reference& reference() {
  static const Reference ref = [] {
    Reference r;
    std::ifstream in(std::string(SUITE_TEST_DATA) + "/frf_reference.txt");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream s(line);
      std::string tag;
      s >> tag;
      if (tag == "system") {
        double unused = 0.0;
        s >> r.fs >> unused >> unused >> unused >> unused >> unused >> unused >> r.noise;
      } else if (tag == "resonance") {
        double f = 0.0;
        s >> f;
        r.resonances.push_back(f);
      } else if (tag == "series") {
        size_t n = 0;
        s >> n;
        for (size_t i = 0; i < n && std::getline(in, line); ++i) {
          std::istringstream v(line);
          float f = 0.0f, a = 0.0f, b = 0.0f;
          v >> f >> a >> b;
          r.force.push_back(f);
          r.y[0].push_back(a);
          r.y[1].push_back(b);
        }
      } else if (tag == "case") {
        s >> r.length >> r.overlap >> r.segments;
      } else if (tag == "bin") {
        ReferenceBin b;
        size_t k = 0;
        double m[2], p[2], re[2], im[2];
        s >> k >> b.frequency >> m[0] >> p[0] >> m[1] >> p[1] >> b.gxx;
        for (int j = 0; j < 2; ++j) s >> b.gyy[j] >> re[j] >> im[j];
        for (int j = 0; j < 2; ++j) {
          b.exact[j] = std::polar(m[j], p[j]);
          b.gxy[j] = {re[j], im[j]};
        }
        r.bins.push_back(b);
      } else if (tag == "chi2") {
        double p = 0.0, nu = 0.0, q = 0.0;
        s >> p >> nu >> q;
        r.chi2[nu == 5.0 ? 0 : 1][p < 0.5 ? 0 : 1] = q;
      } else if (tag == "norm") {
        double p = 0.0;
        s >> p >> r.z975;
      }
    }
    return r;
  }();
  return ref;
}

// ---------------------------------------------------------------------------
// Helpers.

// The channels (reference first) cut by the segmenter in blocks of `block`
// frames (0: all at once) and written to an accumulator of `setup`.
FrfResult estimate(const std::vector<std::vector<float>>& channels, FrfSetup setup, size_t block = 0) {
  setup.responses = channels.size() - 1;
  FrfAccumulator acc(setup);
  Segmenter segmenter({setup.length, setup.step, channels.size(), TailMode::drop},
                      [&](const Segment& s) { acc.write(s.samples); });
  const size_t n = channels[0].size(), size = block == 0 ? n : block;
  std::vector<const float*> at(channels.size());
  for (size_t start = 0; start < n; start += size) {
    for (size_t c = 0; c < channels.size(); ++c) at[c] = channels[c].data() + start;
    segmenter.writeChannels(at.data(), std::min(size, n - start));
  }
  segmenter.finish();
  return acc.result();
}

FrfSetup setupOf(size_t length, size_t step, double fs = 1.0, SpectralWindow window = SpectralWindow::hann) {
  FrfSetup s;
  s.length = length;
  s.step = step;
  s.sampleRate = fs;
  s.window = window;
  return s;
}

// y[n] = a y[n-1] + (1 - a) u[n] in double, and its response at f / fs.
std::vector<float> firstOrder(const std::vector<float>& u, double a) {
  std::vector<float> y(u.size());
  double state = 0.0;
  for (size_t i = 0; i < u.size(); ++i) {
    state = a * state + (1.0 - a) * static_cast<double>(u[i]);
    y[i] = static_cast<float>(state);
  }
  return y;
}

Complex firstOrderResponse(double a, double f) { return (1.0 - a) / (1.0 - a * std::polar(1.0, -2.0 * kPi * f)); }

std::vector<float> plus(const std::vector<float>& a, const std::vector<float>& b) {
  std::vector<float> s(a.size());
  for (size_t i = 0; i < a.size(); ++i) s[i] = a[i] + b[i];
  return s;
}

double wrapped(double phase) { return std::remainder(phase, 2.0 * kPi); }

// ---------------------------------------------------------------------------
// The two-degree-of-freedom system of the reference file.

FrfSetup referenceSetup(const Reference& ref) { return setupOf(ref.length, ref.length - ref.overlap, ref.fs); }

TEST(FrfReference, CrossSpectraOfEveryResponseMatchScipy) {
  // Three responses, the second twice: channels (force, y1) and (y2, y2)
  // share a transform, so a response in the real part and one in the
  // imaginary part of a transform without the reference are both checked.
  const Reference& ref = reference();
  ASSERT_EQ(ref.bins.size(), ref.length / 2 + 1);
  const FrfResult r = estimate({ref.force, ref.y[0], ref.y[1], ref.y[1]}, referenceSetup(ref));
  const MultiCrossSpectra& s = r.spectra;
  ASSERT_EQ(s.segments, ref.segments);
  ASSERT_EQ(s.responses.size(), 3u);
  double worstAuto = 0.0, worstCross = 0.0;
  for (size_t k = 0; k < ref.bins.size(); ++k) {
    const ReferenceBin& b = ref.bins[k];
    EXPECT_DOUBLE_EQ(s.frequency[k], b.frequency);
    worstAuto = std::max(worstAuto, std::fabs(s.reference[k] / b.gxx - 1.0));
    for (size_t j = 0; j < 3; ++j) {
      const size_t m = j == 0 ? 0 : 1;
      const ResponseSpectra& y = s.responses[j];
      worstAuto = std::max(worstAuto, std::fabs(y.autoSpectrum[k] / b.gyy[m] - 1.0));
      // Gxy sums terms of the size of sqrt(Gxx Gyy), which sets its rounding.
      const double scale = std::sqrt(b.gxx * b.gyy[m]);
      worstCross = std::max(worstCross, std::abs(Complex(y.co[k], y.quad[k]) - b.gxy[m]) / scale);
      if (std::abs(b.gxy[m]) < 1e-9 * scale) continue;  // DC and N/2 hold only rounding
      const double gamma2 = std::norm(b.gxy[m]) / (b.gxx * b.gyy[m]);
      EXPECT_NEAR(y.coherence[k], gamma2, 1e-4 * gamma2) << k << " " << j;
    }
  }
  EXPECT_LT(worstAuto, 1e-5);
  EXPECT_LT(worstCross, 1e-4);
  std::printf("largest relative difference against scipy: densities %.3g, Gxy %.3g\n", worstAuto, worstCross);
}

TEST(FrfReference, TwoDegreeOfFreedomResponseAndResonancesWithinTheErrorBands) {
  // Noise on the responses only. Where the true coherence is 1/2 or more
  // (the stated errors are first-order ones, fair below about 0.15) every
  // bin lies within 3.5 stated errors of the exact response, and about 95%
  // within the 95% bounds.
  const Reference& ref = reference();
  FrfSetup setup = referenceSetup(ref);
  setup.confidence = 0.95;
  const FrfResult r = estimate({ref.force, ref.y[0], ref.y[1]}, setup);
  const double gff = 2.0 / ref.fs, gnn = 2.0 * ref.noise * ref.noise / ref.fs;  // unit force, white noise
  double worstGain = 0.0, worstPhase = 0.0;
  for (size_t j = 0; j < 2; ++j) {
    SCOPED_TRACE(j);
    const ResponseFrf& h = r.responses[j];
    size_t checked = 0, inside = 0;
    for (size_t k = 1; k < ref.length / 2; ++k) {
      const Complex exact = ref.bins[k].exact[j];
      const double power = std::norm(exact) * gff;
      if (power / (power + gnn) < 0.5) continue;
      ++checked;
      const double gain = (h.h1[k] / std::abs(exact) - 1.0) / h.gainError[k];
      const double phase = wrapped(h.phase[k] - std::arg(exact)) / h.phaseError[k];
      EXPECT_LT(std::fabs(gain), 3.5) << k;
      EXPECT_LT(std::fabs(phase), 3.5) << k;
      worstGain = std::max(worstGain, std::fabs(gain));
      worstPhase = std::max(worstPhase, std::fabs(phase));
      if (h.h1Bounds.lower[k] <= std::abs(exact) && std::abs(exact) <= h.h1Bounds.upper[k]) ++inside;
    }
    EXPECT_GT(checked, 100u);
    EXPECT_GT(static_cast<double>(inside) / static_cast<double>(checked), 0.90);
    // Each resonance: the largest |H1| within 3 Hz of the natural frequency
    // found where the exact response is within its stated error of its peak
    // (the second mode, damped by 17%, has a flat top), and the peak's value
    // within the bands.
    for (double fr : ref.resonances) {
      size_t estimated = 0, exact = 0;
      for (size_t k = 1; k < ref.length / 2; ++k) {
        if (std::fabs(ref.bins[k].frequency - fr) > 3.0) continue;
        if (estimated == 0 || h.h1[k] > h.h1[estimated]) estimated = k;
        if (exact == 0 || std::abs(ref.bins[k].exact[j]) > std::abs(ref.bins[exact].exact[j])) exact = k;
      }
      const double top = std::abs(ref.bins[exact].exact[j]);
      EXPECT_GT(std::abs(ref.bins[estimated].exact[j]), top * (1.0 - 2.0 * h.gainError[estimated])) << fr << " Hz";
      EXPECT_LE(std::max(estimated, exact) - std::min(estimated, exact), 3u) << fr << " Hz";
      EXPECT_NEAR(h.h1[exact] / std::abs(ref.bins[exact].exact[j]), 1.0, 3.5 * h.gainError[exact]) << fr << " Hz";
    }
  }
  std::printf("largest deviation from the exact response in stated errors: |H1| %.2f, phase %.2f\n", worstGain,
              worstPhase);
}

// ---------------------------------------------------------------------------
// H1 and H2 under noise on either side, through y[n] = a y[n-1] + (1 - a) u[n].

TEST(FrfBias, NoiseOnTheOutputBiasesH2HighNoiseOnTheInputBiasesH1Low) {
  const double a = 0.6, fs = 1.0;
  const size_t length = 256, segments = 200, samples = (segments + 1) * length / 2;
  const std::vector<float> u = whiteNoise(samples, 31), y = firstOrder(u, a);
  struct Case {
    const char* name;
    double inputNoise, outputNoise;
  };
  for (const Case& c : {Case{"output noise", 0.0, 0.3}, Case{"input noise", 0.5, 0.0}}) {
    SCOPED_TRACE(c.name);
    const std::vector<float> x = c.inputNoise > 0 ? plus(u, whiteNoise(samples, 32, c.inputNoise)) : u;
    const std::vector<float> out = c.outputNoise > 0 ? plus(y, whiteNoise(samples, 33, c.outputNoise)) : y;
    const FrfResult r = estimate({x, out}, setupOf(length, length / 2, fs));
    const ResponseFrf& h = r.responses[0];
    double sumH1 = 0.0, sumH2 = 0.0;
    size_t count = 0;
    for (size_t k = 1; k < length / 2; ++k) {
      const double f = r.spectra.frequency[k], gain = std::abs(firstOrderResponse(a, f / fs));
      // The true coherence; the biased estimate expects |H| gamma^2 (H1) or |H| / gamma^2 (H2).
      const double signal = gain * gain, in = c.inputNoise * c.inputNoise, outNoise = c.outputNoise * c.outputNoise;
      const double gamma2 = signal / ((1.0 + in) * (signal + outNoise));
      const double unbiased = c.inputNoise > 0 ? h.h2[k] : h.h1[k];
      EXPECT_NEAR(unbiased / gain, 1.0, 4.0 * h.gainError[k]) << k;
      sumH1 += h.h1[k] / (c.inputNoise > 0 ? gain * gamma2 : gain);
      sumH2 += h.h2[k] / (c.outputNoise > 0 ? gain / gamma2 : gain);
      ++count;
    }
    // On average over the bins, both as the closed forms expect.
    EXPECT_NEAR(sumH1 / static_cast<double>(count), 1.0, 0.01);
    EXPECT_NEAR(sumH2 / static_cast<double>(count), 1.0, 0.02);
    // The biased estimate is far outside the unbiased one's bands: 20% or more.
    const double biased = c.inputNoise > 0 ? h.h1[length / 4] : h.h2[length / 4];
    const double gain = std::abs(firstOrderResponse(a, r.spectra.frequency[length / 4] / fs));
    EXPECT_GT(std::fabs(biased / gain - 1.0), 0.2);
    EXPECT_GT(std::fabs(biased / gain - 1.0), 5.0 * h.gainError[length / 4]);
  }
}

// ---------------------------------------------------------------------------
// The suite's own Butterworth band-pass as the system.

// The design's response at f / fs from its float coefficients, in double:
// prod_k A_k (1 - 2 z^-2 + z^-4) / (1 + B_k z^-1 + C_k z^-2 + D_k z^-3 + E_k z^-4).
Complex bandpassResponse(const filter::Design& d, double f) {
  const Complex z1 = std::polar(1.0, -2.0 * kPi * f), z2 = z1 * z1, z3 = z2 * z1, z4 = z2 * z2;
  Complex h = 1.0;
  for (int k = 0; k < d.sections; ++k) {
    const auto at = static_cast<size_t>(k);
    const Complex numerator = static_cast<double>(d.A[at]) * (1.0 - 2.0 * z2 + z4);
    const Complex denominator = 1.0 + static_cast<double>(d.B[at]) * z1 + static_cast<double>(d.C[at]) * z2 +
                                static_cast<double>(d.D[at]) * z3 + static_cast<double>(d.E[at]) * z4;
    h *= numerator / denominator;
  }
  return h;
}

TEST(FrfButterworth, BandpassWithinFiveHundredthsOfADecibelOfItsDesign) {
  // The filter's output measured over a noise floor of 1e-4 (-80 dB), so
  // that gamma^2 > 0.99 keeps the bins down to about -60 dB and leaves out
  // the deep stop band, where the float cascade itself departs from its
  // design by a percent near -100 dB. 1499 segments: at gamma^2 = 0.99 the
  // stated error is then 0.0026 (0.02 dB).
  const double fs = 1000.0;
  const filter::Design d = filter::design(filter::Kind::bandpass, 0.0f, 100.0f, 200.0f, 2, 0.001f);
  const size_t length = 1024, samples = 750 * length;
  const std::vector<float> x = whiteNoise(samples, 41);
  std::vector<float> y = x;
  filter::Cascade cascade(d);
  for (size_t i = 0; i < samples; i += 1000)  // the filter runs on across blocks
    cascade.process(y.data() + i, static_cast<int32_t>(std::min<size_t>(1000, samples - i)));
  const FrfResult r = estimate({x, plus(y, whiteNoise(samples, 42, 1e-4))}, setupOf(length, length / 2, fs));
  const ResponseFrf& h = r.responses[0];
  size_t checked = 0;
  double worst = 0.0;
  for (size_t k = 1; k < length / 2; ++k) {
    if (!(r.spectra.responses[0].coherence[k] > 0.99)) continue;
    ++checked;
    const Complex design = bandpassResponse(d, r.spectra.frequency[k] / fs);
    const double db = 20.0 * std::log10(h.h1[k] / std::abs(design));
    EXPECT_LT(std::fabs(db), 0.05) << r.spectra.frequency[k] << " Hz " << r.spectra.responses[0].coherence[k];
    EXPECT_NEAR(wrapped(h.phase[k] - std::arg(design)), 0.0, 0.01) << r.spectra.frequency[k] << " Hz";
    worst = std::max(worst, std::fabs(db));
  }
  EXPECT_GT(checked, 200u);  // the band-pass 100 ... 200 Hz alone holds about 100 bins
  std::printf("largest difference from the design: %.4f dB over %zu bins\n", worst, checked);
}

// ---------------------------------------------------------------------------
// The error bands.

TEST(FrfErrors, NinetyFivePercentBoundsHoldTheirCoverage) {
  // Many short independent estimates of one system with noise on the output;
  // true coherence 0.41 ... 0.92. At 95% the bounds of |H1| and of the phase
  // hold the exact response in 92% ... 98% of the bins.
  const double a = 0.6;
  const size_t length = 64, segments = 32, samples = (segments + 1) * length / 2, realisations = 80;
  FrfSetup setup = setupOf(length, length / 2);
  setup.confidence = 0.95;
  size_t count = 0, gainInside = 0, phaseInside = 0;
  for (size_t s = 0; s < realisations; ++s) {
    const std::vector<float> u = whiteNoise(samples, 100 + s);
    const FrfResult r = estimate({u, plus(firstOrder(u, a), whiteNoise(samples, 500 + s, 0.3))}, setup);
    const ResponseFrf& h = r.responses[0];
    for (size_t k = 1; k < length / 2; ++k) {
      const Complex exact = firstOrderResponse(a, r.spectra.frequency[k]);
      ++count;
      if (h.h1Bounds.lower[k] <= std::abs(exact) && std::abs(exact) <= h.h1Bounds.upper[k]) ++gainInside;
      const double offset = wrapped(std::arg(exact) - h.phase[k]);
      if (h.phase[k] + offset >= h.phaseBounds.lower[k] && h.phase[k] + offset <= h.phaseBounds.upper[k]) ++phaseInside;
    }
  }
  const double gain = static_cast<double>(gainInside) / static_cast<double>(count);
  const double phase = static_cast<double>(phaseInside) / static_cast<double>(count);
  EXPECT_GE(gain, 0.92);
  EXPECT_LE(gain, 0.98);
  EXPECT_GE(phase, 0.92);
  EXPECT_LE(phase, 0.98);
  std::printf("coverage of the 95%% bounds over %zu bins: |H1| %.3f, phase %.3f\n", count, gain, phase);
}

TEST(FrfErrors, BoundsFromChiSquareAndNormalQuantiles) {
  // rect without overlap: nu = 2K exactly, K = 5 gives nu = 10 (5 at DC and N/2).
  const Reference& ref = reference();
  FrfSetup setup = setupOf(32, 32, 1.0, SpectralWindow::rect);
  setup.confidence = 0.95;
  const std::vector<float> x = whiteNoise(5 * 32, 7);
  const FrfResult r = estimate({x, plus(firstOrder(x, 0.5), whiteNoise(5 * 32, 8, 0.3))}, setup);
  EXPECT_DOUBLE_EQ(r.degreesOfFreedom, 10.0);
  const ResponseFrf& h = r.responses[0];
  const double z = ref.z975;
  for (size_t k = 0; k <= 16; ++k) {
    SCOPED_TRACE(k);
    const bool end = k == 0 || k == 16;
    const double nu = end ? 5.0 : 10.0, nd = nu / 2.0;
    const double* chi = ref.chi2[end ? 0 : 1];
    const double g = r.spectra.reference[k], gamma2 = r.spectra.responses[0].coherence[k];
    EXPECT_NEAR(r.referenceBounds.lower[k], nu * g / chi[1], 1e-9 * g);
    EXPECT_NEAR(r.referenceBounds.upper[k], nu * g / chi[0], 1e-9 * g);
    EXPECT_NEAR(r.spectrumError[k], 1.0 / std::sqrt(nd), 1e-12);
    if (end) continue;
    const double eps = std::sqrt(1.0 - gamma2) / (std::sqrt(gamma2) * std::sqrt(2.0 * nd));
    EXPECT_NEAR(h.gainError[k], eps, 1e-12);
    EXPECT_NEAR(h.phaseError[k], eps, 1e-12);
    EXPECT_NEAR(h.h1Bounds.upper[k], h.h1[k] * (1.0 + z * eps), 1e-9 * h.h1[k]);
    EXPECT_NEAR(h.h2Bounds.lower[k], std::max(0.0, h.h2[k] * (1.0 - z * eps)), 1e-9 * h.h2[k]);
    EXPECT_NEAR(h.phaseBounds.lower[k], h.phase[k] - z * eps, 1e-9);
    EXPECT_NEAR(h.h1[k] / h.h2[k], gamma2, 1e-12);
  }
}

// ---------------------------------------------------------------------------
// The phase convention and its adjustment.

TEST(FrfPhase, ALaggingResponseHasANegativePhaseFollowedAcrossTurns) {
  // y1(n) = x(n - 3), y2(n) = -x(n - 5): H = exp(-2 pi i f d / fs), the second turned by pi.
  const size_t length = 128;
  const double fs = 10.0;
  const std::vector<float> noise = whiteNoise(40 * 64 + length + 5, 11);
  std::vector<float> x(noise.begin() + 5, noise.end()), y1(noise.begin() + 2, noise.end() - 3),
      y2(noise.begin(), noise.end() - 5);
  for (float& v : y2) v = -v;
  const FrfResult r = estimate({x, y1, y2}, setupOf(length, length / 2, fs));
  for (size_t j = 0; j < 2; ++j) {
    SCOPED_TRACE(j);
    const ResponseFrf& h = r.responses[j];
    const double delay = j == 0 ? 3.0 : 5.0, turn = j == 0 ? 0.0 : kPi;
    ASSERT_TRUE(h.phaseAdjusted);
    EXPECT_FALSE(h.phaseStopBin.has_value());
    for (size_t k = 1; k <= length / 2; ++k) {
      const double expected = -2.0 * kPi * r.spectra.frequency[k] * delay / fs + turn;
      // The delay moves a few samples across each segment's ends: a percent
      // of the segment's power is not shared, the error bands say how much.
      EXPECT_NEAR(wrapped(h.phase[k] - expected), 0.0, 4.0 * h.phaseError[k]) << k;
      EXPECT_EQ(h.crossPhase[k], -h.phase[k]) << k;
      EXPECT_NEAR(h.h1[k], 1.0, 4.0 * h.gainError[k]) << k;
      EXPECT_NEAR(h.h2[k], 1.0, 4.0 * h.gainError[k] + 0.05) << k;
      // Bins 1 ... 7, which turn by less than pi here, stay as measured;
      // from bin 8 on the phase runs on along the line, across the turns
      // where it wraps.
      if (k <= 7)
        EXPECT_NEAR(h.adjustedPhase[k], h.phase[k], 1e-6) << k;
      else
        EXPECT_NEAR(h.adjustedPhase[k] - h.adjustedPhase[k - 1], -2.0 * kPi * r.spectra.df * delay / fs,
                    4.0 * (h.phaseError[k] + h.phaseError[k - 1]))
            << k;
    }
  }
  // A delay of 12 samples turns the phase by 33.75 degrees a bin: it wraps
  // between bins 5 and 6, within the bins the first fit runs through, and is
  // followed from bin 1 on all the same, along -360 f d / fs.
  {
    const std::vector<float> late(noise.begin(), noise.end() - 12);
    const std::vector<float> early(noise.begin() + 12, noise.end());
    const FrfResult far = estimate({early, late}, setupOf(length, length / 2, fs));
    const ResponseFrf& h = far.responses[0];
    ASSERT_TRUE(h.phaseAdjusted);
    EXPECT_GT(h.phase[6], 0.0);  // wrapped: the raw phase turned past -pi
    for (size_t k = 1; k <= length / 2; ++k)
      EXPECT_NEAR(h.adjustedPhase[k], -2.0 * kPi * far.spectra.frequency[k] * 12.0 / fs, 4.0 * h.phaseError[k]) << k;
  }
  // Two segments x = a + b, y = a + b and then a - b, a in bins 1 ... 19 and
  // b in 20 ... 31: the cross spectrum cancels in b's bins, whose coherence
  // is 0 and phase error infinite; the window of 7 bins about K first meets
  // bin 20 at K = 17, where the adjustment stops.
  std::vector<float> a(64), b(64), sum(64), difference(64);
  for (size_t i = 0; i < 64; ++i) {
    for (size_t k = 1; k < 32; ++k)
      (k < 20 ? a : b)[i] += static_cast<float>(std::cos(2.0 * kPi * k * i / 64.0 + 0.7 * k));
    sum[i] = a[i] + b[i];
    difference[i] = a[i] - b[i];
  }
  FrfAccumulator acc(setupOf(64, 64, 1.0, SpectralWindow::rect));
  const float* first[2] = {sum.data(), sum.data()};
  const float* second[2] = {sum.data(), difference.data()};
  acc.write(first);
  acc.write(second);
  const FrfResult cancelled = acc.result();
  const ResponseFrf& h = cancelled.responses[0];
  ASSERT_TRUE(h.phaseStopBin.has_value());
  EXPECT_EQ(*h.phaseStopBin, 17u);
  EXPECT_NEAR(cancelled.spectra.responses[0].coherence[10], 1.0, 1e-6);
  EXPECT_LT(cancelled.spectra.responses[0].coherence[25], 1e-6);
}

// ---------------------------------------------------------------------------
// One estimate however the series arrives.

TEST(FrfAccumulator, SameBitsForAnyBlocksAndMergedPartialsAgree) {
  const size_t n = 40 * 32;
  const std::vector<float> x = whiteNoise(n, 51);
  const std::vector<std::vector<float>> channels = {x, firstOrder(x, 0.3), whiteNoise(n, 52),
                                                    plus(firstOrder(x, -0.5), whiteNoise(n, 53, 0.5))};
  const FrfSetup setup = setupOf(64, 48);
  const FrfResult whole = estimate(channels, setup);
  for (size_t block : {1, 37, 1000}) {
    SCOPED_TRACE(block);
    const FrfResult cut = estimate(channels, setup, block);
    for (size_t j = 0; j < 3; ++j) {
      EXPECT_EQ(cut.responses[j].h1, whole.responses[j].h1);
      EXPECT_EQ(cut.responses[j].h2, whole.responses[j].h2);
      EXPECT_EQ(cut.responses[j].adjustedPhase, whole.responses[j].adjustedPhase);
    }
  }
  // Partials of the same segments, merged in order.
  FrfSetup three = setup;
  three.responses = 3;
  FrfAccumulator first(three), second(three);
  size_t written = 0;
  Segmenter segmenter({64, 48, 4, TailMode::drop},
                      [&](const Segment& s) { (written++ < 11 ? first : second).write(s.samples); });
  std::vector<const float*> at;
  for (const std::vector<float>& c : channels) at.push_back(c.data());
  segmenter.writeChannels(at.data(), n);
  // The same merge in parts (each part of the sums on its own, in any
  // order of the parts) gives the same bits as the merge in one.
  for (size_t parts : {2, 3, 7, 200}) {
    SCOPED_TRACE(parts);
    FrfAccumulator inParts = first;
    for (size_t part = parts; part-- > 0;) inParts.mergePart(second, part, parts);
    FrfAccumulator inOne = first;
    inOne.merge(second);
    const FrfResult a = inParts.result(), b = inOne.result();
    ASSERT_EQ(a.spectra.segments, b.spectra.segments);
    EXPECT_EQ(a.spectra.responses[2].summary.rms, b.spectra.responses[2].summary.rms);
    EXPECT_EQ(a.spectra.reference, b.spectra.reference);
    for (size_t j = 0; j < 3; ++j) {
      EXPECT_EQ(a.spectra.responses[j].co, b.spectra.responses[j].co);
      EXPECT_EQ(a.spectra.responses[j].quad, b.spectra.responses[j].quad);
      EXPECT_EQ(a.spectra.responses[j].autoSpectrum, b.spectra.responses[j].autoSpectrum);
    }
  }
  EXPECT_THROW(first.mergePart(second, 3, 3), std::invalid_argument);
  first.merge(second);
  const FrfResult merged = first.result();
  ASSERT_EQ(merged.spectra.segments, whole.spectra.segments);
  EXPECT_DOUBLE_EQ(merged.spectra.responses[2].summary.rms, whole.spectra.responses[2].summary.rms);
  for (size_t k = 0; k <= 32; ++k)
    for (size_t j = 0; j < 3; ++j) {
      EXPECT_NEAR(merged.responses[j].h1[k], whole.responses[j].h1[k], 1e-12 * whole.responses[j].h1[k]);
      EXPECT_NEAR(merged.responses[j].phase[k], whole.responses[j].phase[k], 1e-12);
    }
}

TEST(FrfAccumulator, OneResponseIsTheTwoChannelCrossSpectrumConjugated) {
  // A pair of like scale against WelchAccumulator's cross spectrum: the
  // same densities, magnitude and errors to the float transform's rounding,
  // the cross phase the same and the phase of H its negative.
  const std::vector<float> x = whiteNoise(20 * 32, 61), y = plus(firstOrder(x, 0.4), whiteNoise(20 * 32, 62, 0.2));
  WelchSetup welch;
  welch.length = 32;
  welch.step = 32;
  welch.type = SpectralType::cross;
  welch.channels = 2;
  WelchAccumulator pair(welch);
  FrfAccumulator frf(setupOf(32, 32));
  for (size_t s = 0; s < 20; ++s) {
    const float* segment[2] = {x.data() + 32 * s, y.data() + 32 * s};
    pair.write(segment);
    frf.write(segment);
  }
  const WelchResult w = pair.result();
  const FrfResult r = frf.result();
  const ResponseSpectra& y0 = r.spectra.responses[0];
  for (size_t k = 0; k <= 16; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(r.spectra.reference[k], w.spectrum[0][k], 1e-6 * w.spectrum[0][k]);
    EXPECT_NEAR(y0.autoSpectrum[k], w.spectrum[1][k], 1e-6 * w.spectrum[1][k]);
    EXPECT_NEAR(y0.magnitude[k], w.magnitude[k], 1e-6 * w.magnitude[k]);
    EXPECT_NEAR(y0.coherence[k], w.coherence[k], 1e-6);
    EXPECT_NEAR(r.responses[0].phaseError[k], w.phaseError[k], 1e-6 * w.phaseError[k]);
    if (k == 0 || k == 16) continue;  // real bins: a phase of 0 or pi
    EXPECT_NEAR(r.responses[0].crossPhase[k], w.phase[k], 1e-6);
    EXPECT_NEAR(r.responses[0].phase[k], -w.phase[k], 1e-6);
  }
  EXPECT_DOUBLE_EQ(r.spectra.referenceSummary.rms, w.channel[0].rms);
}

TEST(FrfAccumulator, RefusesSetUpsOutOfRange) {
  const FrfSetup good = setupOf(16, 8);
  EXPECT_NO_THROW(FrfAccumulator{good});
  const auto with = [&](auto change) {
    FrfSetup s = good;
    change(s);
    return s;
  };
  EXPECT_THROW(FrfAccumulator{with([](FrfSetup& s) { s.responses = 0; })}, std::invalid_argument);
  EXPECT_THROW(FrfAccumulator{with([](FrfSetup& s) { s.responses = kMostResponses + 1; })}, std::invalid_argument);
  EXPECT_THROW(FrfAccumulator{with([](FrfSetup& s) { s.length = 24; })}, std::invalid_argument);
  EXPECT_THROW(FrfAccumulator{with([](FrfSetup& s) { s.step = 17; })}, std::invalid_argument);
  EXPECT_THROW(FrfAccumulator{with([](FrfSetup& s) { s.confidence = 1.0; })}, std::invalid_argument);
  const FrfAccumulator empty(good);
  EXPECT_THROW(empty.result(), std::logic_error);
  FrfAccumulator one(good);
  EXPECT_THROW(one.merge(FrfAccumulator(with([](FrfSetup& s) { s.responses = 2; }))), std::invalid_argument);
}

}  // namespace
