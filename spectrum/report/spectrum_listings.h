// The listings of the spectrum types, written from the stage's results by
// the layout tables of common/listing_layout: one writer per listing kind.
#pragma once

#include "common/console.h"
#include "engine/spectrum_results.h"

namespace spectrum {

/// The amplitude listing: the zero-frequency line, then each channel's amplitude per bin.
void writeListing(console::Listing& out, const AmplitudeSpectra& s);
/// The power listing: means and RMS values, an empty line, then per bin each
/// channel's density and its logarithm, floored at 1.0E-20.
void writeListing(console::Listing& out, const PowerSpectra& s);
/// The cross listing: Rxy(0), an empty line, then magnitude, phase and, with
/// coherence, the adjusted phase and γ² per bin. The magnitude is listed as
/// computed; only an exact zero, which has no logarithm, is listed as the floor 1.0E-20.
void writeListing(console::Listing& out, const CrossSpectra& s);
/// The error listing of a cross spectrum with coherence: the three random errors per bin.
void writeErrorListing(console::Listing& out, const CrossSpectra& s);

}  // namespace spectrum
