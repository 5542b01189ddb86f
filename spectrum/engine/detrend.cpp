// Mean and straight-line removal over one segment.
#include "engine/detrend.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "engine/stats.h"

namespace spectrum::engine {

void removeSegmentMean(float* x, size_t n) {
  if (n == 0) return;
  // PSUM and removeMean count in 32 bits; a segment is far shorter.
  if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw std::invalid_argument("segment too long for the mean removal");
  const int32_t count = static_cast<int32_t>(n);
  const float ave = PSUM(x, count) / static_cast<float>(count);
  removeMean(x, count, ave);
}

void removeSegmentLine(float* x, size_t n) {
  if (n == 0) return;
  if (n == 1) {
    // A line through one point is not determined; its residual is taken as 0.
    x[0] = 0.0f;
    return;
  }
  const double count = static_cast<double>(n);
  const double centre = (count - 1.0) / 2.0;
  double sx = 0.0;
  double sdx = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(i) - centre;
    sx = sx + x[i];
    sdx = sdx + d * x[i];
  }
  const double sdd = (count * (count * count - 1.0)) / 12.0;
  const double mean = sx / count;
  const double slope = sdx / sdd;
  for (size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(i) - centre;
    x[i] = static_cast<float>(x[i] - (mean + slope * d));
  }
}

void detrendSegment(Detrend kind, float* x, size_t n) {
  switch (kind) {
    case Detrend::none: return;
    case Detrend::mean: removeSegmentMean(x, n); return;
    case Detrend::linear: removeSegmentLine(x, n); return;
  }
}

}  // namespace spectrum::engine
