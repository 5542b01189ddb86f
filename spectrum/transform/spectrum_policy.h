// One policy per spectrum type: what a transformed pair of records adds per
// bin, how the sums are scaled, what is derived from them, the listing and
// the console results. The type's letter belongs to it as well. Every policy
// is reached from SpectrumType through policyOf, the one place that knows
// which types there are; the transform driver runs any of them.
#pragma once

#include <cstdint>

#include "console.h"
#include "file_state.h"
#include "options.h"
#include "spectral_kernel.h"

namespace spectrum {

/// The averaged and scaled spectra of a data file, as a policy derives, lists
/// and reports them. One channel holds channel 1 only.
struct Spectra {
  int16_t channels = 1;
  bool coherence = false;        ///< the cross spectrum with the coherence function
  int32_t half = 0;              ///< bins listed
  float df = 0.0f;               ///< bin spacing in Hz
  float mean[2] = {0.0f, 0.0f};  ///< the mean of each channel (P, C) or its zero-frequency amplitude (A)
  float rms[2] = {0.0f, 0.0f};   ///< P: the RMS value of each channel
  float rxy = 0.0f;              ///< C: Rxy(0)
  /// Element k - 1 for bin k: each channel's amplitude or density (A, P);
  /// C: [0] the co-spectrum, then |G|; [1] the quadrature spectrum, then the
  /// phase in radians, with the adjusted phase at half + k - 1.
  float* spectrum[2] = {nullptr, nullptr};
  /// C with coherence: channel 1's density at k - 1 and channel 2's at half + k - 1; then γ² at k - 1.
  float* autoSpectra = nullptr;
  /// C with coherence: the random error of |G| at k - 1, the phase standard deviation in degrees at half + k - 1.
  float* errors = nullptr;
  /// C with coherence: the random error of γ² at k - 1.
  float* coherenceErrors = nullptr;
};

/// What one spectrum type does in the transform stage.
class SpectrumPolicy {
 public:
  SpectrumPolicy() = default;
  SpectrumPolicy(const SpectrumPolicy&) = delete;
  SpectrumPolicy& operator=(const SpectrumPolicy&) = delete;
  virtual ~SpectrumPolicy() = default;

  /// The type's letter: the dialogue's answer, and the letter before the listing's extension.
  virtual char letter() const = 0;
  /// True when the type needs two channels of data (the dialogue asks again otherwise).
  virtual bool needsTwoChannels() const { return false; }
  /// True when the dialogue offers the coherence function with the type.
  virtual bool offersCoherence() const { return false; }

  /// Terms a transformed pair of records adds per bin.
  virtual int termCount(bool coherence) const;
  /// What the transform XR + i·XI (length N) of two real records, A in the
  /// real part and B in the imaginary part, adds at bins 1 ... half:
  /// slot.terms[t][k - 1] for t below termCount.
  virtual void binTerms(const float* XR, const float* XI, int32_t N, int32_t half, bool coherence,
                        TransformSlot& slot) const = 0;

  /// The constant c that turns the sums of `count` transforms (T = N × count as a real) into the type's units.
  virtual float scaling(float dt, int32_t count, float T) const;
  /// The listed mean, from the mean of the samples and c.
  virtual float scaledMean(float mean, float T, float c) const;

  /// The values derived from the scaled spectra before they are listed.
  virtual void derive(const TransformInput& in, Spectra& s) const;
  /// The listing: its header line(s) and one line per bin, for one or two channels.
  virtual void writeListing(console::Listing& out, const Spectra& s) const = 0;
  /// Puts the listing, written out in full, in place, then prints the
  /// console results and writes any listing that follows them (put in place
  /// together with the listing); false, after nothing else, when a listing
  /// cannot be written or put in place.
  virtual bool results(const TransformInput& in, const Spectra& s, const FileNames& names,
                       console::Listing& listing) const;
};

/// The policy of a spectrum type.
const SpectrumPolicy& policyOf(SpectrumType type);

/// The normalised random error of the power listing: 1 / √records, times √2
/// when tapering was chosen without overlap.
float randomError(int16_t dataRecords, bool taperWithoutOverlap);

}  // namespace spectrum
