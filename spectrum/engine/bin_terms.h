// What one transform unit adds per bin, for each spectrum type: the terms of
// the two real records held in the real and imaginary parts of one complex
// transform, at bins 1 ... half (bin k at k - 1).
#pragma once

#include <cstddef>
#include <cstdint>

#include "spectral_kernel.h"

namespace spectrum {

/// Bins 1 ... half of the transform XR + i·XI of length N, separated into the
/// transforms of both real records: f(at, b) for bin k at k - 1.
template <class PerBin>
void forEachBin(const float* XR, const float* XI, int32_t N, int32_t half, PerBin f) {
  for (int32_t k = 1; k <= half; ++k) f(static_cast<size_t>(k - 1), separateBin(XR, XI, N, k));
}

/// |A| and |B| into a and b: the amplitude terms.
void amplitudeTerms(const float* XR, const float* XI, int32_t N, int32_t half, float* a, float* b);
/// |A|² and |B|² into a and b: the power terms, and the autospectrum terms of the coherence.
void squaredMagnitudes(const float* XR, const float* XI, int32_t N, int32_t half, float* a, float* b);
/// The co- and quadrature terms of A·conj(B) into co and quad.
void crossTerms(const float* XR, const float* XI, int32_t N, int32_t half, float* co, float* quad);

}  // namespace spectrum
