// Cascaded recursive filters: designed coefficients, step responses, the
// power response of whole cascades (evaluated from the coefficients in
// double), notch and pass-band behaviour, and the per-record start from rest.
#include "filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

using filter::CoefTable;
using cplx = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;

// Values quoted to five decimals agree within half a unit of the last digit.
constexpr double kFive = 5.5e-6;

std::vector<float> stepInput(int n) { return std::vector<float>(n, 1.0f); }

std::vector<float> sine(int n, double f, double dt) {
  std::vector<float> x(n);
  for (int t = 0; t < n; ++t) x[t] = static_cast<float>(std::sin(2.0 * kPi * f * dt * t));
  return x;
}

double maxAbs(const std::vector<float>& x, int from) {
  double m = 0.0;
  for (size_t t = from; t < x.size(); ++t) m = std::max(m, std::fabs(static_cast<double>(x[t])));
  return m;
}

// |H|^2 of the whole designed cascade at frequency f, from the float coefficients.
double cascadePower(char letter, float fc, float flo, float fhi, int16_t ns, float dt, double f) {
  CoefTable a{}, b{}, c{}, d{}, e{};
  float bsF = 0.0f;
  switch (letter) {
    case 'L': filter::LPDSGN(fc, dt, ns, a, b, c); break;
    case 'H': filter::HPDSGN(fc, dt, ns, a, b, c); break;
    case 'B': filter::BPDSGN(flo, fhi, dt, ns, a, b, c, d, e); break;
    case 'S': bsF = filter::BSDSGN(flo, fhi, dt, ns, a, b, c, d, e); break;
  }
  cplx z1 = std::polar(1.0, -2.0 * kPi * f * dt);  // z^-1 on the unit circle
  cplx h = 1.0;
  for (int k = 0; k < ns; ++k) {
    cplx num, den;
    if (letter == 'L' || letter == 'H') {
      double sgn = letter == 'L' ? 2.0 : -2.0;
      num = double(a[k]) * (1.0 + sgn * z1 + z1 * z1);
      den = 1.0 + double(b[k]) * z1 + double(c[k]) * z1 * z1;
    } else {
      cplx z2 = z1 * z1;
      if (letter == 'B') {
        num = double(a[k]) * (1.0 - z2) * (1.0 - z2);
      } else {
        cplx q = 1.0 + double(bsF) * z1 + z2;
        num = double(a[k]) * q * q;
      }
      den = 1.0 + double(b[k]) * z1 + double(c[k]) * z2 + double(d[k]) * z2 * z1 +
            double(e[k]) * z2 * z2;
    }
    h *= num / den;
  }
  return std::norm(h);
}

TEST(FilterDesign, PiIsTheFloatOfTwiceArcsinOne) {
  EXPECT_EQ(filter::designPi(), 3.14159274f);
}

TEST(FilterDesign, LowpassAndHighpassOneSectionAtOmegaOne) {
  // dt 0.001 s, fc 250 Hz: tan(pi/4) = 1, c(1) = -0.70711.
  for (char letter : {'L', 'H'}) {
    SCOPED_TRACE(letter);
    CoefTable a{}, b{}, c{};
    if (letter == 'L')
      filter::LPDSGN(250.0f, 0.001f, 1, a, b, c);
    else
      filter::HPDSGN(250.0f, 0.001f, 1, a, b, c);
    EXPECT_NEAR(a[0], 0.29289, kFive);
    EXPECT_NEAR(b[0], 0.0, 1e-6);
    EXPECT_NEAR(c[0], 0.17157, kFive);
  }
}

TEST(FilterDesign, LowpassTwoSections) {
  // c(1) = -0.38268, c(2) = -0.92388; with Omega = 1, A = 1 / (2 - 2c).
  CoefTable a{}, b{}, c{};
  filter::LPDSGN(250.0f, 0.001f, 2, a, b, c);
  EXPECT_NEAR(a[0], 0.36162, kFive);
  EXPECT_NEAR(c[0], 0.44646, kFive);
  EXPECT_NEAR(a[1], 0.25989, kFive);
  EXPECT_NEAR(c[1], 0.03957, kFive);
  EXPECT_NEAR(b[0], 0.0, 1e-6);
  EXPECT_NEAR(b[1], 0.0, 1e-6);
}

TEST(FilterDesign, BandstopNotchTerm) {
  CoefTable a{}, b{}, c{}, d{}, e{};
  float f = filter::BSDSGN(100.0f, 200.0f, 0.001f, 1, a, b, c, d, e);
  EXPECT_NEAR(f, -1.23607, kFive);
}

TEST(Filter, StepResponsesOfOneSection) {
  struct Case {
    char letter;
    std::vector<double> head;
    double settles;
  };
  const Case cases[] = {
      {'L', {0.29289, 0.87868, 1.12132, 1.02082, 0.97919, 0.99643}, 1.0},
      {'H', {0.29289, -0.29289, -0.05025, 0.05025, 0.00862, -0.00862}, 0.0},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.letter);
    std::vector<float> x = stepInput(200);
    filter::FILTER(cs.letter, 250.0f, 0.0f, 0.0f, 1, 0.001f, 200, x.data());
    for (size_t t = 0; t < cs.head.size(); ++t) EXPECT_NEAR(x[t], cs.head[t], kFive) << t;
    EXPECT_NEAR(x[199], cs.settles, 1e-5);
  }
}

// Power response 1/2 at each cutoff of the cascade, and 1 where the band is passed.
// The coefficients are floats: for a band as narrow as 10 ... 20 Hz at 1 kHz the
// denominators nearly cancel near the poles, and the rounding alone moves the
// response by up to 1% at the edges and 3% at the centre; the same formulas
// carried out wholly in double meet 1/2 and 1 to 1e-10 there.
struct PowerCase {
  char letter;
  float fc, flo, fhi, dt;
  double tolEdge, tolPass;
};

class CascadePower : public ::testing::TestWithParam<PowerCase> {};

TEST_P(CascadePower, HalfPowerAtCutoffsUnitGainInPassBand) {
  const PowerCase& p = GetParam();
  for (int16_t ns : {1, 2, 3, 4, 6, 10}) {
    SCOPED_TRACE(ns);
    auto power = [&](double f) { return cascadePower(p.letter, p.fc, p.flo, p.fhi, ns, p.dt, f); };
    const double nyquist = 0.5 / p.dt;
    if (p.letter == 'L' || p.letter == 'H') {
      EXPECT_NEAR(power(p.fc), 0.5, p.tolEdge);
      EXPECT_NEAR(power(p.letter == 'L' ? 0.0 : nyquist), 1.0, p.tolPass);
    } else {
      EXPECT_NEAR(power(p.flo), 0.5, p.tolEdge);
      EXPECT_NEAR(power(p.fhi), 0.5, p.tolEdge);
      double o1 = std::tan(kPi * p.flo * p.dt), o2 = std::tan(kPi * p.fhi * p.dt);
      double centre = std::atan(std::sqrt(o1 * o2)) / (kPi * p.dt);
      if (p.letter == 'B') {
        EXPECT_NEAR(power(centre), 1.0, p.tolPass);
      } else {
        EXPECT_NEAR(power(0.0), 1.0, p.tolPass);
        EXPECT_NEAR(power(nyquist), 1.0, p.tolPass);
        EXPECT_LT(power(centre), 1e-6);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CascadePower,
                         ::testing::Values(PowerCase{'L', 250.0f, 0, 0, 0.001f, 1e-4, 1e-4},
                                           PowerCase{'L', 37.5f, 0, 0, 0.002f, 1e-4, 1e-4},
                                           PowerCase{'H', 250.0f, 0, 0, 0.001f, 1e-4, 1e-4},
                                           PowerCase{'H', 60.0f, 0, 0, 0.001f, 1e-4, 1e-4},
                                           PowerCase{'B', 0, 100.0f, 200.0f, 0.001f, 1e-4, 1e-4},
                                           PowerCase{'B', 0, 10.0f, 20.0f, 0.001f, 0.01, 0.035},
                                           PowerCase{'S', 0, 100.0f, 200.0f, 0.001f, 1e-4, 1e-4},
                                           PowerCase{'S', 0, 50.0f, 300.0f, 0.001f, 1e-4, 1e-4}));

TEST(Filter, BandstopRemovesItsNotchSineAndPassesAConstant) {
  // cos(2 pi f dt) = -F/2 = 0.618034 at f = 143.96 Hz.
  const double notch = std::acos(1.23607 / 2.0) / (2.0 * kPi * 0.001);
  EXPECT_NEAR(notch, 143.96, 0.01);
  std::vector<float> x = sine(2000, notch, 0.001);
  filter::FILTER('S', 0.0f, 100.0f, 200.0f, 2, 0.001f, 2000, x.data());
  EXPECT_GT(maxAbs(x, 0), 0.1);   // the start-up transient
  EXPECT_LT(maxAbs(x, 1000), 1e-3);  // then nothing is left
  std::vector<float> k = stepInput(2000);
  filter::FILTER('S', 0.0f, 100.0f, 200.0f, 2, 0.001f, 2000, k.data());
  for (int t = 1000; t < 2000; ++t) ASSERT_NEAR(k[t], 1.0, 1e-4) << t;
}

TEST(Filter, BandpassPassesItsCentreSine) {
  const double o1 = std::tan(kPi * 0.1), o2 = std::tan(kPi * 0.2);
  const double centre = std::atan(std::sqrt(o1 * o2)) / (kPi * 0.001);
  std::vector<float> x = sine(3000, centre, 0.001);
  filter::FILTER('B', 0.0f, 100.0f, 200.0f, 3, 0.001f, 3000, x.data());
  EXPECT_NEAR(maxAbs(x, 2000), 1.0, 2e-3);
}

TEST(Filter, NoSectionsLeavesTheRecordUnchanged) {
  // So do section counts the state table cannot hold, and unknown letters.
  const std::vector<float> in = {1.5f, -2.25f, 3.0f, 0.0f, 7.125f, -1e-3f};
  const struct {
    char letter;
    int16_t ns;
  } cases[] = {{'L', 0}, {'H', 0}, {'B', 0}, {'S', 0}, {'L', -1},
               {'S', -1}, {'L', 21}, {'B', 21}, {'N', 2}, {'l', 2}};
  for (const auto& c : cases) {
    std::vector<float> x = in;
    filter::FILTER(c.letter, 50.0f, 20.0f, 80.0f, c.ns, 0.001f, static_cast<int32_t>(x.size()),
                   x.data());
    EXPECT_EQ(x, in) << c.letter << " " << c.ns;
  }
}

TEST(Filter, EachRecordStartsFromRest) {
  // The second record's output is that of the same record filtered alone.
  for (char letter : {'L', 'H', 'B', 'S'}) {
    SCOPED_TRACE(letter);
    std::vector<float> first = sine(256, 37.0, 0.001);
    std::vector<float> second = sine(256, 91.0, 0.001);
    std::vector<float> alone = second;
    filter::FILTER(letter, 60.0f, 40.0f, 120.0f, 3, 0.001f, 256, alone.data());
    filter::FILTER(letter, 60.0f, 40.0f, 120.0f, 3, 0.001f, 256, first.data());
    filter::FILTER(letter, 60.0f, 40.0f, 120.0f, 3, 0.001f, 256, second.data());
    EXPECT_EQ(second, alone);
    EXPECT_NE(second, sine(256, 91.0, 0.001));
  }
}

TEST(BandpassCascade, StepsLikeFilterOverOneRecordAndRunsOn) {
  // One record through the step gives FILTER's output; the history then
  // carries into the next record instead of restarting.
  std::vector<float> x = sine(300, 15.0, 0.001);
  std::vector<float> viaFilter = x;
  filter::FILTER('B', 0.0f, 10.0f, 20.0f, 2, 0.001f, 300, viaFilter.data());
  filter::BandpassCascade cascade(10.0f, 20.0f, 0.001f, 2);
  for (int t = 0; t < 300; ++t) ASSERT_EQ(cascade.step(x[t]), viaFilter[t]) << t;
  std::vector<float> fresh = x;
  filter::FILTER('B', 0.0f, 10.0f, 20.0f, 2, 0.001f, 300, fresh.data());
  EXPECT_NE(cascade.step(x[0]), fresh[0]);
}

}  // namespace
