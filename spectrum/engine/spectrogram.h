// The spectrogram of the continuous mode: the one-sided spectrum of every
// segment, or the mean of every group of K consecutive segments, handed to a
// sink as a row as soon as it is complete, each stamped with the time of its
// centre. Nothing is kept from one row to the next: memory is a few arrays
// of N values, whatever the length of the series.
//
// Segment j (0, 1, ...) starts at sample j * step of the series. Each is
// detrended in a copy (engine/detrend.h), windowed and transformed:
// X[k] = sum w[n] x[n] exp(-2 pi i n k / N), bins k = 0 ... N/2 at k fs / N.
// With c(k) = 1 at k = 0 and k = N/2, else 2, row r of K segments holds
//   density    S[k] = c(k) mean|X[k]|^2 / (fs sum w^2)    (unit^2 / Hz)
//   spectrum   S[k] = c(k) mean|X[k]|^2 / (sum w)^2       (unit^2: a sine of
//              amplitude a centred on a bin reads a^2 / 2)
// the mean over segments rK ... rK + K - 1. For K = 1 a row is one segment's
// periodogram, the columns of scipy.signal.spectrogram with mode 'psd'.
//
// Time of a row: the centre of the samples its segments cover, from the
// first segment's start s0 = rK step to the last one's end s1 = (rK + K - 1)
// step + N (exclusive), in seconds:
//   t = (s0 + (s1 - s0) / 2) / fs = (rK step + ((K - 1) step + N) / 2) / fs.
// For K = 1 that is (r step + N / 2) / fs, scipy.signal.spectrogram's t.
//
// One channel's segments are transformed two at a time (segment 2j in the
// real part, 2j + 1 in the imaginary part), so the row that a segment 2j
// completes is handed on when segment 2j + 1 is written, or at finish; two
// channels are transformed together, and every row is handed on from the
// write that completes it. Segments of an incomplete last group are left out
// of every row and counted. Per-bin values are computed in double from the
// float transform and summed in segment order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/detrend.h"
#include "engine/fft.h"
#include "engine/segment_transform.h"
#include "engine/spectral_windows.h"

namespace spectrum::engine {

/// How a row's mean |X|^2 is scaled (the formulas above).
enum class SpectrogramScaling { density, spectrum };

/// The spectrogram's fixed values.
struct SpectrogramSetup {
  size_t length = 0;        ///< N, points per segment: a power of two, 2 ... 2^26
  size_t step = 0;          ///< points from one segment's start to the next, 1 ... N
  double sampleRate = 1.0;  ///< fs in Hz, positive
  SpectralWindow window = SpectralWindow::hann;
  Detrend detrend = Detrend::mean;  ///< removed from a copy of each segment before its window
  size_t channels = 1;              ///< 1 or 2
  size_t group = 1;                 ///< K, segments averaged into one row, at least 1
  SpectrogramScaling scaling = SpectrogramScaling::density;
};

/// One row as the sink receives it; its vectors are valid only during the
/// call and are overwritten by the next row.
struct SpectrogramRow {
  uint64_t index = 0;               ///< r, 0 for the first row
  uint64_t firstSegment = 0;        ///< rK
  size_t segments = 0;              ///< K
  double time = 0.0;                ///< the centre of the row's samples, seconds
  double df = 0.0;                  ///< fs / N; bin k at k df
  std::vector<double> spectrum[2];  ///< per channel, N/2 + 1 values; the second empty for one channel
};

/// The counts of a finished series.
struct SpectrogramTotals {
  uint64_t segments = 0;  ///< segments written
  uint64_t rows = 0;      ///< rows handed on
  uint64_t leftOut = 0;   ///< segments of the incomplete last group, in no row
};

/// Turns segments into rows of a spectrogram.
class Spectrogram {
 public:
  using Sink = std::function<void(const SpectrogramRow&)>;

  /// Throws std::invalid_argument for a set-up out of range.
  Spectrogram(const SpectrogramSetup& setup, Sink sink);

  /// The next segment: segment[c][0 ... N-1] for each channel c, read only
  /// (a Segmenter's Segment::samples may be passed as they are).
  void write(const float* const* segment);

  /// Transforms a pending segment and hands on the row it completes. A write
  /// after it throws std::logic_error; a second call changes nothing.
  SpectrogramTotals finish();

  /// Begins another series, as a spectrogram newly made with the same set-up
  /// and sink would, keeping the window and the plan.
  void restart();

  const SpectrogramSetup& setup() const { return setup_; }
  const std::vector<float>& weights() const { return fft_.weights(); }

 private:
  void prepare(const float* x, float* to);
  void transform(bool second);
  void add(const std::vector<double>* terms, size_t channels);
  void handOn();

  SpectrogramSetup setup_;
  Sink sink_;
  SegmentTransform fft_;          ///< the window, the plan and the records of a transform
  double scale_ = 0.0;            ///< 1 / (fs sum w^2) or 1 / (sum w)^2
  std::vector<float> copy_;       ///< a segment being detrended
  std::vector<double> terms_[2];  ///< |X[k]|^2 of the two records of the last transform
  std::vector<double> sums_[2];   ///< the row's sums of |X[k]|^2 per channel
  size_t inGroup_ = 0;            ///< segments in sums_
  bool pending_ = false;          ///< one channel: a windowed segment waits in fft_.real()
  bool finished_ = false;
  SpectrogramRow row_;
  SpectrogramTotals totals_;
};

}  // namespace spectrum::engine
