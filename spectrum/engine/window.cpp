// The weights of the data windows and their power factor.
#include "engine/window.h"

#include <cmath>

#include "common/float_math.h"

namespace spectrum {

namespace {

// Four-term cosine sum a0 - a1 cos(X/R) + a2 cos(2X/R) - a3 cos(3X/R), X = 2 pi T.
float cosineSum(float a0, float a1, float a2, float a3, float twoPi, float t, float r) {
  const float x = twoPi * t;
  return a0 - a1 * floatCos(x / r) + a2 * floatCos((2.0f * x) / r) - a3 * floatCos((3.0f * x) / r);
}

}  // namespace

namespace weights {

float hanning(int32_t, int32_t, int32_t, float pi, float t, float r) {
  const float twoPi = 2.0f * pi;
  return (1.0f - floatCos((twoPi * t) / r)) / 2.0f;
}

float parzen(int32_t, int32_t, int32_t, float, float t, float r) {
  const float h = r / 2.0f;
  return 1.0f - std::fabs(t - h) / h;
}

float tukey(int32_t i, int32_t n, int32_t tukeyM, float pi, float t, float r) {
  if (i <= tukeyM || i > n - tukeyM) {
    const float tenPi = 10.0f * pi;
    return (1.0f - floatCos((tenPi * t) / r)) / 2.0f;
  }
  return 1.0f;
}

float welch(int32_t, int32_t, int32_t, float, float t, float r) {
  const float h = r / 2.0f;
  const float q = (t - h) / h;
  return 1.0f - q * q;
}

float minSideLobe(int32_t, int32_t, int32_t, float pi, float t, float r) {
  const float twoPi = 2.0f * pi;
  return cosineSum(0.355768f, 0.487396f, 0.144232f, 0.012604f, twoPi, t, r);
}

float maxDecay(int32_t, int32_t, int32_t, float pi, float t, float r) {
  const float twoPi = 2.0f * pi;
  return cosineSum(0.3125f, 0.46875f, 0.1875f, 0.03125f, twoPi, t, r);
}

}  // namespace weights

int32_t tukeyLength(int32_t n) { return static_cast<int32_t>(static_cast<float>(n) / 10.0f); }

float windowWeights(Window window, int32_t n, int32_t tukeyM, float pi, float* wt) {
  if (n <= 1) {
    // With one value R = N - 1 is zero and every formula divides by it.
    if (n == 1) wt[0] = 1.0f;
    return 1.0f;
  }
  const WindowWeight weight = rowOf(window).weight;
  float sum = 0.0f;
  const float r = static_cast<float>(n - 1);
  for (int32_t i = 1; i <= n; ++i) {
    const float t = static_cast<float>(i - 1);
    const float w = weight(i, n, tukeyM, pi, t, r);
    wt[i - 1] = w;
    sum = sum + w * w;
  }
  return floatSqrt(1.0f / (sum / static_cast<float>(n)));
}

}  // namespace spectrum
