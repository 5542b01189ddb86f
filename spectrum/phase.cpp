// LINFIT, the random errors of the cross estimates and the phase adjustment.
#include "phase.h"

#include <cmath>

#include "float_math.h"

namespace spectrum {

namespace {

// Adds (or takes away) whole turns while the phase lies below (above) the
// band of ±pi about pred. A step that no longer changes the phase, or a
// prediction that is not finite, ends the loop: neither can bring the phase
// into the band.
float intoBand(float p, float pred, float pi, float twoPi) {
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

}  // namespace

void LINFIT(const float* x, const float* y, int16_t n, float& intercept, float& slope) {
  float sx = 0.0f, sxx = 0.0f, sy = 0.0f, sxy = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    sx = sx + x[i];
    sxx = sxx + x[i] * x[i];
    sy = sy + y[i];
    sxy = sxy + x[i] * y[i];
  }
  const float fn = static_cast<float>(n);
  const float d = fn * sxx - sx * sx;
  intercept = (sxx * sy - sx * sxy) / d;
  slope = (fn * sxy - sx * sy) / d;
}

RandomErrors randomErrors(float gamma2, int16_t n, bool doubled, float twoPi) {
  const float g = floatSqrt(gamma2);
  float rest = 1.0f - gamma2;
  if (rest < 0.0f) rest = 0.0f;
  const float rootN = floatSqrt(static_cast<float>(n));
  const float root2N = floatSqrt(static_cast<float>(2 * static_cast<int32_t>(n)));
  const float root2 = floatSqrt(2.0f);
  RandomErrors e;
  e.magnitude = 1.0f / (g * rootN);
  e.phaseDegrees = ((floatSqrt(rest) / (g * root2N)) * 360.0f) / twoPi;
  e.coherence = (root2 * rest) / (g * rootN);
  if (doubled) {
    e.magnitude = e.magnitude * root2;
    e.phaseDegrees = e.phaseDegrees * root2;
    e.coherence = e.coherence * root2;
  }
  return e;
}

bool adjustPhase(float* P, const float* E, int32_t half, float df, float pi, float twoPi) {
  const int32_t first = kPhaseWindow + 1;  // the first bin that may move
  if (half < first) return false;
  // Bin j is element j - 1 of P and E.
  float freq[kPhaseWindow], phw[kPhaseWindow];
  for (int32_t i = 1; i <= kPhaseWindow; ++i) {
    freq[i - 1] = static_cast<float>(i) * df;
    phw[i - 1] = P[i - 1];
  }
  // The error window centred on the last bin of the fit, cut at half.
  float sum = 0.0f;
  for (int32_t j = NSD + 1; j <= kPhaseWindow + NSD && j <= half; ++j) sum = sum + E[j - 1];
  for (int32_t K = first; K <= half; ++K) {
    if (K + NSD <= half)
      sum = sum + E[K + NSD - 1] - E[K - NSD - 2];
    else
      sum = sum - E[K - NSD - 2];
    const int32_t top = K + NSD <= half ? K + NSD : half;
    const float bins = static_cast<float>(top - (K - NSD) + 1);
    if (sum / bins > kPhaseErrorLimit) break;
    float a = 0.0f, b = 0.0f;
    LINFIT(freq, phw, static_cast<int16_t>(kPhaseWindow), a, b);
    const float pred = static_cast<float>(K) * b * df + a;
    P[K - 1] = intoBand(P[K - 1], pred, pi, twoPi);
    for (int32_t i = 1; i <= kPhaseWindow; ++i) {
      freq[i - 1] = static_cast<float>(K + i - kPhaseWindow) * df;
      phw[i - 1] = P[K + i - kPhaseWindow - 1];
    }
  }
  return true;
}

}  // namespace spectrum
