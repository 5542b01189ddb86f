// The one-channel transform pass: records transformed two at a time, the
// amplitude or power spectrum averaged, scaled and written as a listing.
#pragma once

#include <cstdint>

#include "file_state.h"
#include "run.h"
#include "scratch.h"
#include "spectral_kernel.h"

namespace spectrum {

/// What SPEC1 found, besides its listing.
struct Spec1Result {
  int32_t status = 0;  ///< 0, or 1 after the I/O error lines
  float mean = 0.0f;   ///< the listed mean (P) or zero-frequency amplitude (A)
  float rms = 0.0f;    ///< the RMS value (P)
};

/// SPEC1: reads every record of `input`, writes the A or P listing and deletes
/// `input`. S1 (the spectrum sums, then the listed spectrum: element k - 1 for
/// bin k) and S2 (the sums of the records transformed as imaginary parts)
/// hold in.layout.points values and are zero on entry.
Spec1Result SPEC1(const TransformChoices& choices, const TransformInput& in, const FileNames& fileNames,
                  ScratchFile& input, float* S1, float* S2);

/// The sums of SPEC1's pair loop.
struct PairSums {
  float mean1 = 0.0f, mean2 = 0.0f;  ///< the first and second mean sums
  float* S1;                         ///< the spectra of the records in the real parts
  float* S2;                         ///< the spectra of the records in the imaginary parts
};

/// Sizes a slot of SPEC1's pair loop for records of `layout`: its spectra,
/// and with `records` its two records too.
void sizePairSlot(const RecordLayout& layout, TransformSlot& slot, bool records = true);
/// True when pair p (0-based) leaves its second record out of the average.
bool pairDiscarded(const TransformChoices& choices, const TransformInput& in, int32_t p);
/// Transforms the pair XR + i·XI in place and computes its zero-frequency
/// values and two spectra (terms 0 and 1) into the slot.
void transformPair(const FftPlan& plan, bool power, bool discarded, const RecordLayout& layout, float* XR, float* XI,
                   TransformSlot& slot);
/// Adds the pair's spectra to the sums, in pair order.
void addPair(const TransformSlot& slot, int32_t half, PairSums& sums);
/// The progress line of pair p (0-based) and, when it is discarded, the discard line.
void announcePair(int32_t p, bool discarded);
/// SPEC1 after its pair loop (input files closed): the scaling, the listing
/// and the console results.
Spec1Result finishSpec1(const TransformChoices& choices, const TransformInput& in, const FileNames& fileNames,
                        PairSums& sums);

/// The normalised random error of the power listing: 1 / √records, times √2
/// when tapering was chosen without overlap.
float randomError(int16_t dataRecords, bool taperWithoutOverlap);

}  // namespace spectrum
