// What is removed from each segment of a continuous series before its
// window: nothing, its mean, or its least-squares straight line.
#pragma once

#include <cstddef>

namespace spectrum::engine {

/// The detrending of a segment.
enum class Detrend {
  none,    ///< the samples stay as they are
  mean,    ///< the mean removed
  linear,  ///< the least-squares straight line removed
};

/// Mean removal, as the record mode removes a record's mean: Ave = PSUM(x) /
/// float(n) in float (the pairwise sum of stats.h), then x[i] = x[i] - Ave.
/// n of 0 does nothing; n above 2^31 - 1 throws std::invalid_argument.
void removeSegmentMean(float* x, size_t n);

/// Removes the least-squares line over the abscissae i = 0 ... n-1, centred
/// on c = (n - 1) / 2 so that the intercept and the slope are independent:
///   Sx  = sum of x[i]             (double, in the order of i)
///   Sdx = sum of (i - c) * x[i]   (double, in the order of i)
///   Sdd = (n * (n * n - 1)) / 12  (double, the closed form of sum of (i - c)^2)
///   mean = Sx / n, slope = Sdx / Sdd
///   x[i] = float(x[i] - (mean + slope * (i - c)))   (double, rounded once)
/// The sums are kept in double: a float running sum over a segment of 2^20
/// points would lose the line's slope. A single value becomes 0; n of 0
/// does nothing.
void removeSegmentLine(float* x, size_t n);

/// Applies `kind` to x[0 ... n-1] in place.
void detrendSegment(Detrend kind, float* x, size_t n);

}  // namespace spectrum::engine
