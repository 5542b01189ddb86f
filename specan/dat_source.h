// The suite's own data files as a source of frames: the header read once,
// the records streamed as one series of frames, counts converted to volts
// with the channel's gain code.
#pragma once

#include <memory>
#include <string>

#include "options.h"
#include "readers/sample_source.h"

namespace specan {

/// Opens a .DAT file whose records hold `samples`; throws Refusal (led by the
/// file's name) when it cannot be read, and for DatSamples::unknown, which
/// the file cannot settle by itself.
std::unique_ptr<readers::SampleSource> openDatSource(const std::string& path, DatSamples samples);

}  // namespace specan
