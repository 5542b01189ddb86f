// The transform stage over its input files: the records read back from the
// prepared or tapered files instead of handed on by the stream.
#pragma once

#include "scratch.h"
#include "transform_driver.h"

namespace spectrum {

/// Reads every unit of `transform` from `input` (one channel: input[0], two
/// records per unit; two channels: input[0] and input[1]), runs them through
/// the ordered pipeline on `threads` threads, closes the files with deletion
/// and finishes the stage. A record that cannot be read, or a file that
/// cannot be deleted, gives the I/O error lines and status 1.
TransformResult transformFiles(TransformDriver& transform, ScratchFile input[2], int threads);

}  // namespace spectrum
