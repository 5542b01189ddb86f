// The resampling stage: libsoxr at its very high quality setting, streaming
// interleaved frames of any channel count.
//
// When both rates are whole numbers of Hz, the stream is cut into segments
// of whole periods of the two rates (48000 → 50000 Hz: 24 input frames make
// 25 output frames), each resampled on its own with a margin of input on
// both sides whose output is dropped, several segments at once. The result
// is the continuous conversion (to the converter's precision) whatever the
// cut; a batch is converted while the next one is read, and memory stays
// within two batches. Other rates go through one converter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <tbb/task_group.h>

namespace dataimport {

/// How the segmented conversion cuts the stream; zero segment means one converter.
struct ResamplerLayout {
  size_t segmentFrames = 0;  ///< input frames of a segment, whole periods
  size_t marginFrames = 0;   ///< input frames before and after a segment, whole periods
  size_t batch = 1;          ///< segments converted at once
};

class Resampler {
 public:
  /// Throws Refusal when libsoxr cannot make the converter.
  Resampler(double inputRate, double outputRate, unsigned channels);
  /// As above with a chosen layout (tests compare cuts with one converter).
  Resampler(double inputRate, double outputRate, unsigned channels, const ResamplerLayout& layout);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  /// Converts a block of interleaved frames; the output frames are appended to out.
  void process(const std::vector<double>& in, std::vector<double>& out);
  /// Appends the frames still held, at the end of the input.
  void flush(std::vector<double>& out);

  /// The layout chosen for two rates: segments when both are whole numbers of Hz.
  static ResamplerLayout defaultLayout(double inputRate, double outputRate);

 private:
  void* makeConverter() const;
  /// Converts frames of input to the end (flushing), appending the output frames
  /// from skip on, at most keep of them, to out.
  void convert(void* converter, const double* in, size_t frames, size_t skip, size_t keep,
               std::vector<double>& out, std::vector<double>& produced) const;
  /// Starts converting the next `segments` segments; the caller goes on meanwhile.
  void launchBatch(size_t segments);
  /// Waits for the running batch, if any, and appends its output.
  void collect(std::vector<double>& out);
  /// Converts segment i of the batch into pieces_[i].
  void convertSegment(size_t i, size_t keep);

  double inputRate_, outputRate_;
  unsigned channels_;
  ResamplerLayout layout_;
  size_t periodIn_ = 1, periodOut_ = 1;  ///< input and output frames of one period
  std::vector<void*> converters_;        ///< one per segment of a batch; the first alone when not segmented
  std::vector<double> pending_;          ///< input frames from pendingStart_ on
  uint64_t pendingStart_ = 0;
  uint64_t next_ = 0;  ///< input frame where the next segment starts
  std::vector<double> batchInput_;  ///< the running batch's input frames, with its margins
  uint64_t batchFrom_ = 0;          ///< input frame of batchInput_'s first frame
  uint64_t batchStart_ = 0;         ///< input frame where the batch's first segment starts
  size_t batchSegments_ = 0;
  bool running_ = false;
  tbb::task_group group_;
  std::vector<std::vector<double>> pieces_;   ///< each segment's output
  std::vector<std::vector<double>> scratch_;  ///< each converter's output buffer
};

}  // namespace dataimport
