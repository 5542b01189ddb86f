// The transform stage of a data file, whatever the spectrum type: each
// transform unit (two real records in the real and imaginary parts of one
// complex record) is transformed into the terms its type adds per bin; the
// terms are added into the sums in unit order; the sums are scaled, checked,
// derived, listed and reported by the type's policy.
//
// One channel: records transformed two at a time, the record in the
// imaginary part joining the average of the one in the real part (SPEC1).
// Two channels: channel 1 in the real part, channel 2 in the imaginary part
// of every record (SPEC2).
#pragma once

#include <cstdint>

#include "fft.h"
#include "file_state.h"
#include "spectral_kernel.h"
#include "spectrum_policy.h"

namespace spectrum {

/// The stage's sums and results, each of the data file's points per record
/// (both channels together), zero on entry. One channel uses spectrum1 and
/// spectrum2; two channels all five.
struct SpectrumArrays {
  /// After the stage, type C with coherence: element k - 1 the random error of
  /// |G| at bin k, element half + k - 1 the phase standard deviation in degrees.
  float* errors = nullptr;
  /// After the stage, type C with coherence: element k - 1 the random error of γ².
  float* coherenceErrors = nullptr;
  /// The sums of the records in the real parts (one channel), of channel 1's
  /// spectra (A, P) or the co-spectrum (C); afterwards the listed spectrum:
  /// the one channel's, channel 1's, or |G|.
  float* spectrum1 = nullptr;
  /// The sums of the records in the imaginary parts (one channel), of channel
  /// 2's spectra (A, P) or the quadrature spectrum (C); afterwards channel 2's
  /// amplitude or density, or the phase in radians with the adjusted phase at half + k - 1.
  float* spectrum2 = nullptr;
  /// C with coherence: the sums of channel 1's (k - 1) and channel 2's
  /// (half + k - 1) autospectra; afterwards γ² at k - 1.
  float* autoSpectra = nullptr;
};

/// What the stage found, besides its listings.
struct TransformResult {
  int32_t status = 0;            ///< 0, or 1 after the failure's lines
  float mean[2] = {0.0f, 0.0f};  ///< the listed means (P, C) or zero-frequency amplitudes (A)
  float rms[2] = {0.0f, 0.0f};   ///< P
  float rxy = 0.0f;              ///< C: Rxy(0)
};

/// The transform stage of one data file. transform() may run on any thread;
/// add(), announce() and finish() run in unit order on one.
class TransformDriver {
 public:
  TransformDriver(const TransformInput& in, const FileNames& names, const SpectrumArrays& arrays);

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

  /// The progress line of unit u and, when it leaves a record out, the discard line.
  void announce(int32_t u) const;
  /// The progress and discard lines of every unit.
  void printLines() const;

  /// After the last unit: the sums scaled and checked, the derived values
  /// (checked too), the listings and the console results. A spectrum, mean,
  /// RMS value or Rxy(0) that is no longer finite gives the overflow lines
  /// (spectrumOverflowLines) and no listing.
  TransformResult finish();

 private:
  /// Spectra over the arrays, before scaling.
  Spectra spectra() const;
  /// One channel: the records in the imaginary parts join those in the real parts.
  void joinParts();
  /// The means and the scaled spectra from the sums.
  void scale(Spectra& s) const;
  /// The arrays the scaling turns into spectra, and how many.
  int scaledArrays(float* arrays[3]) const;
  /// False when a scaled spectrum or mean is no longer finite.
  bool finite(const Spectra& s) const;
  /// False when a derived value of the results (an RMS value, Rxy(0)) is no longer finite.
  bool derivedFinite(const Spectra& s) const;
  /// Announces, opens and writes out the listing, which the policy's results
  /// put in place; false when it fails.
  bool writeListing(const Spectra& s, console::Listing& out) const;

  const TransformInput in_;
  const FileNames& names_;
  const SpectrumArrays arrays_;
  const SpectrumPolicy& policy_;
  const FftPlan plan_;
  float meanSums_[2] = {0.0f, 0.0f};
};

}  // namespace spectrum
