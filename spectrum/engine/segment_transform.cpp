// The continuous mode's shared segment transform.
#include "engine/segment_transform.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace spectrum::engine {

namespace {

constexpr size_t kLongestSegment = size_t{1} << 26;

}  // namespace

int32_t segmentExponent(size_t n) {
  // For a power of two, n & (n - 1) clears the single set bit and leaves zero: 1024 passes, 1000
  // throws.
  if (n < 2 || n > kLongestSegment || (n & (n - 1)) != 0)
    throw std::invalid_argument("segment length is no power of two in 2 ... 2^26");
  // The check above bounds this loop; n = 8 steps past 1, 2 and 4 and stops at m = 3.
  int32_t m = 0;
  while ((size_t{1} << m) < n) ++m;
  return m;
}

void checkSegmenting(size_t length, size_t step, double sampleRate) {
  // Called only for its exception; the exponent is discarded.
  segmentExponent(length);
  if (step < 1 || step > length) throw std::invalid_argument("segment step outside 1 ... length");
  // The negated comparison also rejects NaN, which a plain sampleRate <= 0.0 would let through.
  if (!(sampleRate > 0.0) || !std::isfinite(sampleRate)) throw std::invalid_argument("sample rate not positive");
}

SegmentTransform::SegmentTransform(SpectralWindow window, size_t length)
    : length_(length),
      weights_(spectralWindowWeights(window, length)),
      plan_(segmentExponent(length)),
      xr_(length),
      xi_(length) {}

void SegmentTransform::windowInto(const float* x, float* to) const {
  const float* const w = weights_.data();
  for (size_t i = 0; i < length_; ++i) to[i] = w[i] * x[i];
}

// The transform works in place, so xi_ holds the previous result until it is overwritten or zeroed
// here.
void SegmentTransform::clearImag() { std::fill(xi_.begin(), xi_.end(), 0.0f); }

void SegmentTransform::transform() { plan_.transform(xr_.data(), xi_.data()); }

}  // namespace spectrum::engine
