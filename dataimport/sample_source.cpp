// What every source has in common.
#include "sample_source.h"

namespace dataimport {

std::string SampleSource::where(int64_t frame, int channel) const {
  return "sample " + std::to_string(frame + 1) + " of input channel " + std::to_string(channel + 1);
}

std::string fileLead(const std::string& path) { return path + ": "; }

}  // namespace dataimport
