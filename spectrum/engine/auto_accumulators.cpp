// The amplitude and power accumulators.
#include "engine/auto_accumulators.h"

#include <cmath>

#include "common/float_math.h"
#include "engine/bin_terms.h"
#include "stats.h"

namespace spectrum {

// Turns the transforms of record pairs into averaged amplitude or power spectra. For each unit,
// binTerms writes two terms per bin into a slot and add takes the slot into the shared sums. Once
// the last unit is in, finish reads those sums, scales them for each channel and reports whether
// the results stayed finite.
AutoAccumulator::AutoAccumulator(const TransformInput& in)
    : in_(in), sums_(in.channels, in.layout.half, termCount(in.coherence)) {}

void AmplitudeAccumulator::binTerms(const float* XR, const float* XI, TransformSlot& slot) const {
  amplitudeTerms(XR, XI, in_.layout.points, in_.layout.half, slot.terms[0].data(), slot.terms[1].data());
}

TransformOutcome AmplitudeAccumulator::finish(const StageScale& scale) const {
  AmplitudeSpectra s;
  s.axis = BinAxis{in_.layout.half, scale.df};
  s.channels = in_.channels;
  const float c = in_.dt / (static_cast<float>(scale.count) * 2.0f);
  bool finite = true;
  for (int ch = 0; ch < in_.channels; ++ch) {
    const float mean = sums_.meanSum(ch) / scale.T;
    // Equals meanSum × Δt / count up to rounding; cancelling T by hand can change the last float
    // digits.
    s.zeroFrequency[ch] = mean * scale.T * c * 2.0f;
    std::vector<float>& amplitude = s.amplitude[static_cast<size_t>(ch)];
    sums_.scaled(ch, c, amplitude);
    finite = finite && finiteValues(amplitude) && std::isfinite(s.zeroFrequency[ch]);
  }
  return {finite ? TransformFailure::none : TransformFailure::spectraNotFinite, std::move(s)};
}

void PowerAccumulator::binTerms(const float* XR, const float* XI, TransformSlot& slot) const {
  squaredMagnitudes(XR, XI, in_.layout.points, in_.layout.half, slot.terms[0].data(), slot.terms[1].data());
}

TransformOutcome PowerAccumulator::finish(const StageScale& scale) const {
  PowerSpectra s;
  s.axis = BinAxis{in_.layout.half, scale.df};
  s.channels = in_.channels;
  const float c = in_.dt / (scale.T * 2.0f);
  bool finite = true;
  for (int ch = 0; ch < in_.channels; ++ch) {
    s.mean[ch] = sums_.meanSum(ch) / scale.T;
    std::vector<float>& density = s.density[static_cast<size_t>(ch)];
    sums_.scaled(ch, c, density);
    finite = finite && finiteValues(density) && std::isfinite(s.mean[ch]);
  }
  // Non-finite densities end the work here, before the RMS values and random error are set; the
  // spectra are still handed back.
  if (!finite) return {TransformFailure::spectraNotFinite, std::move(s)};
  bool derivedFinite = true;
  for (int ch = 0; ch < in_.channels; ++ch) {
    // Density times bin width, summed from bin 1, leaves out the mean. Finite densities can still
    // overflow in this sum, hence the second check.
    s.rms[ch] = floatSqrt(PSUM(s.density[static_cast<size_t>(ch)].data(), s.axis.half) * s.axis.df);
    derivedFinite = derivedFinite && std::isfinite(s.rms[ch]);
  }
  s.randomError = randomError(in_.dataRecords, in_.taper && !in_.overlap);
  return {derivedFinite ? TransformFailure::none : TransformFailure::derivedNotFinite, std::move(s)};
}

float randomError(int16_t dataRecords, bool taperWithoutOverlap) {
  float e = 1.0f / floatSqrt(static_cast<float>(dataRecords));
  // With 50 records, 1 / √50 = 0.141 becomes 0.2.
  if (taperWithoutOverlap) e = floatSqrt(2.0f) * e;
  return e;
}

}  // namespace spectrum
