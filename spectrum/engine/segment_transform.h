// What the continuous mode's estimators (welch, multi_cross, spectrogram)
// share: the check of a segment's length, step and sample rate, the window
// and the FFT plan of one length with its two records, and the separation of
// two real records transformed together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/fft.h"
#include "engine/spectral_kernel.h"
#include "engine/spectral_windows.h"

namespace spectrum::engine {

/// The exponent m of N = 2^m; throws std::invalid_argument when N is no
/// power of two in 2 ... 2^26.
int32_t segmentExponent(size_t n);

/// Throws std::invalid_argument when the length is no power of two in
/// 2 ... 2^26, the step lies outside 1 ... length or the sample rate is not
/// positive (in that order).
void checkSegmenting(size_t length, size_t step, double sampleRate);

/// Bin k (0 ... N/2) of the two real records in XR + i XI as twice their
/// transforms; the DC bin from XR[0] and XI[0] alone (its mirror is itself).
inline BinPair segmentBin(const float* XR, const float* XI, int32_t N, int32_t k) {
  if (k == 0) return {XR[0] + XR[0], 0.0f, XI[0] + XI[0], 0.0f};
  return separateBin(XR, XI, N, k);
}

/// re^2 + im^2.
inline double squared(double re, double im) { return re * re + im * im; }

/// c(k) of a one-sided spectrum: 1 at DC and at N/2 (`half`), else 2.
inline double oneSided(size_t k, size_t half) { return k == 0 || k == half ? 1.0 : 2.0; }

/// A window of one segment length, its FFT plan and the two records of one
/// transform: the real part (real()) and the imaginary part (imag()).
class SegmentTransform {
 public:
  /// Throws std::invalid_argument as segmentExponent does.
  SegmentTransform(SpectralWindow window, size_t length);

  size_t length() const { return length_; }
  const std::vector<float>& weights() const { return weights_; }
  float* real() { return xr_.data(); }
  float* imag() { return xi_.data(); }

  /// to[i] = w[i] x[i] over the segment.
  void windowInto(const float* x, float* to) const;
  /// Zeroes the imaginary part (a record transformed alone).
  void clearImag();
  /// Transforms real() + i imag() in place.
  void transform();
  /// Bin k (0 ... N/2) of both records of the last transform (segmentBin).
  BinPair bin(int32_t k) const { return segmentBin(xr_.data(), xi_.data(), static_cast<int32_t>(length_), k); }

 private:
  size_t length_;
  std::vector<float> weights_;
  FftPlan plan_;
  TransformRecord xr_, xi_;
};

}  // namespace spectrum::engine
