// Transform identities, the exchange order, the sign of the exponent, a
// comparison with a direct sum in double, and the planned transform's
// agreement with the plain one bit for bit on every instruction-set path.
#include "engine/fft.h"
#include "engine/spectral_kernel.h"

#include <gtest/gtest.h>

#include "common/float_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using spectrum::FFT;

constexpr double kPi = 3.14159265358979323846;

struct Complex {
  std::vector<float> re, im;
  explicit Complex(int32_t n) : re(n, 0.0f), im(n, 0.0f) {}
};

// Direct DFT in double, the independent reference.
void directDft(const std::vector<float>& xr, const std::vector<float>& xi, std::vector<double>& yr,
               std::vector<double>& yi) {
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

TEST(FftTest, ProgramPiIsArcsinOfOneDoubledInFloat) { EXPECT_EQ(spectrum::programPi(), 3.14159274f); }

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
  spectrum::fftBitReverse(re, im, 8);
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
    spectrum::fftBitReverse(re.data(), im.data(), n);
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
        if (sine)
          ei = (b == k) ? -peak : peak;
        else
          er = peak;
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
    directDft(x.re, x.im, yr, yi);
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
// G = (X(k) - conj X(N-k)) / 2i, as separateBin forms them (twice F and G)
// for the passes; bin 0 holds F(0) and G(0) as they are.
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
  directDft(f, zero, fr, fi);
  directDft(g, zero, gr, gi);
  std::vector<float> xr = f, xi = g;
  FFT(xr.data(), xi.data(), m);
  EXPECT_NEAR(xr[0], fr[0], 1e-5);
  EXPECT_NEAR(xi[0], gr[0], 1e-5);
  for (int32_t k = 1; k <= n / 2; ++k) {
    const spectrum::BinPair b = spectrum::separateBin(xr.data(), xi.data(), n, k);
    ASSERT_NEAR(b.AR / 2.0, fr[k], 1e-5) << "bin " << k;
    ASSERT_NEAR(b.AI / 2.0, fi[k], 1e-5) << "bin " << k;
    ASSERT_NEAR(b.BR / 2.0, gr[k], 1e-5) << "bin " << k;
    ASSERT_NEAR(b.BI / 2.0, gi[k], 1e-5) << "bin " << k;
  }
}

// The planned transform against FFT bit for bit, on every path this processor
// can run: all lengths 2^0 ... 2^14 (and 2^15, 2^16, which the vector paths
// transform in place rather than through their stack work arrays), inputs that make any change of operation
// or of operand order show (mixed magnitudes; values that overflow into inf
// and NaN; subnormals; zeros of both signs), and arrays aligned to a cache
// line, to 16 bytes (as a std::vector<float> is) and to no vector at all.
struct InputKind {
  const char* name;
  float (*draw)(std::mt19937& gen);
  bool realOnly;  // imaginary parts all zero, as for one real record
};

float signedUnit(std::mt19937& gen) { return std::uniform_real_distribution<float>(-1.0f, 1.0f)(gen); }

float mixedMagnitude(std::mt19937& gen) {
  return signedUnit(gen) * std::exp2(std::uniform_real_distribution<float>(-30.0f, 30.0f)(gen));
}

const InputKind kInputKinds[] = {
    {"mixed magnitudes", mixedMagnitude, false},
    {"mixed magnitudes, real only", mixedMagnitude, true},
    {"huge", [](std::mt19937& gen) { return signedUnit(gen) * 1e30f; }, false},
    {"overflowing", [](std::mt19937& gen) { return signedUnit(gen) * 3e37f; }, false},
    {"subnormal", [](std::mt19937& gen) { return signedUnit(gen) * 1e-38f; }, false},
    {"signed zeros", [](std::mt19937& gen) { return (gen() & 1) ? 0.0f : -0.0f; }, false},
};

// Offsets in floats of the real and imaginary arrays from a cache line.
struct Layout {
  const char* name;
  int32_t reOffset, imOffset;
};
const Layout kLayouts[] = {{"cache-line aligned", 0, 0}, {"16-byte aligned", 4, 12}, {"unaligned", 1, 7}};

class FftPlanPathTest : public ::testing::TestWithParam<spectrum::FftPath> {};

const char* pathName(spectrum::FftPath path) {
  switch (path) {
    case spectrum::FftPath::scalar: return "scalar";
    case spectrum::FftPath::sse2: return "sse2";
    case spectrum::FftPath::avx2: return "avx2";
    case spectrum::FftPath::avx512: return "avx512";
  }
  return "?";
}

TEST_P(FftPlanPathTest, EqualsFftBitForBit) {
  const spectrum::FftPath path = GetParam();
  if (path > spectrum::FftPlan::bestPath()) {
    GTEST_SKIP() << pathName(path) << " is not available on this processor";
  }
  using AlignedFloats = std::vector<float, spectrum::CacheLineAllocator<float>>;
  std::mt19937 gen(2024);
  for (int32_t m = 0; m <= 16; ++m) {
    const int32_t n = 1 << m;
    const spectrum::FftPlan plan(m);
    ASSERT_EQ(plan.size(), n);
    for (const InputKind& kind : kInputKinds) {
      std::vector<float> xr(n), xi(n, 0.0f);
      for (int32_t j = 0; j < n; ++j) {
        xr[j] = kind.draw(gen);
        if (!kind.realOnly) xi[j] = kind.draw(gen);
      }
      std::vector<float> yr = xr, yi = xi;
      FFT(yr.data(), yi.data(), m);
      for (const Layout& layout : kLayouts) {
        AlignedFloats re(n + 16), im(n + 16);
        float* pr = re.data() + layout.reOffset;
        float* pi = im.data() + layout.imOffset;
        std::copy(xr.begin(), xr.end(), pr);
        std::copy(xi.begin(), xi.end(), pi);
        plan.transform(pr, pi, path);
        ASSERT_EQ(0, std::memcmp(yr.data(), pr, n * sizeof(float)))
            << "real parts, m " << m << ", " << kind.name << ", " << layout.name;
        ASSERT_EQ(0, std::memcmp(yi.data(), pi, n * sizeof(float)))
            << "imaginary parts, m " << m << ", " << kind.name << ", " << layout.name;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllPaths, FftPlanPathTest,
                         ::testing::Values(spectrum::FftPath::scalar, spectrum::FftPath::sse2, spectrum::FftPath::avx2,
                                           spectrum::FftPath::avx512),
                         [](const ::testing::TestParamInfo<spectrum::FftPath>& info) {
                           return std::string(pathName(info.param));
                         });

// One plan shared by several threads at once, each on its own arrays: the
// plan holds no working storage, so every thread gets FFT's bits.
TEST(FftPlanTest, OnePlanServesSeveralThreadsAtOnce) {
  const int32_t m = 12, n = 1 << m;
  const spectrum::FftPlan plan(m);
  constexpr int kThreads = 4;
  std::vector<float> xr[kThreads], xi[kThreads], yr[kThreads], yi[kThreads];
  std::mt19937 gen(5);
  for (int t = 0; t < kThreads; ++t) {
    xr[t].resize(n);
    xi[t].resize(n);
    for (int32_t j = 0; j < n; ++j) {
      xr[t][j] = mixedMagnitude(gen);
      xi[t][j] = mixedMagnitude(gen);
    }
    yr[t] = xr[t];
    yi[t] = xi[t];
    FFT(yr[t].data(), yi[t].data(), m);
  }
  bool same[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      bool all = true;
      for (int round = 0; round < 50; ++round) {
        std::vector<float> re = xr[t], im = xi[t];
        plan.transform(re.data(), im.data());
        // NOLINTBEGIN(bugprone-suspicious-memory-comparison): the same bits, not equal values
        all = all && std::memcmp(re.data(), yr[t].data(), n * sizeof(float)) == 0 &&
              std::memcmp(im.data(), yi[t].data(), n * sizeof(float)) == 0;
        // NOLINTEND(bugprone-suspicious-memory-comparison)
      }
      same[t] = all;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(same[t]) << "thread " << t;
}

}  // namespace
