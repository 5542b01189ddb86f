// The resampling stage: libsoxr at its very high quality setting, streaming
// planes of frames of any channel count, one converter per channel.
//
// When both rates are whole numbers of Hz, the stream is cut into segments
// of whole periods of the two rates (48000 → 50000 Hz: 24 input frames make
// 25 output frames), each channel of each segment resampled on its own with a
// margin of input on both sides whose output is dropped; many segments are
// converted at once (oneTBB) while the next ones are read. The margins cover
// the converter's reach at the two rates (measured on its response to an
// impulse: when downsampling it grows with the ratio), so the result is the
// continuous conversion (to the converter's precision) whatever the cut, and
// memory stays within the segments in flight. Other rates, and ratios whose
// margins and flushes would cost more than half again the work at the longest
// segments, go through one continuous converter per channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace dataimport {

/// How the segmented conversion cuts the stream; zero segment means one converter per channel.
struct ResamplerLayout {
  size_t segmentFrames = 0;  ///< input frames of a segment, whole periods
  size_t marginFrames = 0;   ///< input frames before and after a segment, whole periods
  size_t batch = 1;          ///< segments in flight at once
};

/// Receives converted frames in order: one plane of `frames` values per channel.
using PlaneSink = std::function<void(const float* const* planes, size_t frames)>;

class Resampler {
 public:
  /// Throws Refusal when libsoxr cannot make the converter.
  Resampler(double inputRate, double outputRate, unsigned channels);
  /// As above with a chosen layout (tests compare cuts with one converter).
  Resampler(double inputRate, double outputRate, unsigned channels, const ResamplerLayout& layout);
  /// Waits for the segments in flight (their output is dropped).
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  /// Takes `frames` frames, one plane of values per channel; converted frames
  /// go to sink, in order, whenever a segment is done (possibly later, at
  /// another call or at flush).
  void process(const double* const* planes, size_t frames, const PlaneSink& sink);
  /// Converts what is still held, to the end of the input, and hands it all to sink.
  void flush(const PlaneSink& sink);

  /// The layout chosen for two rates: segments when both are whole numbers of
  /// Hz and the margins and flushes cost at most half again the work (about
  /// 250 times fewer frames at most), one converter per channel otherwise.
  static ResamplerLayout defaultLayout(double inputRate, double outputRate);
  /// Segments of segmentFrames rounded up to whole periods, with the margins
  /// of marginFrames; one converter per channel when those are zero.
  static ResamplerLayout layoutWith(double inputRate, double outputRate, size_t segmentFrames);
  /// The input frames that must lie on either side of a segment, whole
  /// periods, for its output to be the continuous one: the converter's reach
  /// at the two rates, measured once. Zero when the rates allow no segments.
  static size_t marginFrames(double inputRate, double outputRate);

  struct Converter;  ///< one libsoxr converter of one channel, with its output buffer
  struct Segment;    ///< one segment's input planes, output planes and tasks

 private:
  void processContinuous(const double* const* planes, size_t frames, const PlaneSink& sink);
  /// Starts converting the filling segment (to the end of the input when
  /// last) and, unless last, opens the next one after it.
  void launchFilling(const PlaneSink& sink, bool last);
  /// The segment after the filling one, holding the frames they share.
  std::unique_ptr<Segment> nextSegment();
  /// Waits for the oldest segment in flight and hands its output to sink.
  void deliverOldest(const PlaneSink& sink);
  /// A converter for the calling thread, made on its first use.
  Converter& threadConverter();

  double inputRate_, outputRate_;
  unsigned channels_;
  ResamplerLayout layout_;
  size_t periodIn_ = 1, periodOut_ = 1;                 ///< input and output frames of one period
  std::vector<std::unique_ptr<Converter>> continuous_;  ///< one per channel when not segmented
  struct ThreadConverters;
  std::unique_ptr<ThreadConverters> perThread_;    ///< segmented: one converter per worker thread
  std::unique_ptr<Segment> filling_;               ///< the segment being read into
  std::deque<std::unique_ptr<Segment>> inFlight_;  ///< launched, oldest first
  std::vector<std::unique_ptr<Segment>> spare_;    ///< delivered, kept for reuse
};

}  // namespace dataimport
