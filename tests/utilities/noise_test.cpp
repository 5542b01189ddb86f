// The noise source: generator draws for known seeds, the band-pass sections
// it is shaped with and their filter step, the spread of the white noise and
// the count conversion.
#include "noisegen/noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "common/filter.h"

namespace {

// Six-decimal values agree within half a unit of the last digit plus a float rounding.
constexpr double kSix = 7e-7;

// The seed goes in by reference and draw() rewrites it: -1 starts the sequence and comes back as
// 1, and passing that 1 on continues it without a restart.
TEST(NoiseGenerator, SeedMinusOneFillsTheTableAndBecomesOne) {
  noise::Generator g;
  int16_t seed = -1;
  const double expected[] = {0.390043, 0.171148, 0.642384, 0.868852, 0.170567};
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_NEAR(g.draw(seed), expected[k], kSix) << k;
    EXPECT_EQ(seed, 1);
  }
}

// A fresh generator starts itself on its first draw even from a positive seed, and 7 gives a
// different sequence from -1.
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
  // Compared for exact equality, without kSix: a restart must rebuild the whole generator state,
  // so even the last bit has to repeat.
  for (int k = 0; k < 300; ++k) ASSERT_EQ(g.draw(seed), first[k]) << k;
  // A positive seed after the start does not restart it.
  noise::Generator h;
  int16_t s = -1;
  h.draw(s);
  s = 7;
  // The first draw of h matched first[0], so this one must be first[1], about 0.171148; had 7
  // restarted the sequence, it would be 0.877537 as in the test above.
  EXPECT_EQ(h.draw(s), first[1]);
}

// Both bounds are inclusive, so a caller must not rely on a draw staying below 1. The assertions
// stop at the first bad draw instead of reporting thousands.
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
  // Entry n holds the n + 1 sections of a design of that order. The section for N 1 does not recur
  // under N 2, because the coefficients of every section depend on N.
  const std::vector<std::vector<Section>> expected = {
      {{0.000945, -3.895761, 5.707229, -3.726384, 0.914976}},
      {{0.000963, -3.93363, 5.820762, -3.840141, 0.95307}, {0.000933, -3.871271, 5.633806, -3.652816, 0.89034}},
  };
  for (size_t n = 0; n < expected.size(); ++n) {
    const filter::Design d =
        filter::design(filter::Kind::bandpass, 0.0f, 10.0f, 20.0f, static_cast<int16_t>(n + 1), 0.001f);
    for (size_t k = 0; k <= n; ++k) {
      SCOPED_TRACE(testing::Message() << "N " << n + 1 << " section " << k + 1);
      const Section& s = expected[n][k];
      EXPECT_NEAR(d.A[k], s.a, kSix);
      EXPECT_NEAR(d.B[k], s.b, kSix);
      EXPECT_NEAR(d.C[k], s.c, kSix);
      EXPECT_NEAR(d.D[k], s.d, kSix);
      EXPECT_NEAR(d.E[k], s.e, kSix);
    }
  }
}

// The filter step as noisegen ran it before the cascade object: a 21 x 5
// history, row 0 the input, column 4 the current step, shifted after each step.
class ReferenceBandpassStep {
 public:
  // Takes the coefficients straight from BPDSGN, while the cascades get theirs from
  // filter::design, so a difference on either route shows up in the comparison.
  ReferenceBandpassStep(float flo, float fhi, float dt, int16_t ns) : ns_(ns) {
    filter::BPDSGN(flo, fhi, dt, ns, a_, b_, c_, d_, e_);
  }

  float step(float x) {
    h_[0][4] = x;
    // Sections run in ascending order because section k reads row k - 1, including the column 4
    // value written a moment ago. With ns_ = 2, row 1 is both the output of section 1 and the
    // input of section 2.
    for (int k = 1; k <= ns_; ++k) {
      const float* u = h_[k - 1];
      const float* y = h_[k];
      const int s = k - 1;
      // Evaluated in double and rounded to float only when stored; regrouping the terms or using
      // float could change the last bits and fail the memcmp. A constant input x cancels once the
      // history is full: x - 2x + x = 0.
      double v = static_cast<double>(a_[s]) * ((static_cast<double>(u[4]) - 2.0 * u[2]) + u[0]) -
                 static_cast<double>(b_[s]) * y[3] - static_cast<double>(c_[s]) * y[2] -
                 static_cast<double>(d_[s]) * y[1] - static_cast<double>(e_[s]) * y[0];
      h_[k][4] = static_cast<float>(v);
    }
    float out = h_[ns_][4];
    // Columns move left in ascending order, so each value is copied before it is overwritten. Row
    // 0 shifts too, since the first section needs the inputs of two and four steps ago.
    for (int r = 0; r <= ns_; ++r)
      for (int j = 0; j < 4; ++j) h_[r][j] = h_[r][j + 1];
    return out;
  }

 private:
  int16_t ns_;
  filter::CoefTable a_{}, b_{}, c_{}, d_{}, e_{};
  // One row for the input plus one per section, so ns_ may not exceed kMaxSections. Zeroed because
  // the filter starts from rest.
  float h_[filter::kMaxSections + 1][5] = {};
};

TEST(NoiseShaping, CascadeStepFollowsTheFormerFilterStepBitForBit) {
  // Two channels of noise as noisegen draws them, through both cascades.
  struct Band {
    float flo, fhi, dt;
  };
  const Band bands[] = {{10.0f, 20.0f, 0.001f}, {100.0f, 2000.0f, 0.0002f}, {1.0f, 3.0f, 0.002f}};
  for (const Band& b : bands)
    for (int16_t ns : {1, 2, 5, 20}) {
      SCOPED_TRACE(testing::Message() << b.flo << "-" << b.fhi << " Hz, N " << ns);
      // The second channel halves the upper edge and has its own cascade, so history shared
      // between channels would show as a mismatch.
      filter::Cascade cascade[2] = {
          filter::Cascade(filter::design(filter::Kind::bandpass, 0.0f, b.flo, b.fhi, ns, b.dt)),
          filter::Cascade(filter::design(filter::Kind::bandpass, 0.0f, b.flo, b.fhi * 0.5f, ns, b.dt))};
      ReferenceBandpassStep reference[2] = {ReferenceBandpassStep(b.flo, b.fhi, b.dt, ns),
                                            ReferenceBandpassStep(b.flo, b.fhi * 0.5f, b.dt, ns)};
      noise::Generator g;
      int16_t seed = -3;
      const float scale = noise::noiseScale(b.dt);
      for (int t = 0; t < 6000; ++t)
        for (int c = 0; c < 2; ++c) {
          // One generator feeds both channels in turn, so channel 0 gets draws 1, 3, 5 and channel
          // 1 draws 2, 4, 6. The value is drawn once and given to both filters, as a second draw
          // would feed them different inputs.
          const float v = noise::noiseValue(g.draw(seed), scale);
          const float want = reference[c].step(v);
          const float got = cascade[c].step(v);
          // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the same bits, not equal values
          ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "step " << t << " channel " << c;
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
  // The extremes must also come close to the limits: about 0.07 % of the range lies beyond -122.3,
  // some 140 of the 200000 draws.
  EXPECT_LT(lo, -122.3);
  EXPECT_GT(hi, 122.3);
  EXPECT_NEAR(mean, 0.0, 1.0);
  // A uniform spread of width w has variance w * w / 12, here 60000 / 12 = 5000; the tolerance is
  // 1 %.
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
  // For dt 0.0001, 122.474487 / 0.0048828125 = 25082.77, which truncates to 25082. The 35472 of
  // the second case shows that peakCounts does not clamp to 16 bits.
  for (const Case& c : cases) {
    EXPECT_NEAR(noise::peakNoise(c.dt), c.peak, 1e-3) << c.dt;
    EXPECT_EQ(noise::peakCounts(c.dt), c.counts) << c.dt;
  }
  // The peak is about 1.2e15 here, far beyond 32 bits once divided into counts, so the result
  // saturates.
  EXPECT_EQ(noise::peakCounts(1e-30f), INT32_MAX);
}

TEST(NoiseShaping, CountsTruncateTowardZeroAndClamp) {
  struct Case {
    float value;
    int16_t counts;
  };
  const Case cases[] = {
      {1.0f, 204},     {-1.0f, -204},     {0.004f, 0},        {-0.004f, 0}, {0.0048828125f, 1}, {159.99511719f, 32767},
      {200.0f, 32767}, {-160.0f, -32768}, {-1000.0f, -32768},
  };
  // 200 / 0.0048828125 = 40960 clamps to 32767, while -160 gives exactly -32768. The limit has to
  // act before the conversion, since casting an out-of-range float to int16_t is undefined.
  for (const Case& c : cases) EXPECT_EQ(noise::toCounts(c.value), c.counts) << c.value;
}

}  // namespace
