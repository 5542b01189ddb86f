// The transform stage of a data file, whatever the spectrum type: each
// transform unit (two real records in the real and imaginary parts of one
// complex record) is transformed into the terms its type adds per bin; the
// terms are added into the type's accumulator in unit order; after the last
// unit the accumulator returns the spectra and what is derived from them.
// The stage holds no console and no file: its results and its failures are
// values, which the front end lists and reports.
//
// One channel: records transformed two at a time, the record in the
// imaginary part joining the average of the one in the real part (SPEC1).
// Two channels: channel 1 in the real part, channel 2 in the imaginary part
// of every record (SPEC2).
#pragma once

#include <cstdint>
#include <variant>

#include "engine/auto_accumulators.h"
#include "engine/cross_accumulator.h"
#include "engine/spectrum_results.h"
#include "engine/stage_input.h"
#include "fft.h"
#include "spectral_kernel.h"

namespace spectrum {

/// The terms a transform unit of the type adds per bin.
int termCount(SpectrumType type, bool coherence);

/// The transform stage of one data file. transform() may run on any thread;
/// add() and finish() run in unit order on one.
class TransformEngine {
 public:
  explicit TransformEngine(const TransformInput& in);

  const TransformInput& input() const { return in_; }
  /// Transform units of the stage: record pairs (one channel) or records per channel (two).
  int32_t units() const { return in_.channels == 1 ? in_.pairs : in_.records; }
  /// True when unit u (0-based) is a pair whose second record stays out of the average.
  bool discarded(int32_t u) const;

  /// Sizes a slot for the terms of one unit, and with `records` its two records too.
  void sizeSlot(TransformSlot& slot, bool records = true) const;
  /// Transforms unit u (XR + i·XI, in place) and computes its zero-frequency
  /// values and the terms it adds per bin into the slot.
  void transform(int32_t u, float* XR, float* XI, TransformSlot& slot) const;
  /// Adds a transformed unit's terms and zero-frequency values to the sums.
  void add(const TransformSlot& slot);

  /// After the last unit: the sums scaled and checked, and the derived
  /// values (checked too). A spectrum, mean, RMS value or Rxy(0) that is no
  /// longer finite is the outcome's failure.
  TransformOutcome finish() const;

 private:
  using Accumulator = std::variant<AmplitudeAccumulator, PowerAccumulator, CrossAccumulator>;
  static Accumulator accumulatorFor(const TransformInput& in);
  /// The transforms averaged, T and the bin spacing.
  StageScale scale() const;

  const TransformInput in_;
  const FftPlan plan_;
  Accumulator accumulator_;
};

}  // namespace spectrum
