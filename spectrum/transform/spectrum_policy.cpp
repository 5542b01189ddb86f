// The policies' common defaults, the one map from SpectrumType to its policy,
// the type letters and the normalised random error.
#include "spectrum_policy.h"

#include "float_math.h"
#include "policies.h"

namespace spectrum {

// Holds for one channel too; only the cross policy asks for more, when coherence is wanted.
int SpectrumPolicy::termCount(bool) const { return 2; }

// T already contains the transform count, so this also averages the sums.
float SpectrumPolicy::scaling(float dt, int32_t, float T) const { return dt / (T * 2.0f); }

float SpectrumPolicy::scaledMean(float mean, float, float) const { return mean; }

void SpectrumPolicy::derive(const TransformInput&, Spectra&) const {}

bool SpectrumPolicy::results(const TransformInput&, const Spectra&, const FileNames&, console::Listing& listing) const {
  return listing.close();
}

const SpectrumPolicy& policyOf(SpectrumType type) {
  switch (type) {
    case SpectrumType::power: return powerPolicy();
    case SpectrumType::cross: return crossPolicy();
    // Leaves the switch for the shared return below, which also catches values outside the
    // enumeration.
    case SpectrumType::amplitude: break;
  }
  return amplitudePolicy();
}

SpectrumType spectrumTypeOf(char letter) {
  for (SpectrumType type : kSpectrumTypes)
    if (policyOf(type).letter() == letter) return type;
  // An unmatched letter, lower case included, gives the same answer as 'A'.
  return SpectrumType::amplitude;
}

char spectrumLetter(SpectrumType type) { return policyOf(type).letter(); }

float randomError(int16_t dataRecords, bool taperWithoutOverlap) {
  // 16 records give 0.25, or about 0.354 when tapered without overlap.
  float e = 1.0f / floatSqrt(static_cast<float>(dataRecords));
  if (taperWithoutOverlap) e = floatSqrt(2.0f) * e;
  return e;
}

}  // namespace spectrum
