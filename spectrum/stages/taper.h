// The tapering pass: every prepared record weighted by the window into the
// tapered-record file, with the overlapped segments when 50% overlap was chosen.
#pragma once

#include <cstdint>

#include "file_state.h"
#include "scratch.h"

namespace spectrum {

/// What the tapering pass works with.
struct TaperInput {
  int channels = 1;           ///< 1 or 2: the channel-2 files are used with 2
  bool overlap = false;       ///< write the overlapped segments too
  RecordLayout layout;        ///< of the prepared (and tapered) records
  int16_t records = 0;        ///< prepared records per channel
  const float* WT = nullptr;  ///< the window's weights, layout.points values
  float WNORM = 1.0f;         ///< the window's power factor
  int threads = 1;            ///< threads tapering records side by side
};

/// TAPER: reads the prepared records and writes the tapered ones: records
/// 1 ... n, or with overlap record 1, segment (1, 2), record 2, ..., record n
/// and segment (n, 1), the last read after rewinding the prepared files.
/// Returns 0, or 1 after printing the I/O error lines when a read or write failed.
/// The records go through the ordered pipeline, each with its own arrays.
int32_t TAPER(const TaperInput& in, ScratchFile prepared[2], ScratchFile tapered[2]);

}  // namespace spectrum
