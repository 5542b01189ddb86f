// The planned transform with 8-wide AVX2 vectors; compiled with -mavx2 and
// run only where the processor has it.
#include "fft_simd.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include "fft_kernel.h"

namespace spectrum {
namespace {

/// 8-wide single-precision operations for the shared passes.
struct Avx2 {
  using Reg = __m256;
  // The width fixes the tile at 8 x 8 values, so the first pass covers three stages and needs at
  // least 64 points.
  static constexpr int32_t W = 8;
  static Reg load(const float* p) { return _mm256_loadu_ps(p); }
  // The address must be a multiple of 32 bytes. Only twiddles are loaded this way: their index is
  // a sum of multiples of l and a, both multiples of 8 here.
  static Reg loadAligned(const float* p) { return _mm256_load_ps(p); }
  static void store(float* p, Reg v) { _mm256_storeu_ps(p, v); }
  static Reg set1(float v) { return _mm256_set1_ps(v); }
  // Products are rounded before butterfly adds or subtracts them. A fused multiply-add would round
  // once instead of twice and lose the bit-identity with FFT.
  static Reg mul(Reg a, Reg b) { return _mm256_mul_ps(a, b); }
  static Reg add(Reg a, Reg b) { return _mm256_add_ps(a, b); }
  static Reg sub(Reg a, Reg b) { return _mm256_sub_ps(a, b); }
  /// 8 x 8 transpose: pairs, then quadruples, then the 128-bit halves.
  static void transpose(Reg* r) {
    // Unpacking works inside each 128-bit half: t0 holds columns 0 and 1 of rows 0 and 1 low,
    // columns 4 and 5 high.
    const Reg t0 = _mm256_unpacklo_ps(r[0], r[1]);
    const Reg t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const Reg t2 = _mm256_unpacklo_ps(r[2], r[3]);
    const Reg t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const Reg t4 = _mm256_unpacklo_ps(r[4], r[5]);
    const Reg t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const Reg t6 = _mm256_unpacklo_ps(r[6], r[7]);
    const Reg t7 = _mm256_unpackhi_ps(r[6], r[7]);
    // 0x44 joins the lower pairs of each half and 0xEE the upper ones, so s0 is column 0 of rows 0
    // to 3, then column 4.
    const Reg s0 = _mm256_shuffle_ps(t0, t2, 0x44);
    const Reg s1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const Reg s2 = _mm256_shuffle_ps(t1, t3, 0x44);
    const Reg s3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const Reg s4 = _mm256_shuffle_ps(t4, t6, 0x44);
    const Reg s5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const Reg s6 = _mm256_shuffle_ps(t5, t7, 0x44);
    const Reg s7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    // 0x20 joins the low halves and 0x31 the high ones: s0 and s4 give columns 0 and 4.
    r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
    r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
    r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
    r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
    r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
    r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
    r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
    r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
  }
};

}  // namespace

void fftTransformAvx2(const FftTables& tables, float* xr, float* xi) { transformAll<Avx2>(tables, xr, xi); }

}  // namespace spectrum

#endif
