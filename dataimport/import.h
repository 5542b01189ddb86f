// One import from start to end: checks of the options, the source, the
// channels and the rate, then the stream of blocks through scaling, the
// value checks and the resampler into the data writer.
#pragma once

#include <string>
#include <vector>

#include "data_writer.h"
#include "options.h"
#include "readers/sample_source.h"

namespace dataimport {

using readers::SampleSource;
using readers::SourceInfo;

/// Everything the summary tells.
struct ImportReport {
  SourceInfo input;
  double inputRate = 0;
  double outputRate = 0;  ///< the rate of the stored samples
  bool resampled = false;
  bool intervalRounded = false;
  double frequencyErrorPercent = 0;  ///< of a rounded interval
  RecordLayout layout;
  std::vector<std::string> channelNames;  ///< input channels that became channel 1 and 2
  std::string readingNote;                ///< how the input was read, when that is worth saying
  int64_t declaredFrames = -1;            ///< of a recording cut short: the frames its header declares
  int64_t heldFrames = -1;                ///< and the frames it holds, all imported (--accept-truncated)
  WriteResult written;
  double seconds = 0;
};

/// Runs the import; throws Refusal with the one line that tells why not.
ImportReport runImport(const ImportOptions& options);

}  // namespace dataimport
