// The policies of the spectrum types, each defined beside its formulas:
// amplitude and power (auto_spectra.cpp), cross (cross_spectrum.cpp).
#pragma once

#include "spectrum_policy.h"

namespace spectrum {

const SpectrumPolicy& amplitudePolicy();
const SpectrumPolicy& powerPolicy();
const SpectrumPolicy& crossPolicy();

/// Bins 1 ... half of the transform XR + i·XI of length N, separated into the
/// transforms of both real records: f(at, b) for bin k at k - 1.
template <class PerBin>
void forEachBin(const float* XR, const float* XI, int32_t N, int32_t half, PerBin f) {
  for (int32_t k = 1; k <= half; ++k) f(static_cast<size_t>(k - 1), separateBin(XR, XI, N, k));
}

/// |A|² and |B|² of the two records at bins 1 ... half into a and b (bin k
/// at k - 1): the power terms, and the autospectrum terms of the coherence.
void squaredMagnitudes(const float* XR, const float* XI, int32_t N, int32_t half, float* a, float* b);

}  // namespace spectrum
