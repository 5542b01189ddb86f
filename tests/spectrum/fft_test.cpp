// Transform identities, the exchange order, the sign of the exponent, a
// comparison with a direct sum in double, and the planned transform's
// agreement with the plain one bit for bit.
#include "fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using spectrum::FFT;

constexpr double kPi = 3.14159265358979323846;

struct Complex {
  std::vector<float> re, im;
  explicit Complex(int32_t n) : re(n, 0.0f), im(n, 0.0f) {}
};

// Direct DFT in double, the independent reference.
void direct_dft(const std::vector<float>& xr, const std::vector<float>& xi,
                std::vector<double>& yr, std::vector<double>& yi) {
  const size_t n = xr.size();
  yr.assign(n, 0.0);
  yi.assign(n, 0.0);
  for (size_t k = 0; k < n; ++k) {
    for (size_t j = 0; j < n; ++j) {
      const double a = -2.0 * kPi * static_cast<double>((j * k) % n) / static_cast<double>(n);
      yr[k] += xr[j] * std::cos(a) - xi[j] * std::sin(a);
      yi[k] += xr[j] * std::sin(a) + xi[j] * std::cos(a);
    }
  }
}

TEST(FftTest, ProgramPiIsArcsinOfOneDoubledInFloat) {
  EXPECT_EQ(spectrum::program_pi(), 3.14159274f);
}

TEST(FftTest, LengthOneIsLeftUnchanged) {
  float re = 2.5f, im = -1.25f;
  FFT(&re, &im, 0);
  EXPECT_EQ(re, 2.5f);
  EXPECT_EQ(im, -1.25f);
}

TEST(FftTest, LengthTwoIsSumAndDifference) {
  float re[2] = {3.0f, 1.0f};
  float im[2] = {-2.0f, 5.0f};
  FFT(re, im, 1);
  EXPECT_EQ(re[0], 4.0f);
  EXPECT_EQ(im[0], 3.0f);
  EXPECT_EQ(re[1], 2.0f);
  EXPECT_EQ(im[1], -7.0f);
}

TEST(FftTest, BitReversalOfEightExchangesOneFourAndThreeSix) {
  float re[8], im[8];
  for (int i = 0; i < 8; ++i) {
    re[i] = static_cast<float>(i);
    im[i] = static_cast<float>(10 + i);
  }
  spectrum::fft_bit_reverse(re, im, 8);
  const float expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(re[i], expected[i]) << "position " << i;
    EXPECT_EQ(im[i], expected[i] + 10.0f) << "position " << i;
  }
}

TEST(FftTest, BitReversalIsTheReversedIndexForEveryLength) {
  for (int32_t m = 0; m <= 14; ++m) {
    const int32_t n = 1 << m;
    std::vector<float> re(n), im(n);
    for (int32_t i = 0; i < n; ++i) re[i] = im[i] = static_cast<float>(i);
    spectrum::fft_bit_reverse(re.data(), im.data(), n);
    for (int32_t i = 0; i < n; ++i) {
      int32_t r = 0;
      for (int32_t b = 0; b < m; ++b) r |= ((i >> b) & 1) << (m - 1 - b);
      ASSERT_EQ(re[i], static_cast<float>(r)) << "m " << m << " position " << i;
      ASSERT_EQ(im[i], static_cast<float>(r)) << "m " << m << " position " << i;
    }
  }
}

TEST(FftTest, UnitImpulseGivesOneInEveryBin) {
  for (int32_t m : {1, 3, 10}) {
    Complex x(1 << m);
    x.re[0] = 1.0f;
    FFT(x.re.data(), x.im.data(), m);
    for (int32_t k = 0; k < (1 << m); ++k) {
      ASSERT_EQ(x.re[k], 1.0f) << "m " << m << " bin " << k;
      ASSERT_EQ(x.im[k], 0.0f) << "m " << m << " bin " << k;
    }
  }
}

TEST(FftTest, ConstantGoesIntoBinZero) {
  const int32_t m = 10, n = 1 << m;
  const float c = 0.75f;
  Complex x(n);
  std::fill(x.re.begin(), x.re.end(), c);
  FFT(x.re.data(), x.im.data(), m);
  EXPECT_EQ(x.re[0], n * c);
  EXPECT_EQ(x.im[0], 0.0f);
  for (int32_t k = 1; k < n; ++k) {
    ASSERT_NEAR(x.re[k], 0.0f, 1e-4f) << "bin " << k;
    ASSERT_NEAR(x.im[k], 0.0f, 1e-4f) << "bin " << k;
  }
}

// A cosine of k cycles puts N*A/2 into the real parts of bins k and N-k; a
// sine puts -N*A/2 into the imaginary part of bin k and +N*A/2 into bin N-k.
TEST(FftTest, CosineAndSineOfWholeCyclesFixTheSign) {
  const int32_t m = 8, n = 1 << m, k = 5;
  const float a = 2.0f;
  const float peak = n * a / 2.0f;
  for (bool sine : {false, true}) {
    Complex x(n);
    for (int32_t j = 0; j < n; ++j) {
      const double phase = 2.0 * kPi * k * j / n;
      x.re[j] = static_cast<float>(a * (sine ? std::sin(phase) : std::cos(phase)));
    }
    FFT(x.re.data(), x.im.data(), m);
    for (int32_t b = 0; b < n; ++b) {
      float er = 0.0f, ei = 0.0f;
      if (b == k || b == n - k) {
        if (sine) ei = (b == k) ? -peak : peak;
        else er = peak;
      }
      ASSERT_NEAR(x.re[b], er, 1e-3f) << (sine ? "sine" : "cosine") << " bin " << b;
      ASSERT_NEAR(x.im[b], ei, 1e-3f) << (sine ? "sine" : "cosine") << " bin " << b;
    }
  }
}

TEST(FftTest, MatchesDirectSumInDouble) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  for (int32_t m : {2, 3, 5, 9}) {
    const int32_t n = 1 << m;
    Complex x(n);
    for (int32_t j = 0; j < n; ++j) {
      x.re[j] = dist(gen);
      x.im[j] = dist(gen);
    }
    std::vector<double> yr, yi;
    direct_dft(x.re, x.im, yr, yi);
    FFT(x.re.data(), x.im.data(), m);
    // Float rounding grows with the stage count; scale with sqrt(N).
    const double tol = 4e-7 * m * std::sqrt(static_cast<double>(n)) * 2.0;
    for (int32_t k = 0; k < n; ++k) {
      ASSERT_NEAR(x.re[k], yr[k], tol) << "m " << m << " bin " << k;
      ASSERT_NEAR(x.im[k], yi[k], tol) << "m " << m << " bin " << k;
    }
  }
}

// Two real records packed as real and imaginary parts: bins k and N-k
// together give both spectra, F = (X(k) + conj X(N-k)) / 2 and
// G = (X(k) - conj X(N-k)) / 2i.
TEST(FftTest, TwoRealRecordsSeparateFromBinsKAndNMinusK) {
  const int32_t m = 6, n = 1 << m;
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> f(n), g(n), zero(n, 0.0f);
  for (int32_t j = 0; j < n; ++j) {
    f[j] = dist(gen);
    g[j] = dist(gen);
  }
  std::vector<double> fr, fi, gr, gi;
  direct_dft(f, zero, fr, fi);
  direct_dft(g, zero, gr, gi);
  std::vector<float> xr = f, xi = g;
  FFT(xr.data(), xi.data(), m);
  for (int32_t k = 0; k < n; ++k) {
    const int32_t nk = (n - k) % n;
    const double sep_fr = (xr[k] + xr[nk]) / 2.0, sep_fi = (xi[k] - xi[nk]) / 2.0;
    const double sep_gr = (xi[k] + xi[nk]) / 2.0, sep_gi = (xr[nk] - xr[k]) / 2.0;
    ASSERT_NEAR(sep_fr, fr[k], 1e-5) << "bin " << k;
    ASSERT_NEAR(sep_fi, fi[k], 1e-5) << "bin " << k;
    ASSERT_NEAR(sep_gr, gr[k], 1e-5) << "bin " << k;
    ASSERT_NEAR(sep_gi, gi[k], 1e-5) << "bin " << k;
  }
}

TEST(FftTest, PlanGivesBitIdenticalResults) {
  std::mt19937 gen(2024);
  std::uniform_real_distribution<float> small(-1.0f, 1.0f);
  std::uniform_real_distribution<float> wide(-30.0f, 30.0f);
  for (int32_t m = 0; m <= 14; ++m) {
    const int32_t n = 1 << m;
    const spectrum::FftPlan plan(m);
    ASSERT_EQ(plan.size(), n);
    for (int trial = 0; trial < 4; ++trial) {
      std::vector<float> ar(n), ai(n);
      for (int32_t j = 0; j < n; ++j) {
        // Mix magnitudes so that any change of operation order shows.
        ar[j] = small(gen) * std::exp2(wide(gen));
        ai[j] = trial == 0 ? 0.0f : small(gen) * std::exp2(wide(gen));
      }
      std::vector<float> br = ar, bi = ai;
      FFT(ar.data(), ai.data(), m);
      plan.transform(br.data(), bi.data());
      ASSERT_EQ(0, std::memcmp(ar.data(), br.data(), n * sizeof(float))) << "m " << m;
      ASSERT_EQ(0, std::memcmp(ai.data(), bi.data(), n * sizeof(float))) << "m " << m;
    }
  }
}

}  // namespace
