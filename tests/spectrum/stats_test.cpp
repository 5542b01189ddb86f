// Pairwise summation, record and file statistics, mean removal and the
// straight-line removal.
#include "engine/stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using spectrum::DETRND;
using spectrum::PSUM;

// The level form that PSUM takes for power-of-two counts must give the
// stack's float, bit for bit, on values of every kind: wide magnitudes,
// signed zeros (x + 0 turns -0 into +0), infinities and NaN.
TEST(PsumTest, LevelFormEqualsTheStackBitForBit) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-30, 30), kind(0, 19);
  auto bits = [](float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
  };
  for (int32_t n = 1; n <= 65536; n *= 2) {
    for (int fill = 0; fill < 4; ++fill) {
      SCOPED_TRACE("n = " + std::to_string(n) + ", fill " + std::to_string(fill));
      std::vector<float> a(static_cast<size_t>(n));
      for (float& v : a) {
        int k = kind(gen);
        if (fill == 1)
          v = k < 10 ? -0.0f : 0.0f;
        else if (fill == 2 && k == 0)
          v = INFINITY;
        else if (fill == 3 && k == 0)
          v = NAN;
        else
          v = std::ldexp(mantissa(gen), exponent(gen));
      }
      EXPECT_EQ(bits(PSUM(a.data(), n)), bits(spectrum::stackPSUM(a.data(), n)));
    }
    std::vector<float> negativeZeros(static_cast<size_t>(n), -0.0f);
    EXPECT_EQ(bits(PSUM(negativeZeros.data(), n)), bits(spectrum::stackPSUM(negativeZeros.data(), n)));
  }
}

TEST(PsumTest, SmallCounts) {
  const float a[3] = {1.0f, 2.0f, 3.0f};
  EXPECT_EQ(PSUM(a, 0), 0.0f);
  EXPECT_EQ(PSUM(a, 1), 1.0f);
  EXPECT_EQ(PSUM(a, 3), 6.0f);
}

// Values of wildly different magnitude make every grouping give its own
// float result, so the expected tree is the only one that matches them all.
TEST(PsumTest, EightElementsGroupAsABalancedTree) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> mant(-1.0f, 1.0f);
  std::uniform_real_distribution<float> expo(-12.0f, 12.0f);
  int differsFromRunningSum = 0;
  for (int trial = 0; trial < 200; ++trial) {
    float a[8];
    for (float& v : a) v = mant(gen) * std::exp2(expo(gen));
    const float tree = ((a[0] + a[1]) + (a[2] + a[3])) + ((a[4] + a[5]) + (a[6] + a[7]));
    float running = 0.0f;
    for (float v : a) running = running + v;
    differsFromRunningSum += (running != tree);
    ASSERT_EQ(PSUM(a, 8), tree) << "trial " << trial;
  }
  EXPECT_GT(differsFromRunningSum, 50);
}

// Counts that leave blocks of unequal size: 5 = (4) + 1, 7 = (4) + (2) + 1.
TEST(PsumTest, LeftoverBlocksJoinFromTheTop) {
  std::mt19937 gen(9);
  std::uniform_real_distribution<float> mant(-1.0f, 1.0f);
  std::uniform_real_distribution<float> expo(-12.0f, 12.0f);
  for (int trial = 0; trial < 200; ++trial) {
    float a[7];
    for (float& v : a) v = mant(gen) * std::exp2(expo(gen));
    const float four = (a[0] + a[1]) + (a[2] + a[3]);
    ASSERT_EQ(PSUM(a, 5), a[4] + four) << "trial " << trial;
    ASSERT_EQ(PSUM(a, 6), (a[4] + a[5]) + four) << "trial " << trial;
    ASSERT_EQ(PSUM(a, 7), a[6] + ((a[4] + a[5]) + four)) << "trial " << trial;
  }
}

TEST(PsumTest, LongSumsStayAccurate) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> dist(0.0f, 1.0f);
  for (int32_t n : {1000, 16384, 131069}) {
    std::vector<float> a(n);
    double exact = 0.0;
    float running = 0.0f;
    for (float& v : a) {
      v = dist(gen);
      exact += v;
      running = running + v;
    }
    const double rel = std::fabs(PSUM(a.data(), n) - exact) / exact;
    // About log2(n) roundings of 2^-24 each, far below the running sum's error.
    EXPECT_LT(rel, 18 * 6e-8) << "n " << n;
    if (n >= 16384) {
      EXPECT_GT(std::fabs(running - exact) / exact, 4 * rel) << "n " << n;
    }
  }
  // A tenth, 16384 times: the pairwise sum stays within a few units of the last place.
  std::vector<float> tenth(16384, 0.1f);
  EXPECT_NEAR(PSUM(tenth.data(), 16384), 16384 * static_cast<double>(0.1f), 16384 * 0.1 * 2.5e-7);
}

struct StatsCase {
  std::string name;
  std::vector<float> x;
  float ave, rms;
};

TEST(RecordStatsTest, EdgeCases) {
  const std::vector<StatsCase> cases = {
      {"all zeros", std::vector<float>(16, 0.0f), 0.0f, 0.0f},
      {"alternating", {1, -1, 1, -1, 1, -1, 1, -1}, 0.0f, 1.0f},
      {"ramp", {1, 2, 3, 4}, 2.5f, std::sqrt(1.25f)},
      {"constant", std::vector<float>(1024, 0.1f), 0.1f, 0.0f},
  };
  for (const StatsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto n = static_cast<int32_t>(c.x.size());
    std::vector<float> sq(n);
    spectrum::fillSquares(c.x.data(), sq.data(), n);
    const spectrum::RecordStats r = spectrum::recordStats(c.x.data(), sq.data(), n, static_cast<float>(n));
    EXPECT_FLOAT_EQ(r.ave, c.ave);
    EXPECT_NEAR(r.rms, c.rms, 1e-6f);
    EXPECT_FALSE(std::isnan(r.rms));
  }
}

// Rounding can leave s2/Nr - Ave^2 below zero for a constant record; Rms is 0 then.
TEST(RecordStatsTest, NegativeVarianceFromRoundingGivesZero) {
  const int32_t n = 7;
  const std::vector<float> x(n, 0.1f);
  std::vector<float> sq(n);
  spectrum::fillSquares(x.data(), sq.data(), n);
  const float nr = 7.0f;
  const spectrum::RecordStats r = spectrum::recordStats(x.data(), sq.data(), n, nr);
  ASSERT_LT(r.s2 / nr - r.ave * r.ave, 0.0f) << "fixture no longer rounds below zero";
  EXPECT_EQ(r.rms, 0.0f);
}

// The file values describe all samples about the file mean, not an average of
// the record values: records of 1s and 3s give Ave 2 and Rms 1.
TEST(FileStatsTest, AllSamplesAboutTheFileMean) {
  const int32_t n = 4;
  spectrum::FileSums sums;
  for (float v : {1.0f, 3.0f}) {
    const std::vector<float> x(n, v);
    std::vector<float> sq(n);
    spectrum::fillSquares(x.data(), sq.data(), n);
    const spectrum::RecordStats r = spectrum::recordStats(x.data(), sq.data(), n, 4.0f);
    EXPECT_EQ(r.rms, 0.0f);
    sums.add(r);
  }
  EXPECT_EQ(sums.s1, 16.0f);
  EXPECT_EQ(sums.s2, 40.0f);
  const spectrum::FileStats f = spectrum::fileStats(sums, 2, n);
  EXPECT_EQ(f.ave, 2.0f);
  EXPECT_EQ(f.rms, 1.0f);
}

TEST(FileStatsTest, NegativeVarianceGivesZeroAndLargeCountsStayExact) {
  // The constant record of the test above, as a whole file of one record.
  const std::vector<float> x(7, 0.1f);
  std::vector<float> sq(7);
  spectrum::fillSquares(x.data(), sq.data(), 7);
  spectrum::FileSums sums;
  sums.add(spectrum::recordStats(x.data(), sq.data(), 7, 7.0f));
  EXPECT_EQ(spectrum::fileStats(sums, 1, 7).rms, 0.0f);

  // 16384 records of 16384 values: T = 2^28 as a 32-bit product.
  spectrum::FileSums big;
  big.s1 = 268435456.0f * 0.5f;
  big.s2 = 268435456.0f * 0.5f;
  const spectrum::FileStats g = spectrum::fileStats(big, 16384, 16384);
  EXPECT_EQ(g.ave, 0.5f);
  EXPECT_EQ(g.rms, 0.5f);
}

TEST(MeanRemovalTest, SubtractsTheGivenMean) {
  std::vector<float> x = {1.5f, 2.5f, -0.5f};
  spectrum::removeMean(x.data(), 3, 0.5f);
  EXPECT_EQ(x, (std::vector<float>{1.0f, 2.0f, -1.0f}));
}

TEST(DetrendTest, LineLeavesZerosWhateverTheInterval) {
  for (float dt : {1e-6f, 1e-3f, 0.5f, 1.0f, 250.0f}) {
    for (int32_t n : {2, 3, 64, 1024, 16384}) {
      std::vector<float> x(n);
      for (int32_t i = 1; i <= n; ++i) x[i - 1] = 3.0f + 2.0f * static_cast<float>(i) * dt;
      DETRND(x.data(), n, dt);
      // The plain running sums carry a relative error of up to n roundings and
      // the cancellations of the fit a few dozen more, passed on in
      // proportion to the largest value.
      const double scale = 3.0 + 2.0 * n * dt;
      const double tol = (64.0 + 2.0 * n) * std::exp2(-24.0) * scale;
      for (int32_t i = 0; i < n; ++i) {
        ASSERT_NEAR(x[i], 0.0, tol) << "dt " << dt << " n " << n << " sample " << i + 1;
      }
    }
  }
}

// The fit over t = i * dt is the fit over i, so the residuals do not depend on
// dt; scaling by a power of two is exact in float, so they agree bit for bit.
TEST(DetrendTest, ResidualsDoNotDependOnTheInterval) {
  std::mt19937 gen(23);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  const int32_t n = 2048;
  std::vector<float> x(n);
  for (int32_t i = 0; i < n; ++i) x[i] = dist(gen) + 0.001f * static_cast<float>(i);
  std::vector<float> unit = x;
  DETRND(unit.data(), n, 1.0f);
  for (float dt : {std::exp2(-20.0f), 0.0625f, 256.0f}) {
    std::vector<float> r = x;
    DETRND(r.data(), n, dt);
    EXPECT_EQ(r, unit) << "dt " << dt;
  }
  std::vector<float> r = x;
  DETRND(r.data(), n, 1e-3f);
  for (int32_t i = 0; i < n; ++i) ASSERT_NEAR(r[i], unit[i], 1e-4f) << "sample " << i + 1;
}

// Against a least-squares fit in double: the residuals agree, and they have
// no mean and no slope left.
TEST(DetrendTest, MatchesLeastSquaresInDouble) {
  std::mt19937 gen(17);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  for (int32_t n : {5, 1000, 4096}) {
    const double dt = 0.01;
    std::vector<float> x(n);
    for (int32_t i = 0; i < n; ++i) x[i] = dist(gen) + 0.002f * static_cast<float>(i) - 0.3f;
    double st = 0, stt = 0, sy = 0, sty = 0;
    for (int32_t i = 1; i <= n; ++i) {
      const double t = i * dt;
      st += t;
      stt += t * t;
      sy += x[i - 1];
      sty += t * x[i - 1];
    }
    const double d = n * stt - st * st;
    const double a = (sy * stt - st * sty) / d, b = (n * sty - st * sy) / d;
    std::vector<float> r = x;
    DETRND(r.data(), n, static_cast<float>(dt));
    double mean = 0, slope = 0;
    for (int32_t i = 1; i <= n; ++i) {
      ASSERT_NEAR(r[i - 1], x[i - 1] - a - b * i * dt, 2e-4) << "n " << n << " sample " << i;
      mean += r[i - 1];
      slope += (i - (n + 1) / 2.0) * r[i - 1];
    }
    EXPECT_NEAR(mean / n, 0.0, 1e-5) << "n " << n;
    EXPECT_NEAR(slope / n, 0.0, 1e-5 * n) << "n " << n;
  }
}

float fromHex(const std::string& hex) {
  const auto b = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

// Reference residuals from tests/data/gen_stats_detrend.py, which emulates the
// float evaluation of the sums and closed forms step by step.
TEST(DetrendTest, MatchesReferenceBitForBit) {
  std::ifstream in(std::string(SUITE_TEST_DATA) + "/stats_detrend.txt");
  ASSERT_TRUE(in) << "stats_detrend.txt missing";
  struct Case {
    float dt;
    std::vector<float> x, r;
  };
  std::map<int32_t, Case> cases;
  int32_t n, i;
  std::string dt, x, r;
  while (in >> n >> dt >> i >> x >> r) {
    Case& c = cases[n];
    c.dt = fromHex(dt);
    c.x.push_back(fromHex(x));
    c.r.push_back(fromHex(r));
  }
  ASSERT_EQ(cases.size(), 3u);
  for (auto& [count, c] : cases) {
    ASSERT_EQ(static_cast<int32_t>(c.x.size()), count);
    DETRND(c.x.data(), count, c.dt);
    for (int32_t k = 0; k < count; ++k) EXPECT_EQ(c.x[k], c.r[k]) << "n " << count << " sample " << k + 1;
  }
}

TEST(DetrendTest, FewerThanTwoValues) {
  float one = 4.5f;
  DETRND(&one, 1, 0.1f);
  EXPECT_EQ(one, 0.0f);
  float untouched = 4.5f;
  DETRND(&untouched, 0, 0.1f);
  EXPECT_EQ(untouched, 4.5f);
}

}  // namespace
