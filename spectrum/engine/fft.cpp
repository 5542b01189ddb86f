// The reference transform FFT and the plan that reproduces it bit for bit
// with twiddle tables and vector code.
#include "fft.h"

#include "common/float_math.h"

#include "fft_simd.h"

#include <cmath>
#include <utility>

namespace spectrum {

namespace {

// Angle of butterfly group g (1-based) at half-span L: (1 - g) * pi / L in float.
float groupAngle(int32_t g, int32_t halfSpan, float pi) {
  return static_cast<float>(1 - g) * pi / static_cast<float>(halfSpan);
}

// One butterfly between positions i and j with twiddle (wr, wi).
inline void butterfly(float* xr, float* xi, int32_t i, int32_t j, float wr, float wi) {
  const float tr = wr * xr[j] - wi * xi[j];
  const float ti = wr * xi[j] + wi * xr[j];
  xr[j] = xr[i] - tr;
  xi[j] = xi[i] - ti;
  xr[i] = xr[i] + tr;
  xi[i] = xi[i] + ti;
}

// Walks the bit-reversal recurrence and calls swap(i, j) for every pair j > i.
template <typename Swap>
void forEachReversalPair(int32_t n, Swap swap) {
  int32_t j = 0;
  for (int32_t i = 1; i <= n - 1; ++i) {
    int32_t k = n;
    do {
      k = k / 2;
    } while (j + k > n - 1);
    j = (j % k) + k;
    if (j > i) swap(i, j);
  }
}

}  // namespace

void fftBitReverse(float* xr, float* xi, int32_t n) {
  forEachReversalPair(n, [xr, xi](int32_t i, int32_t j) {
    std::swap(xr[i], xr[j]);
    std::swap(xi[i], xi[j]);
  });
}

void FFT(float* xr, float* xi, int32_t m) {
  int32_t n = 1;
  for (int32_t s = 0; s < m; ++s) n *= 2;
  fftBitReverse(xr, xi, n);
  const float pi = programPi();
  for (int32_t l = 1; l < n; l = 2 * l) {
    const int32_t le = 2 * l;
    for (int32_t g = 1; g <= l; ++g) {
      const float angle = groupAngle(g, l, pi);
      const float wr = floatCos(angle);
      const float wi = floatSin(angle);
      // 1-based element numbers I = g, g + LE, ... become 0-based positions.
      for (int32_t i = g - 1; i < n; i += le) butterfly(xr, xi, i, i + l, wr, wi);
    }
  }
}

FftPlan::FftPlan(int32_t m) : m_(m), n_(1), best_(bestPath()) {
  for (int32_t s = 0; s < m; ++s) n_ *= 2;
  forEachReversalPair(n_, [this](int32_t i, int32_t j) {
    swaps_.push_back(i);
    swaps_.push_back(j);
  });
  const float pi = programPi();
  twiddles_.assign(wiOffset() + static_cast<size_t>(n_), 0.0f);
  float* wr = twiddles_.data() + wrOffset();
  float* wi = twiddles_.data() + wiOffset();
  for (int32_t l = 1; l < n_; l = 2 * l) {
    for (int32_t g = 1; g <= l; ++g) {
      const float angle = groupAngle(g, l, pi);
      wr[l + g - 1] = floatCos(angle);
      wi[l + g - 1] = floatSin(angle);
    }
  }
}

FftPath FftPlan::bestPath() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2")) return FftPath::sse2;
  if (!__builtin_cpu_supports("avx512f")) return FftPath::avx2;
  return FftPath::avx512;
#else
  return FftPath::scalar;
#endif
}

void FftPlan::transform(float* xr, float* xi) const { transform(xr, xi, best_); }

void FftPlan::transform(float* xr, float* xi, FftPath path) const {
  if (path > best_) path = best_;
#if defined(__x86_64__)
  const FftTables tables{m_, twiddles_.data() + wrOffset(), twiddles_.data() + wiOffset()};
  switch (path) {
    case FftPath::avx512:
      if (m_ >= kAvx512MinExponent) return fftTransformAvx512(tables, xr, xi);
      [[fallthrough]];
    case FftPath::avx2:
      if (m_ >= kAvx2MinExponent) return fftTransformAvx2(tables, xr, xi);
      [[fallthrough]];
    case FftPath::sse2:
      if (m_ >= kSse2MinExponent) return fftTransformSse2(tables, xr, xi);
      [[fallthrough]];
    case FftPath::scalar: break;
  }
#endif
  transformScalar(xr, xi);
}

void FftPlan::transformScalar(float* xr, float* xi) const {
  for (size_t p = 0; p < swaps_.size(); p += 2) {
    std::swap(xr[swaps_[p]], xr[swaps_[p + 1]]);
    std::swap(xi[swaps_[p]], xi[swaps_[p + 1]]);
  }
  // The butterflies of one stage touch disjoint pairs, so walking each block
  // of LE positions group by group gives the same values as FFT's order.
  for (int32_t l = 1; l < n_; l = 2 * l) {
    const int32_t le = 2 * l;
    const float* wr = twiddles_.data() + wrOffset() + l;
    const float* wi = twiddles_.data() + wiOffset() + l;
    for (int32_t base = 0; base < n_; base += le) {
      float* ar = xr + base;
      float* ai = xi + base;
      float* br = ar + l;
      float* bi = ai + l;
      for (int32_t g = 0; g < l; ++g) {
        const float tr = wr[g] * br[g] - wi[g] * bi[g];
        const float ti = wr[g] * bi[g] + wi[g] * br[g];
        br[g] = ar[g] - tr;
        bi[g] = ai[g] - ti;
        ar[g] = ar[g] + tr;
        ai[g] = ai[g] + ti;
      }
    }
  }
}

}  // namespace spectrum
