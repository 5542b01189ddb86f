// Cascaded recursive filters: designed coefficients, step responses, the
// power response of whole cascades (evaluated from the coefficients in
// double), notch and pass-band behaviour, the per-record start from rest, and
// the cascade object bit for bit against the table-shifting FILTER it replaced.
#include "common/filter.h"
#include "reference_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

namespace filter {
// The kind's name in the traces of failed cases.
std::ostream& operator<<(std::ostream& out, Kind kind) {
  static const char* const names[] = {"none", "lowpass", "highpass", "bandpass", "bandstop"};
  return out << names[static_cast<int>(kind)];
}
}  // namespace filter

namespace {

using filter::CoefTable;
using filter::Kind;
constexpr Kind L = Kind::lowpass, H = Kind::highpass, B = Kind::bandpass, S = Kind::bandstop, N = Kind::none;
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
double cascadePower(Kind kind, float fc, float flo, float fhi, int16_t ns, float dt, double f) {
  CoefTable a{}, b{}, c{}, d{}, e{};
  float bsF = 0.0f;
  switch (kind) {
    case L: filter::LPDSGN(fc, dt, ns, a, b, c); break;
    case H: filter::HPDSGN(fc, dt, ns, a, b, c); break;
    case B: filter::BPDSGN(flo, fhi, dt, ns, a, b, c, d, e); break;
    case S: bsF = filter::BSDSGN(flo, fhi, dt, ns, a, b, c, d, e); break;
    case N: break;
  }
  cplx z1 = std::polar(1.0, -2.0 * kPi * f * dt);  // z^-1 on the unit circle
  cplx h = 1.0;
  for (int k = 0; k < ns; ++k) {
    cplx num, den;
    if (kind == L || kind == H) {
      double sgn = kind == L ? 2.0 : -2.0;
      num = double(a[k]) * (1.0 + sgn * z1 + z1 * z1);
      den = 1.0 + double(b[k]) * z1 + double(c[k]) * z1 * z1;
    } else {
      cplx z2 = z1 * z1;
      if (kind == B) {
        num = double(a[k]) * (1.0 - z2) * (1.0 - z2);
      } else {
        cplx q = 1.0 + double(bsF) * z1 + z2;
        num = double(a[k]) * q * q;
      }
      den = 1.0 + double(b[k]) * z1 + double(c[k]) * z2 + double(d[k]) * z2 * z1 + double(e[k]) * z2 * z2;
    }
    h *= num / den;
  }
  return std::norm(h);
}

TEST(FilterDesign, PiIsTheFloatOfTwiceArcsinOne) { EXPECT_EQ(filter::designPi(), 3.14159274f); }

TEST(FilterDesign, LowpassAndHighpassOneSectionAtOmegaOne) {
  // dt 0.001 s, fc 250 Hz: tan(pi/4) = 1, c(1) = -0.70711.
  for (Kind kind : {L, H}) {
    SCOPED_TRACE(kind);
    CoefTable a{}, b{}, c{};
    if (kind == L)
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
    Kind kind;
    std::vector<double> head;
    double settles;
  };
  const Case cases[] = {
      {L, {0.29289, 0.87868, 1.12132, 1.02082, 0.97919, 0.99643}, 1.0},
      {H, {0.29289, -0.29289, -0.05025, 0.05025, 0.00862, -0.00862}, 0.0},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.kind);
    std::vector<float> x = stepInput(200);
    filter::FILTER(cs.kind, 250.0f, 0.0f, 0.0f, 1, 0.001f, 200, x.data());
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
  Kind kind;
  float fc, flo, fhi, dt;
  double tolEdge, tolPass;
};

class CascadePower : public ::testing::TestWithParam<PowerCase> {};

TEST_P(CascadePower, HalfPowerAtCutoffsUnitGainInPassBand) {
  const PowerCase& p = GetParam();
  for (int16_t ns : {1, 2, 3, 4, 6, 10}) {
    SCOPED_TRACE(ns);
    auto power = [&](double f) { return cascadePower(p.kind, p.fc, p.flo, p.fhi, ns, p.dt, f); };
    const double nyquist = 0.5 / p.dt;
    if (p.kind == L || p.kind == H) {
      EXPECT_NEAR(power(p.fc), 0.5, p.tolEdge);
      EXPECT_NEAR(power(p.kind == L ? 0.0 : nyquist), 1.0, p.tolPass);
    } else {
      EXPECT_NEAR(power(p.flo), 0.5, p.tolEdge);
      EXPECT_NEAR(power(p.fhi), 0.5, p.tolEdge);
      double o1 = std::tan(kPi * p.flo * p.dt), o2 = std::tan(kPi * p.fhi * p.dt);
      double centre = std::atan(std::sqrt(o1 * o2)) / (kPi * p.dt);
      if (p.kind == B) {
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
                         ::testing::Values(PowerCase{L, 250.0f, 0, 0, 0.001f, 1e-4, 1e-4},
                                           PowerCase{L, 37.5f, 0, 0, 0.002f, 1e-4, 1e-4},
                                           PowerCase{H, 250.0f, 0, 0, 0.001f, 1e-4, 1e-4},
                                           PowerCase{H, 60.0f, 0, 0, 0.001f, 1e-4, 1e-4},
                                           PowerCase{B, 0, 100.0f, 200.0f, 0.001f, 1e-4, 1e-4},
                                           PowerCase{B, 0, 10.0f, 20.0f, 0.001f, 0.01, 0.035},
                                           PowerCase{S, 0, 100.0f, 200.0f, 0.001f, 1e-4, 1e-4},
                                           PowerCase{S, 0, 50.0f, 300.0f, 0.001f, 1e-4, 1e-4}));

TEST(Filter, BandstopRemovesItsNotchSineAndPassesAConstant) {
  // cos(2 pi f dt) = -F/2 = 0.618034 at f = 143.96 Hz.
  const double notch = std::acos(1.23607 / 2.0) / (2.0 * kPi * 0.001);
  EXPECT_NEAR(notch, 143.96, 0.01);
  std::vector<float> x = sine(2000, notch, 0.001);
  filter::FILTER(S, 0.0f, 100.0f, 200.0f, 2, 0.001f, 2000, x.data());
  EXPECT_GT(maxAbs(x, 0), 0.1);      // the start-up transient
  EXPECT_LT(maxAbs(x, 1000), 1e-3);  // then nothing is left
  std::vector<float> k = stepInput(2000);
  filter::FILTER(S, 0.0f, 100.0f, 200.0f, 2, 0.001f, 2000, k.data());
  for (int t = 1000; t < 2000; ++t) ASSERT_NEAR(k[t], 1.0, 1e-4) << t;
}

TEST(Filter, BandpassPassesItsCentreSine) {
  const double o1 = std::tan(kPi * 0.1), o2 = std::tan(kPi * 0.2);
  const double centre = std::atan(std::sqrt(o1 * o2)) / (kPi * 0.001);
  std::vector<float> x = sine(3000, centre, 0.001);
  filter::FILTER(B, 0.0f, 100.0f, 200.0f, 3, 0.001f, 3000, x.data());
  EXPECT_NEAR(maxAbs(x, 2000), 1.0, 2e-3);
}

TEST(Filter, NoSectionsLeavesTheRecordUnchanged) {
  // So do section counts a cascade cannot hold, and the kind none: their
  // design has no sections, and the design routines leave their tables alone.
  const std::vector<float> in = {1.5f, -2.25f, 3.0f, 0.0f, 7.125f, -1e-3f};
  const struct {
    Kind kind;
    int16_t ns;
  } cases[] = {{L, 0}, {H, 0}, {B, 0}, {S, 0}, {L, -1}, {S, -1}, {L, 21}, {B, 21}, {H, 32767}, {N, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.ns);
    std::vector<float> x = in;
    filter::FILTER(c.kind, 50.0f, 20.0f, 80.0f, c.ns, 0.001f, static_cast<int32_t>(x.size()), x.data());
    EXPECT_EQ(x, in);
    const filter::Design d = filter::design(c.kind, 50.0f, 20.0f, 80.0f, c.ns, 0.001f);
    EXPECT_EQ(d.kind, N);
    EXPECT_EQ(d.sections, 0);
    filter::Cascade cascade(d);
    x = in;
    cascade.process(x.data(), static_cast<int32_t>(x.size()));
    EXPECT_EQ(x, in);
    EXPECT_EQ(cascade.step(-4.5f), -4.5f);
  }
  for (int16_t ns : {0, -1, 21}) {
    CoefTable a{}, b{}, c{}, d{}, e{};
    a.fill(9.0f);
    filter::LPDSGN(50.0f, 0.001f, ns, a, b, c);
    filter::HPDSGN(50.0f, 0.001f, ns, a, b, c);
    filter::BPDSGN(20.0f, 80.0f, 0.001f, ns, a, b, c, d, e);
    EXPECT_EQ(filter::BSDSGN(20.0f, 80.0f, 0.001f, ns, a, b, c, d, e), 0.0f);
    for (float v : a) EXPECT_EQ(v, 9.0f) << ns;
    for (float v : e) EXPECT_EQ(v, 0.0f) << ns;
  }
}

TEST(Filter, EachRecordStartsFromRest) {
  // The second record's output is that of the same record filtered alone.
  for (Kind kind : {L, H, B, S}) {
    SCOPED_TRACE(kind);
    std::vector<float> first = sine(256, 37.0, 0.001);
    std::vector<float> second = sine(256, 91.0, 0.001);
    std::vector<float> alone = second;
    filter::FILTER(kind, 60.0f, 40.0f, 120.0f, 3, 0.001f, 256, alone.data());
    filter::FILTER(kind, 60.0f, 40.0f, 120.0f, 3, 0.001f, 256, first.data());
    filter::FILTER(kind, 60.0f, 40.0f, 120.0f, 3, 0.001f, 256, second.data());
    EXPECT_EQ(second, alone);
    EXPECT_NE(second, sine(256, 91.0, 0.001));
  }
}

TEST(Cascade, StepsLikeFilterOverOneRecordAndRunsOn) {
  // One record through the step gives FILTER's output; the history then
  // carries into the next record instead of restarting.
  std::vector<float> x = sine(300, 15.0, 0.001);
  std::vector<float> viaFilter = x;
  filter::FILTER(B, 0.0f, 10.0f, 20.0f, 2, 0.001f, 300, viaFilter.data());
  filter::Cascade cascade(filter::design(B, 0.0f, 10.0f, 20.0f, 2, 0.001f));
  for (int t = 0; t < 300; ++t) ASSERT_EQ(cascade.step(x[t]), viaFilter[t]) << t;
  EXPECT_NE(cascade.step(x[0]), viaFilter[0]);
}

// ---------------------------------------------------------------------------
// The cascade object against the former FILTER: a copy of that
// implementation, which kept a 21 x 5 state table, shifted it after every
// sample and chose the section equation per sample and section. It designs
// with the shipped routines, whose coefficients the design tests above pin.

// (reference::referenceFilter, in reference_filter.h)

// The bit patterns of a record: NaN and signed zeros compare as they are stored.
std::vector<uint32_t> bits(const std::vector<float>& x) {
  std::vector<uint32_t> b(x.size());
  if (!x.empty()) std::memcpy(b.data(), x.data(), x.size() * sizeof(float));
  return b;
}

// The first index where two records differ in their bits, or -1.
long firstDifference(const std::vector<float>& got, const std::vector<float>& want) {
  const std::vector<uint32_t> g = bits(got), w = bits(want);
  if (g.size() != w.size()) return 0;
  for (size_t t = 0; t < g.size(); ++t)
    if (g[t] != w[t]) return static_cast<long>(t);
  return -1;
}

// The cutoffs of one test cascade; the narrow band at 1 kHz sits close to
// instability, where the rounding of every step shows.
struct Shape {
  Kind kind;
  float fc, flo, fhi, dt;
};

const Shape kShapes[] = {
    {L, 60.0f, 0.0f, 0.0f, 0.001f},   {L, 3.0f, 0.0f, 0.0f, 0.001f},     {H, 60.0f, 0.0f, 0.0f, 0.001f},
    {H, 400.0f, 0.0f, 0.0f, 0.001f},  {B, 0.0f, 40.0f, 120.0f, 0.001f},  {B, 0.0f, 10.0f, 20.0f, 0.001f},
    {S, 0.0f, 40.0f, 120.0f, 0.001f}, {S, 0.0f, 100.0f, 200.0f, 0.001f},
};

const int16_t kSectionCounts[] = {1, 2, 5, 20};
const int32_t kLengths[] = {1, 2, 7, 4096};

enum class Input { uniform, tiny, huge };

// A record of n values from -1 to 1; tiny and huge records lace it with
// subnormals and values near the float limit, starting at the first sample.
std::vector<float> record(int32_t n, Input kind, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (float& v : x) v = dist(gen);
  const float tiny[] = {1e-45f, -3e-42f, std::numeric_limits<float>::min(), -1e-38f, 0.0f, -0.0f};
  const float huge[] = {3.4e38f, -3.0e38f, 1e30f, -2e36f};
  for (int32_t t = 0; t < n; t += 5) {
    if (kind == Input::tiny) x[t] = tiny[(t / 5) % 6];
    if (kind == Input::huge && t % 3 == 0) x[t] = huge[(t / 15) % 4];
  }
  return x;
}

TEST(CascadeVersusReference, FilterIsBitIdenticalForEveryShapeCountAndLength) {
  unsigned seed = 1;
  for (const Shape& sh : kShapes)
    for (int16_t ns : kSectionCounts)
      for (int32_t n : kLengths)
        for (Input kind : {Input::uniform, Input::tiny, Input::huge}) {
          SCOPED_TRACE(testing::Message() << sh.kind << " fc " << sh.fc << " band " << sh.flo << "-" << sh.fhi << " ns "
                                          << ns << " n " << n << " input " << static_cast<int>(kind));
          const std::vector<float> in = record(n, kind, seed++);
          std::vector<float> want = in;
          reference::referenceFilter(sh.kind, sh.fc, sh.flo, sh.fhi, ns, sh.dt, n, want.data());
          std::vector<float> got = in;
          filter::FILTER(sh.kind, sh.fc, sh.flo, sh.fhi, ns, sh.dt, n, got.data());
          ASSERT_EQ(firstDifference(got, want), -1);
        }
}

TEST(CascadeVersusReference, EveryCountFromOneToTwenty) {
  for (Kind kind : {L, H, B, S})
    for (int16_t ns = 1; ns <= filter::kMaxSections; ++ns) {
      SCOPED_TRACE(testing::Message() << kind << " ns " << ns);
      const std::vector<float> in = record(333, Input::uniform, static_cast<unsigned>(ns));
      std::vector<float> want = in, got = in;
      reference::referenceFilter(kind, 80.0f, 30.0f, 160.0f, ns, 0.001f, 333, want.data());
      filter::FILTER(kind, 80.0f, 30.0f, 160.0f, ns, 0.001f, 333, got.data());
      ASSERT_EQ(firstDifference(got, want), -1);
    }
}

TEST(CascadeVersusReference, UpdatesSubtractInTheWrittenOrder) {
  // The doubles of an update hide almost every change of order from the float
  // result, so random records cannot tell one order from another. This record
  // can: from rest, one section, u = (1e-20, 1, u2) gives y(0) = A 1e-20 and
  // y(1) = A, and u2 makes the bracket of step 2 exactly B, so that
  // A [bracket] - B y(1) cancels to 0 and y(2) = -C y(0). Subtracting C y(0)
  // first, or the sum of the products, loses C y(0) against B y(1) and gives 0.
  for (Kind kind : {L, H, B, S}) {
    SCOPED_TRACE(kind);
    bool found = false;
    for (float cut = 20.0f; cut < 400.0f && !found; cut += 7.0f) {
      const filter::Design d = filter::design(kind, cut, cut, 1.6f * cut, 1, 0.001f);
      const double b = d.B[0];
      const float twoF = 2.0f * d.F;
      // u2 with the bracket of step 2, (u2 + 2) or (u2 - 2) or u2 or (u2 + 2F), equal to B.
      const double offset = kind == L ? 2.0 : kind == H ? -2.0 : kind == B ? 0.0 : twoF;
      const float u2 = static_cast<float>(b - offset);
      if (static_cast<double>(u2) + offset != b) continue;  // not exact in float: next cutoff
      found = true;
      std::vector<float> x = {1e-20f, 1.0f, u2};
      std::vector<float> want = x;
      reference::referenceFilter(kind, cut, cut, 1.6f * cut, 1, 0.001f, 3, want.data());
      filter::Cascade(d).process(x.data(), 3);
      EXPECT_EQ(firstDifference(x, want), -1);
      EXPECT_EQ(x[1], d.A[0]);
      EXPECT_EQ(x[2], static_cast<float>(-static_cast<double>(d.C[0]) * x[0]));
      EXPECT_NE(x[2], 0.0f);
    }
    EXPECT_TRUE(found);
  }
}

TEST(Cascade, ChunksAndStepsContinueTheHistory) {
  // Two process calls, or one step per sample, give the output of one call.
  for (const Shape& sh : kShapes)
    for (int16_t ns : {1, 5, 20})
      for (int32_t n : {7, 4096}) {
        SCOPED_TRACE(testing::Message() << sh.kind << " ns " << ns << " n " << n);
        const filter::Design d = filter::design(sh.kind, sh.fc, sh.flo, sh.fhi, ns, sh.dt);
        const std::vector<float> in = record(n, Input::uniform, 99);
        std::vector<float> whole = in;
        filter::Cascade(d).process(whole.data(), n);
        for (int32_t split : {1, 2, 3, n / 2, n - 1}) {
          std::vector<float> parts = in;
          filter::Cascade cascade(d);
          cascade.process(parts.data(), split);
          cascade.process(parts.data() + split, n - split);
          ASSERT_EQ(firstDifference(parts, whole), -1) << "split " << split;
        }
        filter::Cascade stepper(d);
        std::vector<float> steps(n);
        for (int32_t t = 0; t < n; ++t) steps[t] = stepper.step(in[t]);
        ASSERT_EQ(firstDifference(steps, whole), -1);
      }
}

TEST(Cascade, ResetReturnsToRest) {
  // After a record and a reset, the next record comes out as if filtered alone.
  for (const Shape& sh : kShapes)
    for (int16_t ns : {1, 20}) {
      SCOPED_TRACE(testing::Message() << sh.kind << " ns " << ns);
      filter::Cascade cascade(filter::design(sh.kind, sh.fc, sh.flo, sh.fhi, ns, sh.dt));
      std::vector<float> first = record(500, Input::uniform, 5);
      cascade.process(first.data(), 500);
      const std::vector<float> second = record(500, Input::uniform, 6);
      std::vector<float> alone = second;
      reference::referenceFilter(sh.kind, sh.fc, sh.flo, sh.fhi, ns, sh.dt, 500, alone.data());
      std::vector<float> continued = second;
      filter::Cascade copy = cascade;
      copy.process(continued.data(), 500);
      EXPECT_NE(firstDifference(continued, alone), -1);  // without reset the first record shows
      cascade.reset();
      std::vector<float> afterReset = second;
      cascade.process(afterReset.data(), 500);
      ASSERT_EQ(firstDifference(afterReset, alone), -1);
      cascade.reset();
      EXPECT_EQ(cascade.step(0.0f), 0.0f);  // at rest a zero input gives zero
    }
}

}  // namespace

namespace {

TEST(FilterPoles, LargestMagnitudeFromTheFloatCoefficients) {
  // Low-pass, 1 section, fc = 250 Hz at 1 ms: B = 0, C = 0.17157, poles at +-i sqrt(C) = 0.41421 (closed form).
  // The band-passes: tests/data/gen_filter_poles.py (numpy.roots on the float design).
  struct Case {
    const char* what;
    Kind kind;
    float fc, flo, fhi;
    int16_t sections;
    float dt;
    double largest;
  } cases[] = {
      {"low-pass at a quarter of the sampling rate", L, 250.0f, 0.0f, 0.0f, 1, 0.001f, 0.414214},
      {"band-pass 4990-4999 Hz at 100 us", B, 0.0f, 4990.0f, 4999.0f, 1, 100e-6f, 1.018682},
      {"band-pass 9900-9999 Hz at 50 us", B, 0.0f, 9900.0f, 9999.0f, 1, 50e-6f, 1.003278},
      {"band-pass 495-499.9 Hz at 1 ms", B, 0.0f, 495.0f, 499.9f, 1, 0.001f, 1.006595},
      {"band-pass 100-200 Hz at 1 ms, 4 sections", B, 0.0f, 100.0f, 200.0f, 4, 0.001f, 0.956803},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const filter::Design d = filter::design(c.kind, c.fc, c.flo, c.fhi, c.sections, c.dt);
    EXPECT_NEAR(filter::largestPoleMagnitude(d), c.largest, 2e-5);
  }
  EXPECT_EQ(filter::largestPoleMagnitude(filter::design(N, 0.0f, 0.0f, 0.0f, 0, 0.001f)), 0.0);
}

}  // namespace
