// Data windows: their names, weights and power factor, and the tapering arithmetic of one record.
#include "window.h"

#include <cmath>

#include "float_math.h"
#include "vector_clones.h"

namespace spectrum {

namespace {

// Four-term cosine sum a0 - a1 cos(X/R) + a2 cos(2X/R) - a3 cos(3X/R), X = 2 pi T.
float cosineSum(float a0, float a1, float a2, float a3, float twoPi, float t, float r) {
  const float x = twoPi * t;
  return a0 - a1 * floatCos(x / r) + a2 * floatCos((2.0f * x) / r) - a3 * floatCos((3.0f * x) / r);
}

// Weight of sample i (1-based) of window `letter`; t = i - 1, r = n - 1 as floats.
float weight(char letter, int32_t i, int32_t n, int32_t tukeyM, float pi, float t, float r) {
  const float twoPi = 2.0f * pi;
  const float h = r / 2.0f;
  switch (letter) {
    case 'H': return (1.0f - floatCos((twoPi * t) / r)) / 2.0f;
    case 'P': return 1.0f - std::fabs(t - h) / h;
    case 'W': {
      const float q = (t - h) / h;
      return 1.0f - q * q;
    }
    case 'T':
      if (i <= tukeyM || i > n - tukeyM) {
        const float tenPi = 10.0f * pi;
        return (1.0f - floatCos((tenPi * t) / r)) / 2.0f;
      }
      return 1.0f;
    case 'S': return cosineSum(0.355768f, 0.487396f, 0.144232f, 0.012604f, twoPi, t, r);
    case 'D': return cosineSum(0.3125f, 0.46875f, 0.1875f, 0.03125f, twoPi, t, r);
    default: return 1.0f;
  }
}

}  // namespace

bool isWindowLetter(char letter) { return windowName(letter)[0] != '\0'; }

const char* windowName(char letter) {
  switch (letter) {
    case 'H': return "Hanning";
    case 'P': return "Parzen";
    case 'T': return "Tukey";
    case 'W': return "Welch";
    case 'S': return "Min Side Lobe";
    case 'D': return "Max Decay";
    default: return "";
  }
}

int32_t tukeyLength(int32_t n) { return static_cast<int32_t>(static_cast<float>(n) / 10.0f); }

float windowWeights(char letter, int32_t n, int32_t tukeyM, float pi, float* wt) {
  if (n <= 1) {
    // With one value R = N - 1 is zero and every formula divides by it.
    if (n == 1) wt[0] = 1.0f;
    return 1.0f;
  }
  float sum = 0.0f;
  const float r = static_cast<float>(n - 1);
  for (int32_t i = 1; i <= n; ++i) {
    const float t = static_cast<float>(i - 1);
    const float w = weight(letter, i, n, tukeyM, pi, t, r);
    wt[i - 1] = w;
    sum = sum + w * w;
  }
  return floatSqrt(1.0f / (sum / static_cast<float>(n)));
}

VECTOR_CLONES void taperRecord(float* x, const float* wt, float wnorm, int32_t n) {
  for (int32_t i = 0; i < n; ++i) x[i] = wt[i] * x[i] * wnorm;
}

VECTOR_CLONES void taperOpenSegment(const float* secondHalf, float* xo, const float* wt, float wnorm, int32_t half) {
  for (int32_t i = 0; i < half; ++i) xo[i] = secondHalf[i] * wt[i] * wnorm;
}

VECTOR_CLONES void taperCloseSegment(const float* x, float* xo, const float* wt, float wnorm, int32_t n, int32_t half) {
  for (int32_t i = half; i < n; ++i) xo[i] = x[i - half] * wt[i] * wnorm;
}

float WINDOW(char window, const RecordLayout& layout, float pi, float* WT) {
  return windowWeights(window, layout.points, layout.tukeyM, pi, WT);
}

}  // namespace spectrum
