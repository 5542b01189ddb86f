// Segments cut from a continuous series of one or more channels, as the
// series arrives in blocks of frames of any size.
//
// The segments start at the series' first sample and step by `step`
// samples: segment k holds samples k * step ... k * step + length - 1 of
// every channel. For an overlap of pct percent, overlapPoints gives
// noverlap = floor(length * pct / 100) and segmentStep length - noverlap,
// the segments scipy.signal cuts for nperseg = length and that noverlap.
//
// Of a series of N samples, N >= length, the complete segments number
// floor((N - length) / step) + 1 and cover the first (count - 1) * step +
// length samples; none fits a series shorter than length. At finish, the
// samples after the last complete segment are either dropped (counted) or,
// with padding, the segment that would come next is made of them and zeros:
// it is the last segment, and no sample is dropped.
//
// Memory: one segment per channel, whatever the series' length. Each
// segment handed on moves the length - step samples it shares with the next
// to the front of the buffers: as many copies per segment as its transform
// reads, at any overlap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace spectrum::engine {

/// What becomes of the samples after the last complete segment.
enum class TailMode {
  drop,  ///< left out of every segment and counted
  pad,   ///< the next segment of them, completed with zeros
};

/// noverlap = floor(length * percent / 100), in integers; percent in 0 ... 100.
size_t overlapPoints(size_t length, int percent);
/// step = length - overlapPoints(length, percent).
size_t segmentStep(size_t length, int percent);

/// The segmenter's fixed values.
struct SegmenterSetup {
  size_t length = 0;    ///< samples per segment, at least 1
  size_t step = 0;      ///< samples from one segment's start to the next, 1 ... length
  size_t channels = 1;  ///< at least 1
  TailMode tail = TailMode::drop;
};

/// One segment as the segmenter hands it on; its samples stay valid only
/// during the call that receives it, and are read-only (the next segment
/// shares them): the receiver detrends and windows a copy.
struct Segment {
  uint64_t index = 0;                     ///< 0 for the first segment of the series
  uint64_t start = 0;                     ///< the series' sample at which it starts: index * step
  size_t length = 0;                      ///< samples per channel
  size_t padding = 0;                     ///< zeros that complete it at the end; 0 but for a padded last segment
  size_t channels = 0;                    ///< channels
  const float* const* samples = nullptr;  ///< samples[c][0 ... length-1]: channel c

  const float* channel(size_t c) const { return samples[c]; }
};

/// The counts of a finished series.
struct SegmenterTotals {
  uint64_t samples = 0;   ///< samples written per channel
  uint64_t segments = 0;  ///< segments handed on, a padded one among them
  uint64_t dropped = 0;   ///< samples per channel in no segment (drop mode)
  size_t padding = 0;     ///< zeros of the padded last segment (pad mode), else 0
};

/// Cuts the segments of a continuous series and hands each to a sink.
class Segmenter {
 public:
  using Sink = std::function<void(const Segment&)>;

  /// Throws std::invalid_argument for a length, step or channel count out of range.
  Segmenter(const SegmenterSetup& setup, Sink sink);

  /// The next `frames` frames, interleaved: channel c of frame f at
  /// frameData[f * channels + c].
  void writeInterleaved(const float* frameData, size_t frames);
  /// The next `frames` samples of every channel: channel c at channelData[c][0 ... frames-1].
  void writeChannels(const float* const* channelData, size_t frames);

  /// Ends the series: the tail dropped or padded as the set-up says. A write
  /// after it throws std::logic_error; a second call changes nothing.
  SegmenterTotals finish();

  /// The counts so far (final after finish).
  const SegmenterTotals& totals() const { return totals_; }

 private:
  template <class Read>
  void write(size_t frames, Read read);
  void handOn(size_t padding);

  SegmenterSetup setup_;
  Sink sink_;
  std::vector<std::vector<float>> buffers_;  ///< one segment per channel
  std::vector<const float*> views_;          ///< the buffers' starts, for Segment::samples
  size_t filled_ = 0;                        ///< samples in each buffer
  bool finished_ = false;
  SegmenterTotals totals_;
};

}  // namespace spectrum::engine
