// The continuous filter of one channel and the settling estimate.
#include "engine/continuous_filter.h"

#include <cmath>
#include <limits>

namespace spectrum::engine {

ContinuousFilter::ContinuousFilter(const filter::Design& d) : cascade_(d) {}

void ContinuousFilter::run(float* block, size_t n) {
  // Cascade::process takes 32-bit counts: a longer block goes in pieces,
  // which the carried history joins without a seam.
  constexpr size_t kLargestPiece = static_cast<size_t>(std::numeric_limits<int32_t>::max());
  size_t done = 0;
  while (done < n) {
    const size_t piece = n - done < kLargestPiece ? n - done : kLargestPiece;
    cascade_.process(block + done, static_cast<int32_t>(piece));
    done += piece;
  }
  samplesFiltered_ += n;
}

Settling settlingEstimate(const filter::Design& d, double fraction) {
  const double largest = filter::largestPoleMagnitude(d);
  Settling s;
  if (!(largest < 1.0)) {  // also a magnitude that is not a number
    s.settles = false;
    return s;
  }
  if (largest <= 0.0) return s;
  const double n = std::ceil(std::log(fraction) / std::log(largest));
  s.samples = n > 0.0 ? static_cast<uint64_t>(n) : 0;
  return s;
}

}  // namespace spectrum::engine
