// The spectra of two real records transformed together as the real and
// imaginary parts of one complex record.
#pragma once

#include <cstdint>
#include <vector>

#include "fft.h"

namespace spectrum {

/// Twice the transforms of both records at bin k: A = AR + i·AI of the record
/// in the real part, B = BR + i·BI of the record in the imaginary part.
struct BinPair {
  float AR, AI, BR, BI;
};

/// Separates bin k (1 ... N/2) of the transform XR + i·XI of length N, from
/// bins k and N − k: AR = XR(k) + XR(N−k), AI = XI(k) − XI(N−k),
/// BR = XI(N−k) + XI(k), BI = XR(N−k) − XR(k).
inline BinPair separateBin(const float* XR, const float* XI, int32_t N, int32_t k) {
  return {XR[k] + XR[N - k], XI[k] - XI[N - k], XI[N - k] + XI[k], XR[N - k] - XR[k]};
}

/// One transform of a pass: the two real records in the real and imaginary
/// parts, then their transform, the zero-frequency values and what the record
/// adds to the sums at bins 1 ... half (which terms, the spectrum type's policy tells).
// clang-tidy 14 names the loop variable of the implicit copy of the array members (__i0) here;
// the code declares no such name.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
struct TransformSlot {
  TransformRecord XR, XI;            ///< N values each
  RecordValues terms[4];             ///< half values each
  float mean1 = 0.0f, mean2 = 0.0f;  ///< XR(1) and XI(1) after the transform
};

}  // namespace spectrum
