// The accumulator of the cross spectrum of channel 1 with channel 2: co- and
// quadrature spectra summed, then magnitude and phase, Rxy(0) and, on
// request, the coherence function, the random errors of the estimates and
// the phase followed across whole turns.
#pragma once

#include "engine/spectrum_results.h"
#include "engine/stage_input.h"
#include "engine/unit_sums.h"
#include "spectral_kernel.h"

namespace spectrum {

class CrossAccumulator {
 public:
  explicit CrossAccumulator(const TransformInput& in);

  static int termCount(bool coherence) { return coherence ? 4 : 2; }
  /// The co- and quadrature terms of A·conj(B): terms 0 and 1; with
  /// coherence |A|² and |B|² too: terms 2 and 3.
  void binTerms(const float* XR, const float* XI, TransformSlot& slot) const;
  void add(const TransformSlot& slot) { sums_.add(slot); }
  /// The scaled spectra and everything derived from them.
  TransformOutcome finish(const StageScale& scale) const;

 private:
  /// Magnitude and phase of every bin; with coherence γ², the random errors and the adjusted phase.
  void derive(CrossSpectra& s) const;

  const TransformInput in_;
  UnitSums sums_;
};

}  // namespace spectrum
