// The straight-line fit, the random errors of the cross-spectral estimates and
// the phase adjustment on constructed phases.
#include "engine/phase.h"
#include "setup/run.h"

#include <gtest/gtest.h>

#include <cstring>

#include <random>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using spectrum::adjustPhase;
using spectrum::LINFIT;
using spectrum::randomErrors;

const float kPi = static_cast<float>(std::asin(1.0)) * 2.0f;
const float kTwoPi = kPi * 2.0f;

TEST(LinfitTest, RecoversAnExactLine) {
  // y = 2 + 3x at x = 1 ... 7: every sum and both quotients are exact.
  float x[7], y[7];
  for (int i = 0; i < 7; ++i) {
    x[i] = static_cast<float>(i + 1);
    y[i] = 2.0f + 3.0f * x[i];
  }
  float a = 0.0f, b = 0.0f;
  LINFIT(x, y, 7, a, b);
  EXPECT_EQ(a, 2.0f);
  EXPECT_EQ(b, 3.0f);
}

TEST(LinfitTest, LeastSquaresThroughScatteredPoints) {
  // (1,1), (2,2), (3,2): Sx 6, Sxx 14, Sy 5, Sxy 11, D 6; intercept 4/6, slope 3/6.
  const float x[3] = {1.0f, 2.0f, 3.0f};
  const float y[3] = {1.0f, 2.0f, 2.0f};
  float a = 0.0f, b = 0.0f;
  LINFIT(x, y, 3, a, b);
  EXPECT_EQ(a, 4.0f / 6.0f);
  EXPECT_EQ(b, 0.5f);
}

TEST(RandomErrorsTest, ClosedForms) {
  struct Case {
    float gamma2;
    int16_t n;
    bool doubled;
    double magnitude, phase, coherence;
  };
  const double r2 = std::sqrt(2.0);
  const double deg = 180.0 / M_PI;
  const Case cases[] = {
      {1.0f, 4, false, 0.5, 0.0, 0.0},
      {1.0f, 4, true, 0.5 * r2, 0.0, 0.0},
      // γ = 0.5, n = 4: 1 / (0.5·2); √0.75 / (0.5·√8) rad; √2·0.75 / (0.5·2).
      {0.25f, 4, false, 1.0, std::sqrt(0.75) / (0.5 * std::sqrt(8.0)) * deg, r2 * 0.75},
      {0.25f, 4, true, r2, std::sqrt(0.75) / (0.5 * std::sqrt(8.0)) * deg * r2, 2.0 * 0.75},
      {0.81f, 10, false, 1.0 / (0.9 * std::sqrt(10.0)), std::sqrt(0.19) / (0.9 * std::sqrt(20.0)) * deg,
       r2 * 0.19 / (0.9 * std::sqrt(10.0))},
  };
  for (const Case& c : cases) {
    const auto e = randomErrors(c.gamma2, c.n, c.doubled, kTwoPi);
    EXPECT_NEAR(e.magnitude, c.magnitude, 1e-6 * c.magnitude) << c.gamma2 << " " << c.doubled;
    EXPECT_NEAR(e.phaseDegrees, c.phase, 1e-5 + 1e-6 * c.phase) << c.gamma2 << " " << c.doubled;
    EXPECT_NEAR(e.coherence, c.coherence, 1e-6 + 1e-6 * c.coherence) << c.gamma2 << " " << c.doubled;
  }
}

TEST(RandomErrorsTest, CoherenceAboveOneAndZero) {
  const float above = std::nextafter(1.0f, 2.0f);
  const auto e = randomErrors(above, 9, false, kTwoPi);
  EXPECT_EQ(e.phaseDegrees, 0.0f);
  EXPECT_EQ(e.coherence, 0.0f);
  EXPECT_NEAR(e.magnitude, 1.0 / 3.0, 1e-6);

  const auto z = randomErrors(0.0f, 9, true, kTwoPi);
  EXPECT_TRUE(std::isinf(z.magnitude));
  EXPECT_TRUE(std::isinf(z.phaseDegrees));
  EXPECT_TRUE(std::isinf(z.coherence));
}

// The line 0.35·j − 1 (radians) over bins j = 1 ... half, wrapped into
// (−π, π]; bins 1 ... 7 stay within (−π, π] unwrapped.
struct Wrapped {
  std::vector<float> line, phase;
};

Wrapped wrappedLine(int32_t half) {
  Wrapped w;
  for (int32_t j = 1; j <= half; ++j) {
    const double v = 0.35 * j - 1.0;
    double p = std::remainder(v, 2.0 * M_PI);
    if (p <= -M_PI) p += 2.0 * M_PI;
    w.line.push_back(static_cast<float>(v));
    w.phase.push_back(static_cast<float>(p));
  }
  return w;
}

// Phase errors of bins 1 ... half, with a value beyond half that stops the
// adjustment at once if it were ever read.
std::vector<float> errors(int32_t half, float value) {
  std::vector<float> e(half + 8, 1.0e6f);
  for (int32_t j = 0; j < half; ++j) e[j] = value;
  return e;
}

// Bins (1-based) whose phase differs from the line by about a whole turn.
std::vector<int32_t> offLine(const std::vector<float>& p, const std::vector<float>& line) {
  std::vector<int32_t> bins;
  for (size_t j = 0; j < p.size(); ++j)
    if (std::fabs(p[j] - line[j]) > 1.0f) bins.push_back(static_cast<int32_t>(j + 1));
  return bins;
}

// The turning loop as written: one turn of twoPi at a time.
float turnsOneByOne(float p, float pred, float pi, float twoPi) {
  if (!std::isfinite(pred)) return p;
  while (p < pred - pi) {
    const float next = p + twoPi;
    if (next == p) break;
    p = next;
  }
  while (p > pred + pi) {
    const float next = p - twoPi;
    if (next == p) break;
    p = next;
  }
  return p;
}

// intoBand takes runs of turns at once where the float grid is even; the
// phase it gives must be the one of turning one by one, bit for bit, from
// phases near zero to predictions far out in both directions.
TEST(IntoBandTest, EqualsTurningOneTurnAtATime) {
  const spectrum::RunConstants c = spectrum::makeConstants();
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> phase(-3.5f, 3.5f), mantissa(-1.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-4, 22);
  auto bits = [](float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
  };
  for (int k = 0; k < 3000; ++k) {
    const float p = k % 5 == 0 ? std::ldexp(mantissa(gen), exponent(gen)) : phase(gen);
    const float pred = std::ldexp(mantissa(gen), exponent(gen));
    ASSERT_EQ(bits(spectrum::intoBand(p, pred, c.pi, c.twoPi)), bits(turnsOneByOne(p, pred, c.pi, c.twoPi)))
        << "p " << p << " pred " << pred;
  }
  // Edges of the band, binade edges and a phase a turn cannot move any more.
  const float cases[][2] = {{c.pi, 0.0f},   {-c.pi, 0.0f},     {0.0f, 4.0f * c.twoPi}, {-8.0f, 8.0f},
                            {1.0e9f, 0.0f}, {3.0e7f, -3.0e7f}, {16.0f, 1.0e6f},        {-1.0e6f, 1.0e6f}};
  for (const auto& pc : cases)
    EXPECT_EQ(bits(spectrum::intoBand(pc[0], pc[1], c.pi, c.twoPi)), bits(turnsOneByOne(pc[0], pc[1], c.pi, c.twoPi)))
        << "p " << pc[0] << " pred " << pc[1];
}

TEST(AdjustPhaseTest, UnwrapsALineFromBinEightOn) {
  const int32_t half = 40;  // the line passes π at bin 12 and again every 18 bins
  const float df = 0.25f;
  Wrapped w = wrappedLine(half);
  std::vector<float> p = w.phase;
  ASSERT_EQ(offLine(p, w.line).size(), 29u);
  const std::vector<float> e = errors(half, 5.0f);
  ASSERT_TRUE(adjustPhase(p.data(), e.data(), half, df, kPi, kTwoPi));
  for (int32_t j = 1; j <= 7; ++j) EXPECT_EQ(p[j - 1], w.phase[j - 1]) << "bin " << j;
  for (int32_t j = 8; j <= half; ++j) {
    EXPECT_NEAR(p[j - 1], w.line[j - 1], 2e-5 * j) << "bin " << j;
    const double turns = (p[j - 1] - w.phase[j - 1]) / (2.0 * M_PI);
    EXPECT_NEAR(turns, std::round(turns), 1e-5) << "bin " << j;
  }
}

TEST(AdjustPhaseTest, BinsBelowEightNeverMove) {
  // Bins 1 ... 7 far from each other and from the rest: none of them moves.
  const int32_t half = 16;
  std::vector<float> p = {3.0f, -3.0f, 3.0f, -3.0f, 3.0f, -3.0f, 3.0f, 0.5f,
                          0.5f, 0.5f,  0.5f, 0.5f,  0.5f, 0.5f,  0.5f, 0.5f};
  const std::vector<float> before = p;
  const std::vector<float> e = errors(half, 0.0f);
  ASSERT_TRUE(adjustPhase(p.data(), e.data(), half, 1.0f, kPi, kTwoPi));
  for (int32_t j = 0; j < 7; ++j) EXPECT_EQ(p[j], before[j]);
}

// Errors of 10 degrees with a block of larger ones from bin `from` on; the
// adjustment should change bins 8 ... lastMoved and leave the rest.
TEST(AdjustPhaseTest, StopsWhereTheWindowedErrorPassesSeventyDegrees) {
  struct Case {
    float high;
    int32_t from;
    int32_t firstKept;  // first bin left unchanged
  };
  const Case cases[] = {
      // Bins K−3 ... K+3 hold c values of 100: mean (70 + 90c)/7 > 70 from c = 5,
      // that is from K = from + 1.
      {100.0f, 20, 21},
      // Every error exactly 70: the mean is 70, not above it; nothing stops.
      {70.0f, 1, 41},
      // One error of 71 among 70s stops the adjustment once it enters the window.
      {70.0f, 1, 27},
  };
  const int32_t half = 40;
  for (size_t c = 0; c < 3; ++c) {
    Wrapped w = wrappedLine(half);
    std::vector<float> p = w.phase;
    std::vector<float> e = errors(half, c == 0 ? 10.0f : 70.0f);
    for (int32_t j = cases[c].from; j <= half; ++j) e[j - 1] = cases[c].high;
    if (c == 2) e[30 - 1] = 71.0f;  // enters the window at K = 27
    ASSERT_TRUE(adjustPhase(p.data(), e.data(), half, 0.25f, kPi, kTwoPi));
    for (int32_t j = 8; j <= half; ++j) {
      if (j < cases[c].firstKept)
        EXPECT_NEAR(p[j - 1], w.line[j - 1], 1e-3) << "case " << c << " bin " << j;
      else
        EXPECT_EQ(p[j - 1], w.phase[j - 1]) << "case " << c << " bin " << j;
    }
  }
}

// Near the end the window holds only the bins up to half, and the mean
// divides by their number: bins 11 and 12 with 150 degrees give the means
// 300/6, 300/5 and 300/4 at K = 10, 11, 12, so bin 12 alone keeps its phase.
TEST(AdjustPhaseTest, WindowAtTheEndCoversTheExistingBins) {
  const int32_t half = 12;
  std::vector<float> line, p;
  for (int32_t j = 1; j <= half; ++j) {
    line.push_back(0.4f * static_cast<float>(j));
    p.push_back(j >= 11 ? line.back() - kTwoPi : line.back());
  }
  std::vector<float> e = errors(half, 0.0f);
  e[10] = e[11] = 150.0f;
  ASSERT_TRUE(adjustPhase(p.data(), e.data(), half, 1.0f, kPi, kTwoPi));
  EXPECT_NEAR(p[10], line[10], 1e-5);
  EXPECT_NEAR(p[11], line[11] - kTwoPi, 1e-6);
}

// With half = 8 the first window is bins 4 ... 8 (5 values) and the one at
// K = 8 is bins 5 ... 8: errors of 80 there stop at once, 60 do not.
TEST(AdjustPhaseTest, ShortestRecordThatIsAdjusted) {
  for (float high : {60.0f, 80.0f}) {
    const int32_t half = 8;
    std::vector<float> p = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f - kTwoPi};
    std::vector<float> e = errors(half, high);
    e[3] = 0.0f;  // bin 4 leaves the window at K = 8
    ASSERT_TRUE(adjustPhase(p.data(), e.data(), half, 1.0f, kPi, kTwoPi));
    if (high < 70.0f)
      EXPECT_NEAR(p[7], 0.8f, 1e-5);
    else
      EXPECT_EQ(p[7], 0.8f - kTwoPi);
  }
}

TEST(AdjustPhaseTest, RecordsTooShortAreLeftAlone) {
  for (int32_t half : {1, 4, 7}) {
    std::vector<float> p(half, 3.0f), e(half, 0.0f);
    p[half - 1] = -3.0f;
    const std::vector<float> before = p;
    EXPECT_FALSE(adjustPhase(p.data(), e.data(), half, 1.0f, kPi, kTwoPi));
    EXPECT_EQ(p, before);
  }
}

TEST(AdjustPhaseTest, UnusablePredictionsEnd) {
  // A bin spacing of 0 makes the fit divide 0 by 0: no bin moves.
  {
    const int32_t half = 10;
    std::vector<float> p(half, 1.0f);
    p[9] = -3.0f;
    const std::vector<float> before = p;
    const std::vector<float> e = errors(half, 0.0f);
    ASSERT_TRUE(adjustPhase(p.data(), e.data(), half, 0.0f, kPi, kTwoPi));
    EXPECT_EQ(p, before);
  }
  // A prediction far beyond what whole turns can reach in single precision:
  // the call returns with the bin moved as far as the turns still change it.
  {
    const int32_t half = 8;
    std::vector<float> p(half, 1.0e30f);
    p[7] = 0.0f;
    const std::vector<float> e = errors(half, 0.0f);
    ASSERT_TRUE(adjustPhase(p.data(), e.data(), half, 1.0f, kPi, kTwoPi));
    EXPECT_TRUE(std::isfinite(p[7]));
    EXPECT_GT(p[7], 1.0e8f);
  }
}

}  // namespace
