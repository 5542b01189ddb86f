// The array source.
#include "array_source.h"

#include <algorithm>
#include <cstring>

namespace specsuite {
namespace {

// Goes through a byte buffer because a stride may put a value at an address that does not suit its
// type; memcpy may read from there, a plain dereference may not. With swap the bytes are reversed
// first, so 3F 80 00 00 becomes 00 00 80 3F.
template <class Value>
Value loaded(const char* at, bool swap) {
  unsigned char bytes[sizeof(Value)];
  std::memcpy(bytes, at, sizeof(Value));
  if (swap) std::reverse(bytes, bytes + sizeof(Value));
  Value v;
  std::memcpy(&v, bytes, sizeof(Value));
  return v;
}

}  // namespace

ArraySource::ArraySource(const ArrayLayout& layout, std::vector<ChannelView> channels)
    : layout_(layout), channels_(std::move(channels)) {
  info_.format = layout.singlePrecision ? "array float32" : "array float64";
  info_.rate = layout.rate;
  info_.channels = static_cast<int>(channels_.size());
  info_.frames = static_cast<int64_t>(layout.frames);
  info_.lengthDeclared = true;
  info_.singlePrecision = layout.singlePrecision;
  info_.readsWholeFrames = true;
}

// Interleaves the channels: frame f of channel c lands at out[f * width + c], so with two channels
// frame 3 of channel 1 goes to out[7]. The caller provides room for the frames returned times the
// channels.
template <class Value, class Out>
size_t ArraySource::readInto(Out* out, size_t maxFrames) {
  const size_t frames = std::min(maxFrames, layout_.frames - next_);
  const size_t width = channels_.size();
  for (size_t c = 0; c < width; ++c) {
    const ChannelView& v = channels_[c];
    const char* at = v.first + static_cast<std::ptrdiff_t>(next_) * v.stride;
    if (!layout_.swapBytes && v.stride == static_cast<std::ptrdiff_t>(sizeof(Value)) && width == 1) {
      const Value* values = reinterpret_cast<const Value*>(at);
      for (size_t f = 0; f < frames; ++f) out[f] = static_cast<Out>(values[f]);
      continue;
    }
    if (layout_.swapBytes)
      for (size_t f = 0; f < frames; ++f, at += v.stride)
        out[f * width + c] = static_cast<Out>(loaded<Value>(at, true));
    else
      for (size_t f = 0; f < frames; ++f, at += v.stride)
        out[f * width + c] = static_cast<Out>(loaded<Value>(at, false));
  }
  // Moves on after the last channel, since each channel computes its start from the same next_.
  // Once next_ reaches the frame count, further calls return 0.
  next_ += frames;
  return frames;
}

size_t ArraySource::read(std::vector<double>& out, size_t maxFrames) {
  // The same minimum as in readInto, so out holds exactly the frames returned, and is empty at the
  // end.
  out.resize(std::min(maxFrames, layout_.frames - next_) * channels_.size());
  if (layout_.singlePrecision) return readInto<float>(out.data(), maxFrames);
  return readInto<double>(out.data(), maxFrames);
}

// Takes the stored values as float32 without looking at the layout, so it needs a singlePrecision
// source; read chooses the type itself.
size_t ArraySource::readFloats(float* out, size_t maxFrames) { return readInto<float>(out, maxFrames); }

// For frame 5 with before "1, " and of " of y" this gives "index (1, 5) of y"; for a 1-D array,
// "index 5".
std::string ArraySource::where(int64_t frame, int channel) const {
  const ChannelView& v = channels_[static_cast<size_t>(channel)];
  const std::string at = std::to_string(frame);
  return "index " + (v.twoDimensional ? "(" + v.before + at + v.after + ")" : at) + v.of;
}

double ArraySource::progress() const {
  // An array of no frames counts as finished, which avoids 0/0.
  return layout_.frames ? static_cast<double>(next_) / static_cast<double>(layout_.frames) : 1.0;
}

}  // namespace specsuite
