// The tables, peak tables and summary of a run of several channels in one
// pass (frf_run.h), and the peak tables of an ordinary run.
//
// --type frf: after frequency_hz and the reference's Gxx, each response's
// group: |H1| and its phase, the adjusted phase of H1, |H2| and its phase,
// the coherence, Gyy, |Gxy|, the random errors (eps of |H|, sigma of the
// phase, of the coherence, of Gyy and of |Gxy|), and with --confidence the
// bounds. H = Gxy / Gxx with Gxy = conj(X) Y: the phase is the response's
// minus the reference's, negative when the response lags.
//
// --type cross with --ref: each response's cross spectrum as the ordinary
// cross table lists it (channel 1, the reference, minus channel 2), then
// psd_x, then each response's psd_y. One response: the ordinary cross
// table's columns; several: each group's columns led by r1_, r2_, ...
#pragma once

#include <cstdio>
#include <string>

#include "frf_run.h"

namespace specan {

/// Writes one table of an input.
void writeFrfTable(std::FILE* file, const SpecanOptions& options, const RunReport& report, const FrfInputReport& input,
                   const FrfTable& table);

/// Writes the peak table of an input: the --peaks strongest peaks of each
/// psd (psd, cross) or of each |H1| (frf, with the band RMS of the response).
void writeFrfPeaks(std::FILE* file, const SpecanOptions& options, const RunReport& report, const FrfInputReport& input);

/// Writes the peak table of an ordinary table: the peaks of each autospectrum.
void writeWelchPeaks(std::FILE* file, const SpecanOptions& options, const RunReport& report, const TableReport& table);

/// The summary of a run of several channels, as text and as one JSON object.
std::string frfSummaryText(const SpecanOptions& options, const RunReport& report);
std::string frfSummaryJson(const SpecanOptions& options, const RunReport& report);

}  // namespace specan
