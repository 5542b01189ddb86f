// The accumulators of the spectra of the records themselves: amplitude and
// power, for one channel or for each of two. Each takes the transform units
// of a data file in and returns its spectra.
#pragma once

#include <cstdint>

#include "engine/spectrum_results.h"
#include "engine/stage_input.h"
#include "engine/unit_sums.h"
#include "spectral_kernel.h"

namespace spectrum {

/// What the amplitude and power accumulators share: two terms per bin, one
/// for each record of a unit, added into the sums of each channel.
class AutoAccumulator {
 public:
  explicit AutoAccumulator(const TransformInput& in);

  static int termCount(bool) { return 2; }
  void add(const TransformSlot& slot) { sums_.add(slot); }

 protected:
  const TransformInput in_;
  UnitSums sums_;
};

/// The amplitude spectra: |A| and |B| averaged, scaled by Δt / (2 × count).
class AmplitudeAccumulator : public AutoAccumulator {
 public:
  using AutoAccumulator::AutoAccumulator;

  /// |A| and |B| of the unit's two records: terms 0 and 1.
  void binTerms(const float* XR, const float* XI, TransformSlot& slot) const;
  /// The zero-frequency amplitudes and the scaled spectra.
  TransformOutcome finish(const StageScale& scale) const;
};

/// The power spectral densities: |A|² and |B|² averaged, scaled by Δt / (2T),
/// with each channel's mean, RMS value and the normalised random error.
class PowerAccumulator : public AutoAccumulator {
 public:
  using AutoAccumulator::AutoAccumulator;

  /// |A|² and |B|² of the unit's two records: terms 0 and 1.
  void binTerms(const float* XR, const float* XI, TransformSlot& slot) const;
  /// The means, the scaled densities, the RMS values and the random error.
  TransformOutcome finish(const StageScale& scale) const;
};

/// The normalised random error of the power listing: 1 / √records, times √2
/// when tapering was chosen without overlap.
float randomError(int16_t dataRecords, bool taperWithoutOverlap);

}  // namespace spectrum
