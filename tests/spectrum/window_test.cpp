// Window weights and WNORM against the published values and against the
// closed forms in double; the tapering arithmetic and the order of the
// tapered records.
#include "engine/fft.h"
#include "engine/window.h"
#include "stages/window.h"

#include <gtest/gtest.h>

#include "common/float_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Obtains window weights and norms through weights() and holds them against three independent
// yardsticks: short published lists, closed forms recomputed in double, and a file of float bit
// patterns. The closed forms catch a wrong formula at many lengths, while the bit patterns catch a
// changed rounding. The last two tests apply weights to records, in place for a whole record and
// by an opening and a closing call for a segment joined from two records.
constexpr double kPi = 3.14159265358979323846;

// The weights of the window of `letter` in the table, the row's own weight function.
std::vector<float> weights(char letter, int32_t n, float* wnorm) {
  // At least one element, so that data() can be written through and wt[0] read. The fill of -99
  // lies far outside the range of the weights, so a sample left unwritten fails its comparison.
  std::vector<float> wt(n > 0 ? n : 1, -99.0f);
  const std::optional<spectrum::Window> window = spectrum::optionOf<spectrum::Window>(letter);
  if (!window) {
    ADD_FAILURE() << "no window of letter " << letter;
    return wt;
  }
  *wnorm = spectrum::windowWeights(*window, n, spectrum::tukeyLength(n), spectrum::programPi(), wt.data());
  return wt;
}

// Weight of sample i (1-based) from the closed forms, in double.
double closedForm(char letter, int32_t i, int32_t n) {
  // t counts from 0, r is the last index and h the midpoint, so x / r runs from 0 to 2 pi. r is a
  // divisor: n must be at least 2.
  const double t = i - 1, r = n - 1, h = r / 2.0, x = 2.0 * kPi * t;
  const int32_t m = n / 10;
  switch (letter) {
    case 'H': return (1.0 - std::cos(x / r)) / 2.0;
    case 'P': return 1.0 - std::fabs(t - h) / h;
    case 'W': return 1.0 - ((t - h) / h) * ((t - h) / h);
    // Over a tenth of the record the angle 5x / r climbs by about pi, taking the weight from 0 to
    // 1. It ends at 10 pi, a whole number of turns, so one formula serves both ends. For n = 20, m
    // is 2: samples 1, 2, 19 and 20 are tapered, sample 2 to 0.54129. For n = 8, m is 0 and all
    // weights are 1.
    case 'T': return (i <= m || i > n - m) ? (1.0 - std::cos(5.0 * x / r)) / 2.0 : 1.0;
    case 'S':
      // At the ends every cosine is 1 and the terms cancel: 0.355768 + 0.144232 = 0.487396 +
      // 0.012604 = 0.5.
      return 0.355768 - 0.487396 * std::cos(x / r) + 0.144232 * std::cos(2 * x / r) - 0.012604 * std::cos(3 * x / r);
    case 'D': return (10.0 - 15.0 * std::cos(x / r) + 6.0 * std::cos(2 * x / r) - std::cos(3 * x / r)) / 32.0;
  }
  return 0.0;
}

// One row of published values. firstWeights may stop short of half the window, and a wnorm that is
// not positive is not compared.
struct Published {
  char letter;
  int32_t n;
  std::vector<float> firstWeights;  // from sample 1 on; the rest by symmetry
  float wnorm;
};

TEST(WindowTest, PublishedWeightsAndNorms) {
  const std::vector<Published> cases = {
      {'H', 8, {0.0f, 0.18826f, 0.61126f, 0.95048f}, 1.74574f},
      {'P', 8, {0.0f, 2.0f / 7, 4.0f / 7, 6.0f / 7}, 1.87083f},
      {'W', 8, {0.0f, 0.48980f, 0.81633f, 0.97959f}, 1.46416f},
      {'S', 8, {0.0f}, 2.11359f},
      {'D', 8, {0.0f}, 2.25082f},
      {'T', 20, {0.0f, 0.54129f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, -1.0f},
      {'H', 1024, {0.0f}, 1.63379f},
  };
  for (const Published& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter) + " N=" + std::to_string(c.n));
    float wnorm = 0.0f;
    const std::vector<float> wt = weights(c.letter, c.n, &wnorm);
    for (size_t i = 0; i < c.firstWeights.size(); ++i) {
      // The lists carry five decimals, which alone accounts for 5e-6 of the tolerance.
      EXPECT_NEAR(wt[i], c.firstWeights[i], 6e-6f) << "sample " << i + 1;
      EXPECT_NEAR(wt[c.n - 1 - i], c.firstWeights[i], 6e-6f) << "sample " << c.n - i;
    }
    if (c.wnorm > 0.0f) {
      EXPECT_NEAR(wnorm, c.wnorm, 6e-6f);
    }
  }
}

TEST(WindowTest, MiddleWeightsOfTheCosineSums) {
  float wnorm = 0.0f;
  const std::vector<float> s = weights('S', 8, &wnorm);
  // The two samples beside the centre. With t = 3 and r = 7 the cosines are -0.90097, 0.62349 and
  // -0.22252, giving 0.35577 + 0.43913 + 0.08993 + 0.00280 = 0.88763.
  EXPECT_NEAR(s[3], 0.88763f, 6e-6f);
  EXPECT_NEAR(s[4], 0.88763f, 6e-6f);
  const std::vector<float> d = weights('D', 8, &wnorm);
  EXPECT_NEAR(d[3], 0.85869f, 6e-6f);
  EXPECT_NEAR(d[4], 0.85869f, 6e-6f);
}

TEST(WindowTest, EveryWeightFollowsItsClosedFormAndMirrors) {
  for (char letter : {'H', 'P', 'T', 'W', 'S', 'D'}) {
    for (int32_t n : {4, 8, 20, 256, 1024, 16384}) {
      SCOPED_TRACE(std::string(1, letter) + " N=" + std::to_string(n));
      float wnorm = 0.0f;
      const std::vector<float> wt = weights(letter, n, &wnorm);
      double sum = 0.0;
      for (int32_t i = 1; i <= n; ++i) {
        const double w = closedForm(letter, i, n);
        sum += w * w;
        // Float angles of up to 10 pi * N: allow for their rounding.
        ASSERT_NEAR(wt[i - 1], w, 5e-6) << "sample " << i;
        ASSERT_NEAR(wt[i - 1], wt[n - i], 5e-6) << "sample " << i;
      }
      // The norm is the reciprocal of the weights' root mean square. For 'H' the squares sum to
      // 3/8 of n - 1, so n = 1024 gives sqrt(1024 / 383.625) = 1.63379. The tolerance is relative.
      EXPECT_NEAR(wnorm, std::sqrt(n / sum), 2e-5 * wnorm);
    }
  }
}

// Copies the bit pattern instead of converting the number: 0x3f800000 becomes 1.0f.
float fromBits(uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

// Reference weights from tests/data/gen_window_weights.py, which emulates the
// float evaluation order of each window step by step.
TEST(WindowTest, WeightsAndNormsMatchReferenceBitForBit) {
  std::ifstream in(std::string(SUITE_TEST_DATA) + "/window_weights.txt");
  ASSERT_TRUE(in) << "window_weights.txt missing";
  std::map<std::pair<char, int32_t>, std::vector<float>> expected;  // [0] is WNORM
  char letter;
  int32_t n, i;
  std::string hex;
  while (in >> letter >> n >> i >> hex) {
    std::vector<float>& v = expected[{letter, n}];
    // Repeating the resize for each line keeps the values already stored, so the lines may come in
    // any order. i has to lie in 0 to n, as the index is not checked.
    v.resize(n + 1);
    v[i] = fromBits(static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
  }
  // Reading also stops at a malformed field, and an empty map would pass the loop below without
  // comparing anything.
  ASSERT_EQ(expected.size(), 10u);
  for (const auto& [key, ref] : expected) {
    SCOPED_TRACE(std::string(1, key.first) + " N=" + std::to_string(key.second));
    float wnorm = 0.0f;
    const std::vector<float> wt = weights(key.first, key.second, &wnorm);
    // No tolerance here: a reordered float sum can fail this test while the closed-form test still
    // passes.
    for (int32_t k = 1; k <= key.second; ++k) EXPECT_EQ(wt[k - 1], ref[k]) << "sample " << k;
    EXPECT_EQ(wnorm, ref[0]);
  }
}

TEST(WindowTest, TukeyLengthIsATenthTruncated) {
  EXPECT_EQ(spectrum::tukeyLength(20), 2);
  EXPECT_EQ(spectrum::tukeyLength(8), 0);
  EXPECT_EQ(spectrum::tukeyLength(1024), 102);
  EXPECT_EQ(spectrum::tukeyLength(16384), 1638);
}

TEST(WindowTest, SingleValueHasWeightOneAndNormOne) {
  for (char letter : {'H', 'P', 'T', 'W', 'S', 'D'}) {
    float wnorm = 0.0f;
    const std::vector<float> wt = weights(letter, 1, &wnorm);
    EXPECT_EQ(wt[0], 1.0f) << letter;
    EXPECT_EQ(wnorm, 1.0f) << letter;
  }
}

// The report's names of the table's windows; the dialogue's letters are upper case.
TEST(WindowTest, NamesOfTheLetters) {
  const std::vector<std::pair<char, std::string>> names = {
      {'H', "Hanning"}, {'P', "Parzen"}, {'T', "Tukey"}, {'W', "Welch"}, {'S', "Min Side Lobe"}, {'D', "Max Decay"}};
  // A row added to the table fails here until its name is listed above.
  ASSERT_EQ(std::size(spectrum::kWindowTable), names.size());
  for (const auto& [letter, name] : names) {
    const std::optional<spectrum::Window> window = spectrum::optionOf<spectrum::Window>(letter);
    ASSERT_TRUE(window) << letter;
    EXPECT_EQ(spectrum::nameOf(*window), name);
  }
  EXPECT_FALSE(spectrum::optionOf<spectrum::Window>('h'));
  EXPECT_FALSE(spectrum::optionOf<spectrum::Window>('N'));
}

// A constant record keeps its mean square through weighting and WNORM.
TEST(WindowTest, TaperedConstantKeepsItsMeanSquare) {
  const int32_t n = 1024;
  const float c = 3.0f;
  for (char letter : {'H', 'P', 'T', 'W', 'S', 'D'}) {
    float wnorm = 0.0f;
    const std::vector<float> wt = weights(letter, n, &wnorm);
    std::vector<float> x(n, c);
    // Each value becomes c * w * wnorm, so the mean square is c * c times wnorm squared times the
    // mean of w squared, and the last two cancel.
    spectrum::taperRecord(x.data(), wt.data(), wnorm, n);
    double ms = 0.0;
    for (float v : x) ms += static_cast<double>(v) * v;
    EXPECT_NEAR(ms / n, c * c, 1e-4 * c * c) << letter;
  }
}

// The overlapped segment: the second half of one record under the first half
// of the window, then the first half of the next under the second half.
TEST(WindowTest, SegmentJoinsTwoHalvesUnderTheWindow) {
  const int32_t n = 8, half = 4;
  // Powers of two keep every product exact, which permits EXPECT_EQ below. The weights are all
  // different and not mirrored, so a value taken under the wrong weight shows up.
  const float wt[n] = {0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f, 64.0f};
  const float wnorm = 0.25f;
  const float a[n] = {1, 2, 3, 4, 5, 6, 7, 8};
  const float b[n] = {-1, -2, -3, -4, -5, -6, -7, -8};
  std::vector<float> xo(n, 0.0f);
  // Fills xo[0] to xo[3] from samples 5 to 8 of a: the first is 5 * 0.5 * 0.25 = 0.625. The
  // closing call fills the rest from the start of b, beginning with -1 * 8 * 0.25 = -2.
  spectrum::taperOpenSegment(a + half, xo.data(), wt, wnorm, half);
  spectrum::taperCloseSegment(b, xo.data(), wt, wnorm, n, half);
  const float expected[n] = {5 * 0.5f * 0.25f,  6 * 1.0f * 0.25f,   7 * 2.0f * 0.25f,   8 * 4.0f * 0.25f,
                             -1 * 8.0f * 0.25f, -2 * 16.0f * 0.25f, -3 * 32.0f * 0.25f, -4 * 64.0f * 0.25f};
  for (int32_t i = 0; i < n; ++i) EXPECT_EQ(xo[i], expected[i]) << "sample " << i + 1;

  std::vector<float> x(a, a + n);
  spectrum::taperRecord(x.data(), wt, wnorm, n);
  for (int32_t i = 0; i < n; ++i) EXPECT_EQ(x[i], a[i] * wt[i] * wnorm) << "sample " << i + 1;
}

}  // namespace
