// LINFIT, the random errors of the cross estimates and the phase adjustment.
#include "phase.h"

#include <algorithm>
#include <cmath>

#include "common/float_math.h"

namespace spectrum {

namespace {

// One turn added (direction +1) or taken away (-1), in float.
inline float turn(float p, float twoPi, int direction) { return direction > 0 ? p + twoPi : p - twoPi; }

// True while the phase is still outside the band on the side of `direction`.
inline bool outside(float p, float limit, int direction) { return direction > 0 ? p < limit : p > limit; }

// Binade of a nonzero float: its sign and exponent (frexp's).
inline int binade(float v) {
  int e = 0;
  std::frexp(v, &e);
  return v < 0.0f ? -1000 - e : e;
}

// Turns whole turns one by one while the phase is outside the band, as the
// loop of the phase adjustment does. Within one binade the float grid is
// even, so once two turns in a row moved the phase by the same amount d,
// every further turn in that binade moves it by d again; whole runs of such
// turns are taken at once (p + n·d is exact there), stopping short of the
// binade's edge and of the band, where the turns go on one by one.
float turnIntoBand(float p, float limit, float twoPi, int direction) {
  while (outside(p, limit, direction)) {
    const float once = turn(p, twoPi, direction);
    if (once == p) break;  // a turn no longer changes the phase
    const float twice = outside(once, limit, direction) ? turn(once, twoPi, direction) : once;
    const float d = once - p;
    if (twice == once || twice - once != d || p == 0.0f || binade(p) != binade(twice)) {
      p = once;
      continue;
    }
    // The binade's edge in the direction the phase moves.
    int e = 0;
    std::frexp(twice, &e);
    const double edge = (twice > 0.0f) == (d > 0.0f) ? std::ldexp(twice > 0.0f ? 1.0 : -1.0, e)
                                                     : std::ldexp(twice > 0.0f ? 0.5 : -0.5, e);
    const double toEdge = (edge - static_cast<double>(twice)) / static_cast<double>(d);
    const double toBand = (static_cast<double>(limit) - static_cast<double>(twice)) / static_cast<double>(d);
    const double runs = std::floor(std::min(toEdge, toBand)) - 2.0;
    const float jumped =
        runs >= 1.0 ? static_cast<float>(static_cast<double>(twice) + runs * static_cast<double>(d)) : twice;
    p = binade(jumped) == binade(twice) && outside(jumped, limit, direction) ? jumped : twice;
  }
  return p;
}

}  // namespace

float intoBand(float p, float pred, float pi, float twoPi) {
  if (!std::isfinite(pred)) return p;
  p = turnIntoBand(p, pred - pi, twoPi, +1);
  return turnIntoBand(p, pred + pi, twoPi, -1);
}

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

bool adjustPhase(float* P, const float* E, int32_t half, float df, float pi, float twoPi, int32_t* stoppedAt) {
  const int32_t first = kPhaseWindow + 1;  // the first bin that may move
  if (stoppedAt) *stoppedAt = 0;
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
    if (sum / bins > kPhaseErrorLimit) {
      if (stoppedAt) *stoppedAt = K;
      break;
    }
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

void followFirstBins(float* P, const float* E, int32_t half, float pi, float twoPi) {
  if (half < kPhaseWindow + 1) return;
  float sum = 0.0f;
  for (int32_t j = 1; j <= kPhaseWindow; ++j) sum = sum + E[j - 1];
  if (!(sum / static_cast<float>(kPhaseWindow) <= kPhaseErrorLimit)) return;
  for (int32_t j = 2; j <= kPhaseWindow; ++j) P[j - 1] = intoBand(P[j - 1], P[j - 2], pi, twoPi);
}

}  // namespace spectrum
