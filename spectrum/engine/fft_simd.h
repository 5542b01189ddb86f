// Entry points of the vector transform paths, one per instruction set.
#pragma once

#include <cstdint>

namespace spectrum {

/// What a vector path needs of a plan: the exponent and the twiddle tables
/// (twiddle of 0-based group g at half-span L at index L + g; every stage of
/// 16 or more groups starts on a 64-byte boundary).
struct FftTables {
  int32_t m;
  const float* wr;
  const float* wi;
};

/// Smallest exponent each vector path handles: its first pass works on square
/// tiles of W x W values, W the vector width, which needs N >= W * W.
constexpr int32_t kSse2MinExponent = 4;
constexpr int32_t kAvx2MinExponent = 6;
constexpr int32_t kAvx512MinExponent = 8;

/// The bit-reversal and all stages of the transform with 4-wide SSE2 vectors;
/// tables.m >= kSse2MinExponent.
void fftTransformSse2(const FftTables& tables, float* xr, float* xi);

/// The same with 8-wide AVX2 vectors; tables.m >= kAvx2MinExponent. Run only
/// where the processor has AVX2.
void fftTransformAvx2(const FftTables& tables, float* xr, float* xi);

/// The same with 16-wide AVX-512F vectors; tables.m >= kAvx512MinExponent.
/// Run only where the processor has AVX-512F.
void fftTransformAvx512(const FftTables& tables, float* xr, float* xi);

}  // namespace spectrum
