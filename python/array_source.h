// NumPy arrays (or any strided memory of float32 or float64 values) as a
// source of frames for specan's stream: the samples are read where they lie,
// through their strides and in their byte order, block by block, so that no
// copy of the series is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "readers/sample_source.h"

namespace specsuite {

/// One channel of samples: its first value, the bytes from one sample to
/// the next (any sign), and the array's index of it, for messages.
struct ChannelView {
  const char* first = nullptr;
  std::ptrdiff_t stride = 0;
  bool twoDimensional = false;
  std::string before, after;  ///< 2-D: the index around the sample's ("1, " and "", or "" and ", 1")
  std::string of;             ///< " of y" where the refusal's lead names two arrays; else empty
};

/// What every channel of the source shares.
struct ArrayLayout {
  size_t frames = 0;
  bool singlePrecision = false;  ///< float32; else float64
  bool swapBytes = false;        ///< the values are in the other byte order than the host's
  double rate = 0;
  std::string name;  ///< the argument's name, which leads refusals ("x")
};

class ArraySource : public readers::SampleSource {
 public:
  ArraySource(const ArrayLayout& layout, std::vector<ChannelView> channels);

  size_t read(std::vector<double>& out, size_t maxFrames) override;
  size_t readFloats(float* out, size_t maxFrames) override;
  std::string where(int64_t frame, int channel) const override;
  double progress() const override;

 private:
  template <class Value, class Out>
  size_t readInto(Out* out, size_t maxFrames);

  ArrayLayout layout_;
  std::vector<ChannelView> channels_;
  size_t next_ = 0;
};

}  // namespace specsuite
