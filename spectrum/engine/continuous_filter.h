// One channel's recursive filter run across a continuous series that arrives
// in blocks of any size: the cascade starts from rest at the series' first
// sample and its history is carried from block to block, so the output is
// that of one run over the whole series at once, bit for bit. The record
// mode's FILTER, which starts every record from rest, is a different thing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/filter.h"

namespace spectrum::engine {

/// A channel's cascade over a continuous series; each channel has its own.
class ContinuousFilter {
 public:
  /// The cascade of design d, at rest before the first sample.
  explicit ContinuousFilter(const filter::Design& d);

  /// Filters the next n samples of the series in place, continuing from the
  /// history the previous blocks left; n of 0 does nothing.
  void run(float* block, size_t n);

  /// Samples filtered since the start of the series.
  uint64_t samplesFiltered() const { return samplesFiltered_; }

 private:
  filter::Cascade cascade_;
  uint64_t samplesFiltered_ = 0;
};

/// The fraction the summary's settling estimate uses unless told otherwise:
/// the slowest transient down to 1/1000 of its start (-60 dB).
inline constexpr double kSettlingFraction = 1.0e-3;

/// How long a cascade started from rest takes to settle.
struct Settling {
  bool settles = true;   ///< false when a pole lies on or outside the unit circle
  uint64_t samples = 0;  ///< the estimate when it settles; 0 for the pass-through design
};

/// The estimate from the largest pole magnitude p of the design
/// (filter::largestPoleMagnitude): every transient of the cascade decays at
/// least as fast as p^n, so the slowest falls below `fraction` of its start
/// after n = ceil(ln(fraction) / ln(p)) samples, in double. The pass-through
/// design (p = 0) settles at once; p >= 1 never settles. fraction lies in (0, 1).
/// The estimate ignores the constant factor of each mode, which depends on the
/// signal: it is the decay time of the slowest mode, not a bound on the error.
Settling settlingEstimate(const filter::Design& d, double fraction = kSettlingFraction);

}  // namespace spectrum::engine
