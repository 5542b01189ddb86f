// The planned transform with 4-wide SSE2 vectors.
#include "fft_simd.h"

#if defined(__x86_64__)

#include <emmintrin.h>

#include "fft_kernel.h"

namespace spectrum {
namespace {

/// 4-wide single-precision operations for the shared passes.
struct Sse2 {
  using Reg = __m128;
  // The first pass does two stages on 4 x 4 tiles. With 16 points there is one tile, and a single
  // four-register pass at half-span 4 finishes the transform.
  static constexpr int32_t W = 4;
  static Reg load(const float* p) { return _mm_loadu_ps(p); }
  // Needs a 16-byte boundary, which twiddle indices that are multiples of 4 keep.
  static Reg loadAligned(const float* p) { return _mm_load_ps(p); }
  static void store(float* p, Reg v) { _mm_storeu_ps(p, v); }
  static Reg set1(float v) { return _mm_set1_ps(v); }
  static Reg mul(Reg a, Reg b) { return _mm_mul_ps(a, b); }
  static Reg add(Reg a, Reg b) { return _mm_add_ps(a, b); }
  static Reg sub(Reg a, Reg b) { return _mm_sub_ps(a, b); }
  // The macro assigns its results back to the four registers it is given.
  static void transpose(Reg* r) { _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]); }
};

}  // namespace

void fftTransformSse2(const FftTables& tables, float* xr, float* xi) { transformAll<Sse2>(tables, xr, xi); }

}  // namespace spectrum

#endif
