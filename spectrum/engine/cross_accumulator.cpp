// The cross-spectrum accumulator.
#include "engine/cross_accumulator.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

#include "common/float_math.h"
#include "engine/bin_terms.h"
#include "phase.h"
#include "stats.h"

namespace spectrum {
namespace {

/// True when x lies in the normal float range (zero and infinity do not).
bool normalFloat(float x) { return x >= std::numeric_limits<float>::min() && x <= std::numeric_limits<float>::max(); }

// |G| = sqrt(C² + Q²) in single precision. Below about 1.1E-19 the squares
// leave the normal float range and the sum loses its digits or becomes zero;
// above about 1.8E19 it overflows, though |G| itself fits; there the
// magnitude comes from the same formula in double.
float magnitude(float c, float q) {
  const float squares = c * c + q * q;
  if (normalFloat(squares) || (c == 0.0f && q == 0.0f)) return floatSqrt(squares);
  return static_cast<float>(std::sqrt(static_cast<double>(c) * c + static_cast<double>(q) * q));
}

// γ² = |G|² / (G22 × G11) in single precision, or in double where a square
// or the product of the densities leaves the normal float range.
float coherence(float g, float g22, float g11) {
  const float squared = g * g, product = g22 * g11;
  if ((normalFloat(squared) || g == 0.0f) && normalFloat(product)) return squared / product;
  return static_cast<float>(static_cast<double>(g) * g / (static_cast<double>(g22) * g11));
}

}  // namespace

CrossAccumulator::CrossAccumulator(const TransformInput& in)
    : in_(in), sums_(in.channels, in.layout.half, termCount(in.coherence)) {}

void CrossAccumulator::binTerms(const float* XR, const float* XI, TransformSlot& slot) const {
  const int32_t N = in_.layout.points, half = in_.layout.half;
  crossTerms(XR, XI, N, half, slot.terms[0].data(), slot.terms[1].data());
  if (in_.coherence) squaredMagnitudes(XR, XI, N, half, slot.terms[2].data(), slot.terms[3].data());
}

TransformOutcome CrossAccumulator::finish(const StageScale& scale) const {
  CrossSpectra s;
  s.axis = BinAxis{in_.layout.half, scale.df};
  s.coherence = in_.coherence;
  const float c = in_.dt / (scale.T * 2.0f);
  for (int ch = 0; ch < 2; ++ch) s.mean[ch] = sums_.meanSum(ch) / scale.T;
  sums_.scaled(0, c, s.co);
  sums_.scaled(1, c, s.quad);
  bool finite = finiteValues(s.co) && finiteValues(s.quad);
  if (s.coherence)
    for (int ch = 0; ch < 2; ++ch) {
      std::vector<float>& autoSpectrum = s.autoSpectrum[static_cast<size_t>(ch)];
      sums_.scaled(2 + ch, c, autoSpectrum);
      finite = finite && finiteValues(autoSpectrum);
    }
  finite = finite && std::isfinite(s.mean[0]) && std::isfinite(s.mean[1]);
  if (!finite) return {TransformFailure::spectraNotFinite, std::move(s)};
  s.rxy = PSUM(s.co.data(), s.axis.half) * s.axis.df;
  derive(s);
  return {std::isfinite(s.rxy) ? TransformFailure::none : TransformFailure::derivedNotFinite, std::move(s)};
}

void CrossAccumulator::derive(CrossSpectra& s) const {
  const size_t half = static_cast<size_t>(s.axis.half);
  s.magnitude.resize(half);
  s.phase.resize(half);
  if (s.coherence)
    for (std::vector<float>* v :
         {&s.coherenceFunction, &s.magnitudeError, &s.phaseDeviation, &s.coherenceError, &s.adjustedPhase})
      v->resize(half);
  const bool doubled = in_.taper && !in_.overlap;
  for (size_t k = 0; k < half; ++k) {
    const float g = magnitude(s.co[k], s.quad[k]);
    const float theta = floatAtan2(s.quad[k], s.co[k]);
    s.magnitude[k] = g;
    s.phase[k] = theta;
    if (!s.coherence) continue;
    s.adjustedPhase[k] = theta;
    const float gamma2 = coherence(g, s.autoSpectrum[1][k], s.autoSpectrum[0][k]);
    s.coherenceFunction[k] = gamma2;
    const RandomErrors e = randomErrors(gamma2, in_.dataRecords, doubled, in_.constants.twoPi);
    s.magnitudeError[k] = e.magnitude;
    s.phaseDeviation[k] = e.phaseDegrees;
    s.coherenceError[k] = e.coherence;
  }
  if (s.coherence)
    s.phaseAdjusted = adjustPhase(s.adjustedPhase.data(), s.phaseDeviation.data(), s.axis.half, s.axis.df,
                                  in_.constants.pi, in_.constants.twoPi, &s.adjustmentStop);
}

}  // namespace spectrum
