// The refusal of values that overflowed single precision inside a pass.
//
// The samples of a data file are checked as they are converted. Filtering,
// trend removal and the transform can still carry finite samples beyond the
// float range; a record or an average that is no longer finite ends the run
// before it reaches a scratch file or a listing.
#pragma once

#include <cstdint>
#include <string>

#include "common/fields.h"

namespace spectrum {

/// The lines of a record pass that met a record no longer finite after its
/// filter and mean or trend removal.
fields::Line preparedOverflowLine(const std::string& DNAME, int record, int channel);

/// The lines of a transform pass whose averaged spectra are not finite (an
/// overflow, or a window without weight): the
/// listing is not written and the previous one stays; returns 1.
int32_t spectrumOverflowLines(const std::string& DNAME, const std::string& listing);

}  // namespace spectrum
