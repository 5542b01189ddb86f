// The planned transform with 16-wide AVX-512F vectors; compiled with
// -mavx512f and run only where the processor has it.
#include "fft_simd.h"

#if defined(__x86_64__)

// GCC 12 takes the deliberately undefined start value inside its AVX-512
// shuffle intrinsics for an uninitialised use.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include "fft_kernel.h"

namespace spectrum {
namespace {

/// 16-wide single-precision operations for the shared passes.
struct Avx512 {
  using Reg = __m512;
  static constexpr int32_t W = 16;
  static Reg load(const float* p) { return _mm512_loadu_ps(p); }
  static Reg loadAligned(const float* p) { return _mm512_load_ps(p); }
  static void store(float* p, Reg v) { _mm512_storeu_ps(p, v); }
  static Reg set1(float v) { return _mm512_set1_ps(v); }
  static Reg mul(Reg a, Reg b) { return _mm512_mul_ps(a, b); }
  static Reg add(Reg a, Reg b) { return _mm512_add_ps(a, b); }
  static Reg sub(Reg a, Reg b) { return _mm512_sub_ps(a, b); }
  /// 16 x 16 transpose: 4 x 4 transposes inside every 128-bit lane, then the
  /// 4 x 4 transpose of the lanes.
  static void transpose(Reg* r) {
    Reg t[16], s[16];
    for (int32_t i = 0; i < 8; ++i) {
      t[2 * i] = _mm512_unpacklo_ps(r[2 * i], r[2 * i + 1]);
      t[2 * i + 1] = _mm512_unpackhi_ps(r[2 * i], r[2 * i + 1]);
    }
    for (int32_t i = 0; i < 4; ++i) {
      s[4 * i + 0] = _mm512_shuffle_ps(t[4 * i], t[4 * i + 2], 0x44);
      s[4 * i + 1] = _mm512_shuffle_ps(t[4 * i], t[4 * i + 2], 0xEE);
      s[4 * i + 2] = _mm512_shuffle_ps(t[4 * i + 1], t[4 * i + 3], 0x44);
      s[4 * i + 3] = _mm512_shuffle_ps(t[4 * i + 1], t[4 * i + 3], 0xEE);
    }
    // s[4i + k], 128-bit lane j, holds rows 4i ... 4i+3 of column 4j + k.
    for (int32_t k = 0; k < 4; ++k) {
      const Reg u0 = _mm512_shuffle_f32x4(s[k], s[4 + k], 0x44);
      const Reg u1 = _mm512_shuffle_f32x4(s[k], s[4 + k], 0xEE);
      const Reg u2 = _mm512_shuffle_f32x4(s[8 + k], s[12 + k], 0x44);
      const Reg u3 = _mm512_shuffle_f32x4(s[8 + k], s[12 + k], 0xEE);
      r[k] = _mm512_shuffle_f32x4(u0, u2, 0x88);
      r[4 + k] = _mm512_shuffle_f32x4(u0, u2, 0xDD);
      r[8 + k] = _mm512_shuffle_f32x4(u1, u3, 0x88);
      r[12 + k] = _mm512_shuffle_f32x4(u1, u3, 0xDD);
    }
  }
};

}  // namespace

void fftTransformAvx512(const FftTables& tables, float* xr, float* xi) { transformAll<Avx512>(tables, xr, xi); }

}  // namespace spectrum

#endif
