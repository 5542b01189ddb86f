// One pass of the input through an import: blocks read from the source on a
// thread of their own, a few ahead; the planned channels picked, scaled and
// checked to fit single precision; each block handed to a sink in order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "import_plan.h"
#include "read_ahead.h"
#include "readers/sample_source.h"

namespace dataimport {

/// Takes the blocks of the pump, in order: block.floats as Delivery::floats
/// plans, else block.values (channel after channel for Delivery::resampled).
using BlockSink = std::function<void(const Block&)>;

/// Reads `source` to its end as `plan` says, each block into sink; returns
/// the frames read. A refusal of the source or of a value (not finite, or
/// beyond single precision once scaled) names `inputPath` first.
int64_t pumpBlocks(readers::SampleSource& source, const ImportPlan& plan, const std::string& inputPath,
                   const BlockSink& sink);

}  // namespace dataimport
