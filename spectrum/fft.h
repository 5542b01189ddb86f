// Fast Fourier transform of a complex record held as two float arrays.
#pragma once

#include <cstdint>
#include <vector>

namespace spectrum {

/// The program's pi: arcsin(1.0) times 2.0 in single precision (3.14159274).
float program_pi();

/// Puts the first n = 2^m values of xr and xi into bit-reversed order in place,
/// exchanging each pair of positions exactly once.
void fft_bit_reverse(float* xr, float* xi, int32_t n);

/// In-place forward transform of the 2^m complex values (xr[k], xi[k]):
/// X(k) = sum x(n) exp(-2 pi i n k / N), unscaled, natural order. Radix-2
/// decimation in time with the twiddle factors computed for every group.
void FFT(float* xr, float* xi, int32_t m);

/// The same transform with the twiddle factors and the exchange pairs worked
/// out once for a given m. Gives results bit-identical to FFT; build one plan
/// per record length, then call transform for every record.
class FftPlan {
 public:
  explicit FftPlan(int32_t m);

  /// Transforms the 2^m complex values in place, exactly as FFT does.
  void transform(float* xr, float* xi) const;

  int32_t size() const { return n_; }

 private:
  int32_t n_;
  std::vector<int32_t> swaps_;  // position pairs (i, j), i < j, in FFT's order
  std::vector<float> wr_;       // twiddle of group g at half-span L: [L - 1 + g - 1]
  std::vector<float> wi_;
};

}  // namespace spectrum
