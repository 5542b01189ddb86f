// The two-channel transform pass: auto spectra of both channels or the cross
// spectrum with phase, zero-lag cross-correlation and, on request, coherence
// with the random errors of the estimates.
#pragma once

#include <cstdint>

#include "file_state.h"
#include "run.h"
#include "scratch.h"
#include "spectral_kernel.h"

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
  int32_t status = 0;                ///< 0, or 1 after the I/O error lines
  float mean1 = 0.0f, mean2 = 0.0f;  ///< the listed means (P) or zero-frequency amplitudes (A)
  float rms1 = 0.0f, rms2 = 0.0f;    ///< P
  float rxy = 0.0f;                  ///< C: Rxy(0)
};

/// What the pass works with and computes besides the arrays.
struct TwoChannelPass {
  SpectrumType type = SpectrumType::power;
  bool coherence = false;  ///< C only
  int32_t N = 0;           ///< NPTS
  int32_t half = 0;
  int32_t exponent = 0;     ///< m of the transform
  int16_t R = 0;            ///< records read per channel
  int16_t dataRecords = 0;  ///< records before tapering: the random errors' count
  float dt = 0.0f;
  const FileNames* names = nullptr;
  float mean1 = 0.0f, mean2 = 0.0f;  ///< the mean sums, then the means or zero-frequency amplitudes
  float df = 0.0f;
  float rms1 = 0.0f, rms2 = 0.0f;  ///< P
  float rxy = 0.0f;                ///< C
};

/// The pass for the transform input of a data file.
TwoChannelPass twoChannelPass(const TransformChoices& choices, const TransformInput& in, const FileNames& fileNames);
/// Sizes a slot of the record loop: its terms, and with `records` its
/// records too (channel 1 in XR, channel 2 in XI).
void sizeRecordSlot(const TwoChannelPass& p, TransformSlot& slot, bool records = true);
/// Transforms the record of both channels (channel 1 in XR, channel 2 in XI)
/// in place and computes into the slot what it adds to the sums: terms 0 and
/// 1 to s3 and s4, terms 2 and 3 (coherence) to s5.
void transformRecord(const FftPlan& plan, const TwoChannelPass& p, float* XR, float* XI, TransformSlot& slot);
/// What a transformed record adds to the sums s3, s4 and s5.
void recordTerms(const TwoChannelPass& p, const float* XR, const float* XI, TransformSlot& slot);
/// Adds a transformed record to the mean sums and s3, s4, s5, in record order.
void addRecord(TwoChannelPass& p, const TransformSlot& slot, float* s3, float* s4, float* s5);
/// The progress line of record `record` (0-based) of R and, for the record
/// that overlap leaves out after the last, the discard line.
void announceRecord(int32_t record, int16_t R, bool overlap);
/// SPEC2 after its record loop (input files closed): scaling, derived values,
/// the listings and the console results.
Spec2Result finishSpec2(const TransformChoices& choices, TwoChannelPass& p, const CrossArrays& arrays);

/// SPEC2: transforms the records of `in1` (channel 1) and `in2` (channel 2),
/// closes both with deletion and writes the listing (and the error listing).
Spec2Result SPEC2(const TransformChoices& choices, const TransformInput& in, const FileNames& fileNames,
                  ScratchFile& in1, ScratchFile& in2, const CrossArrays& arrays);

}  // namespace spectrum
