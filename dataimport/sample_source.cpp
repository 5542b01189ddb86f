// What every source has in common.
#include "sample_source.h"

namespace dataimport {

std::string SampleSource::where(int64_t frame, int channel) const {
  return "sample " + std::to_string(frame + 1) + " of input channel " + std::to_string(channel + 1);
}

size_t SampleSource::readFloats(float* out, size_t maxFrames) {
  // Not reached: callers ask readsFloatsExactly() first.
  std::vector<double> values;
  size_t frames = read(values, maxFrames);
  for (size_t k = 0; k < values.size(); ++k) out[k] = static_cast<float>(values[k]);
  return frames;
}

std::string fileLead(const std::string& path) { return path + ": "; }

}  // namespace dataimport
