// What every source has in common.
#include "readers/sample_source.h"

#include <cstdlib>

namespace readers {

// Gives sources their fallback behaviour and their callers the shared arithmetic and wording
// around channels and frames. Indexes count from 0 in the code but from 1 for the user, so where
// adds 1 to what it prints and channelByName takes 1 off a number it is given.
std::string SampleSource::where(int64_t frame, int channel) const {
  return "sample " + std::to_string(frame + 1) + " of input channel " + std::to_string(channel + 1);
}

size_t SampleSource::readFloats(float* out, size_t maxFrames) {
  // Not reached: callers ask info().singlePrecision first.
  std::vector<double> values;
  size_t frames = read(values, maxFrames);
  // Runs over values, not frames: out needs room for frames times channels.
  for (size_t k = 0; k < values.size(); ++k) out[k] = static_cast<float>(values[k]);
  return frames;
}

void SampleSource::readFloatsAt(int64_t, size_t, float*) const {
  // Not reached: callers ask framesAtPositions() first.
  throw Refusal("the input cannot be read at positions");
}

size_t frameBytes(const SourceInfo& info, size_t kept) {
  // With 8 channels of 2-byte values and 2 kept, whole-frame reads take 16 + 16 = 32 bytes, others
  // 4 + 16 = 20.
  const size_t stored = info.readsWholeFrames ? static_cast<size_t>(info.channels) : kept;
  return stored * info.storedValueBytes + kept * sizeof(double);
}

bool everyChannelInPlace(const std::vector<int>& channels, size_t width) {
  // Without the size test, channels 0 and 1 of a 3-wide input would pass the loop.
  if (channels.size() != width) return false;
  for (size_t k = 0; k < channels.size(); ++k)
    if (channels[k] != static_cast<int>(k)) return false;
  return true;
}

std::string transposeHint(const SourceInfo& info) {
  if (info.wideShape.empty()) return "";
  const size_t x = info.wideShape.find('x');
  return "; the array is " + info.wideShape + ": if its rows are the channels, --transpose reads it as " +
         info.wideShape.substr(x + 1) + " samples of " + info.wideShape.substr(0, x) + " channels";
}

int channelByName(const std::string& name, const SourceInfo& info) {
  // Names go first, so a column headed "2" wins over the second column.
  for (size_t k = 0; k < info.channelNames.size(); ++k)
    if (info.channelNames[k] == name) return static_cast<int>(k);
  if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
    // Only digits get here, so no sign is possible; "0" fails the range test, and so does an
    // overlong number, which strtol caps at the largest long.
    const long number = std::strtol(name.c_str(), nullptr, 10);
    if (number >= 1 && number <= info.channels) return static_cast<int>(number - 1);
  }
  return -1;
}

std::string cutShortText(int64_t held, int64_t declared) {
  return "is cut short: it holds " + std::to_string(held) + " of the " + std::to_string(declared) +
         " frames its header declares; --accept-truncated imports the " + std::to_string(held) + " it holds";
}

std::string fileLead(const std::string& path) { return path + ": "; }

}  // namespace readers
