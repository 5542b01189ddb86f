// The noise source: generator draws for known seeds, the band-pass sections
// it is shaped with, the spread of the white noise and the count conversion.
#include "noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "filter.h"

namespace {

// Six-decimal values agree within half a unit of the last digit plus a float rounding.
constexpr double kSix = 7e-7;

TEST(NoiseGenerator, SeedMinusOneFillsTheTableAndBecomesOne) {
  noise::Generator g;
  int16_t seed = -1;
  const double expected[] = {0.390043, 0.171148, 0.642384, 0.868852, 0.170567};
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_NEAR(g.draw(seed), expected[k], kSix) << k;
    EXPECT_EQ(seed, 1);
  }
}

TEST(NoiseGenerator, FirstDrawFillsTheTableWhateverTheSign) {
  noise::Generator g;
  int16_t seed = 7;
  const double expected[] = {0.877537, 0.15625, 0.301888};
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(g.draw(seed), expected[k], kSix) << k;
  EXPECT_EQ(seed, 1);
}

TEST(NoiseGenerator, NegativeSeedLaterRestartsTheSequence) {
  noise::Generator g;
  int16_t seed = -1;
  std::vector<float> first;
  for (int k = 0; k < 300; ++k) first.push_back(g.draw(seed));
  seed = -1;
  for (int k = 0; k < 300; ++k) ASSERT_EQ(g.draw(seed), first[k]) << k;
  // A positive seed after the start does not restart it.
  noise::Generator h;
  int16_t s = -1;
  h.draw(s);
  s = 7;
  EXPECT_EQ(h.draw(s), first[1]);
}

TEST(NoiseGenerator, ValuesLieFromZeroToOne) {
  noise::Generator g;
  int16_t seed = -12345;
  for (int k = 0; k < 100000; ++k) {
    float u = g.draw(seed);
    ASSERT_GE(u, 0.0f);
    ASSERT_LE(u, 1.0f);
  }
}

TEST(NoiseShaping, BandPassSectionsOfTenToTwentyHertz) {
  struct Section {
    double a, b, c, d, e;
  };
  const std::vector<std::vector<Section>> expected = {
      {{0.000945, -3.895761, 5.707229, -3.726384, 0.914976}},
      {{0.000963, -3.93363, 5.820762, -3.840141, 0.95307},
       {0.000933, -3.871271, 5.633806, -3.652816, 0.89034}},
  };
  for (size_t n = 0; n < expected.size(); ++n) {
    filter::BandpassCascade cascade(10.0f, 20.0f, 0.001f, static_cast<int16_t>(n + 1));
    for (size_t k = 0; k <= n; ++k) {
      SCOPED_TRACE(testing::Message() << "N " << n + 1 << " section " << k + 1);
      const Section& s = expected[n][k];
      EXPECT_NEAR(cascade.A()[k], s.a, kSix);
      EXPECT_NEAR(cascade.B()[k], s.b, kSix);
      EXPECT_NEAR(cascade.C()[k], s.c, kSix);
      EXPECT_NEAR(cascade.D()[k], s.d, kSix);
      EXPECT_NEAR(cascade.E()[k], s.e, kSix);
    }
  }
}

TEST(NoiseShaping, WhiteNoiseSpreadAndVarianceAtTenKilohertz) {
  // dt 0.0001 s: values within +-0.5 sqrt(60000) = +-122.474, variance 1/(2 dt) = 5000.
  const float scale = noise::noiseScale(0.0001f);
  EXPECT_NEAR(scale / 2.0f, 122.474487, 1e-4);
  noise::Generator g;
  int16_t seed = -1;
  const int n = 200000;
  double sum = 0.0, sumSq = 0.0, lo = 1e9, hi = -1e9;
  for (int k = 0; k < n; ++k) {
    double v = noise::noiseValue(g.draw(seed), scale);
    sum += v;
    sumSq += v * v;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  double mean = sum / n;
  EXPECT_GE(lo, -122.4745);
  EXPECT_LE(hi, 122.4745);
  EXPECT_LT(lo, -122.3);
  EXPECT_GT(hi, 122.3);
  EXPECT_NEAR(mean, 0.0, 1.0);
  EXPECT_NEAR(sumSq / n - mean * mean, 5000.0, 50.0);
}

TEST(NoiseShaping, AmplitudeCheckCounts) {
  struct Case {
    float dt;
    double peak;
    int32_t counts;
  };
  // m = 0.5 sqrt(6 / dt); counts = m / 0.0048828125, truncated.
  const Case cases[] = {
      {0.0001f, 122.474487, 25082},
      {0.00005f, 173.205081, 35472},
      {0.0000586f, 159.991, 32766},
      {0.001f, 38.729833, 7931},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(noise::peakNoise(c.dt), c.peak, 1e-3) << c.dt;
    EXPECT_EQ(noise::peakCounts(c.dt), c.counts) << c.dt;
  }
  EXPECT_EQ(noise::peakCounts(1e-30f), INT32_MAX);
}

TEST(NoiseShaping, CountsTruncateTowardZeroAndClamp) {
  struct Case {
    float value;
    int16_t counts;
  };
  const Case cases[] = {
      {1.0f, 204},         {-1.0f, -204},       {0.004f, 0},
      {-0.004f, 0},        {0.0048828125f, 1},  {159.99511719f, 32767},
      {200.0f, 32767},     {-160.0f, -32768},   {-1000.0f, -32768},
  };
  for (const Case& c : cases) EXPECT_EQ(noise::toCounts(c.value), c.counts) << c.value;
}

}  // namespace
