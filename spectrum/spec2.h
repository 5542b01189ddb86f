// The two-channel transform pass: auto spectra of both channels or the cross
// spectrum with phase, zero-lag cross-correlation and, on request, coherence
// with the random errors of the estimates.
#pragma once

#include <cstdint>

#include "file_state.h"
#include "run.h"
#include "scratch.h"

namespace spectrum {

/// The five arrays of the pass, each of the data file's points per record (at
/// least 2 × in.layout.points values), and what each holds.
struct CrossArrays {
  /// After the pass, type C with coherence: element k - 1 the random error of
  /// |G| at bin k, element half + k - 1 the phase standard deviation in degrees.
  float* errors;
  /// After the pass, type C with coherence: element k - 1 the random error of γ².
  float* coherenceErrors;
  /// The sum of channel 1's spectra (A, P) or the co-spectrum (C); afterwards
  /// channel 1's amplitude or density, or |G|. Zero on entry.
  float* spectrum1;
  /// The sum of channel 2's spectra (A, P) or the quadrature spectrum (C);
  /// afterwards channel 2's amplitude or density, or the phase in radians with
  /// the adjusted phase at half + k - 1. Zero on entry.
  float* spectrum2;
  /// C with coherence: the sums of channel 1's (k - 1) and channel 2's
  /// (half + k - 1) autospectra; afterwards γ² at k - 1. Zero on entry.
  float* autoSpectra;
};

/// What SPEC2 found, besides its listings.
struct Spec2Result {
  int32_t status = 0;  ///< 0, or 1 after the I/O error lines
  float mean1 = 0.0f, mean2 = 0.0f;  ///< the listed means (P) or zero-frequency amplitudes (A)
  float rms1 = 0.0f, rms2 = 0.0f;    ///< P
  float rxy = 0.0f;                  ///< C: Rxy(0)
};

/// SPEC2: transforms the records of `in1` (channel 1) and `in2` (channel 2),
/// closes both with deletion and writes the listing (and the error listing).
Spec2Result SPEC2(const Run& run, const TransformInput& in, const FileNames& fileNames, ScratchFile& in1,
                  ScratchFile& in2, const CrossArrays& arrays);

}  // namespace spectrum
