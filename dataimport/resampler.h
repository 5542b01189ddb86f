// The resampling stage: libsoxr at its very high quality setting, streaming
// interleaved frames of any channel count.
#pragma once

#include <cstddef>
#include <vector>

namespace dataimport {

class Resampler {
 public:
  /// Throws Refusal when libsoxr cannot make the converter.
  Resampler(double inputRate, double outputRate, unsigned channels);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  /// Converts a block of interleaved frames; the output frames are appended to out.
  void process(const std::vector<double>& in, std::vector<double>& out);
  /// Appends the frames still held inside the filter, at the end of the input.
  void flush(std::vector<double>& out);

 private:
  void run(const double* in, size_t frames, std::vector<double>& out);

  void* soxr_ = nullptr;
  unsigned channels_;
  double ratio_;
};

}  // namespace dataimport
