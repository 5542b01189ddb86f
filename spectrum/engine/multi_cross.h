// The cross spectra of several responses against one reference channel, in
// one pass over the segments: every channel transformed once per segment,
// the reference's autospectrum, each response's autospectrum and its cross
// spectrum against the reference summed bin by bin.
//
// Channels. Channel 0 of a segment is the reference x, channels 1 ... R the
// responses y_1 ... y_R. The R + 1 windowed records go two at a time into one
// complex transform: channels 0 and 1, then 2 and 3, and so on, the last one
// alone (an imaginary part of zeros) when R + 1 is odd. So a segment costs
// ceil((R + 1) / 2) transforms of N points and O(R N) work per bin sweep,
// and nothing is transformed twice.
//
// Scale. The rounding of a float transform follows the larger of its two
// records, so a response far smaller than the channel it shares a transform
// with (a force of 1 N and a displacement of 1e-4 m) would keep only the
// digits left over: 1e-3 of its spectrum. Each windowed record is therefore
// scaled by the power of two that brings its largest magnitude into
// [1/2, 1) before the transform, and its separated bins by the inverse in
// double afterwards; both are exact, and the factor depends on the segment
// alone.
//
// Scaling (as engine/welch.h): X[k] = sum_n w[n] x[n] exp(-2 pi i n k / N),
// bins k = 0 ... N/2 at k fs / N, c(k) = 1 at k = 0 and N/2, else 2:
//   Gxx[k]   = c(k) avg|X[k]|^2 / (fs sum w^2)
//   Gyy_r[k] = c(k) avg|Y_r[k]|^2 / (fs sum w^2)
//   Gxy_r[k] = c(k) avg(conj(X[k]) Y_r[k]) / (fs sum w^2)
//   gamma_r^2 = |Gxy_r|^2 / (Gxx Gyy_r)
// avg is the mean over the K segments. Gxy_r = conj(X) Y is the conjugate of
// the cross spectrum engine/welch.h forms (X conj Y): its phase
// arg Gxy_r is the response's phase minus the reference's, so a response
// that lags the reference has a negative phase. WelchResult::phase of the
// pair (reference, response) is -arg Gxy_r.
//
// Determinism. The per-bin values are formed in double from the float
// transform and added in segment order, so the same segments give the same
// bits, however the series was cut into blocks before the segmenter. A
// merge adds the sums of a later partial, which rounds differently from
// writing its segments one by one.
//
// Memory: the transform's two records, the reference's separated bins, and
// 3 R + 1 sums of N/2 + 1 doubles: O(R N), whatever the number of segments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/segment_transform.h"
#include "engine/spectral_windows.h"
#include "engine/welch.h"
#include "fft.h"

namespace spectrum::engine {

/// Most responses against one reference.
inline constexpr size_t kMostResponses = 32;

/// The fixed values of a reference-and-responses estimate.
struct MultiCrossSetup {
  size_t length = 0;        ///< N, points per segment: a power of two, 2 ... 2^26
  size_t step = 0;          ///< points from one segment's start to the next, 1 ... N
  double sampleRate = 1.0;  ///< fs in Hz, positive
  SpectralWindow window = SpectralWindow::hann;
  size_t responses = 1;  ///< R, 1 ... kMostResponses
};

/// One response's spectra against the reference; N/2 + 1 values each.
struct ResponseSpectra {
  std::vector<double> autoSpectrum;  ///< Gyy_r
  std::vector<double> co, quad;      ///< Re and Im of Gxy_r = conj(X) Y_r, one-sided and scaled
  std::vector<double> magnitude;     ///< |Gxy_r|
  std::vector<double> coherence;     ///< gamma_r^2
  ChannelSummary summary;            ///< mean and RMS value of the response's segment samples
};

/// The averaged spectra of every response against the reference.
struct MultiCrossSpectra {
  uint64_t segments = 0;                   ///< K
  double df = 0.0;                         ///< fs / N
  std::vector<double> frequency;           ///< k fs / N
  std::vector<double> reference;           ///< Gxx
  ChannelSummary referenceSummary;         ///< mean and RMS value of the reference's segment samples
  std::vector<ResponseSpectra> responses;  ///< response r - 1 at r - 1
};

/// The sums of the segments so far: |X|^2, |Y_r|^2, Re and Im of conj(X) Y_r
/// of the separated transforms (twice the transforms: A = 2X, B = 2Y), per
/// bin; response r's bin k at r * (N/2 + 1) + k; and each channel's sample sums.
struct MultiCrossSums {
  uint64_t segments = 0;
  std::vector<double> reference;             ///< N/2 + 1
  std::vector<double> response, co, quad;    ///< R (N/2 + 1) each
  std::vector<double> sampleSum, squareSum;  ///< R + 1, the reference first
};

/// Accumulates segments of a reference and its responses.
class MultiCrossAccumulator {
 public:
  /// Throws std::invalid_argument for a set-up out of range.
  explicit MultiCrossAccumulator(const MultiCrossSetup& setup);

  /// The next segment: segment[0][0 ... N-1] the reference, segment[r] response r.
  void write(const float* const* segment);

  /// Appends the sums of `later`, whose segments follow this one's (the same
  /// set-up; else std::invalid_argument).
  void merge(const MultiCrossAccumulator& later) { mergePart(later, 0, 1); }
  /// Part `part` (0 … parts - 1) of merge: the part-th of every run of
  /// per-bin sums, and the counts with part 0. The parts of one merge may
  /// run at the same time; every sum gets the same additions, in the same
  /// order, as from merge.
  void mergePart(const MultiCrossAccumulator& later, size_t part, size_t parts);

  /// The averaged spectra. Throws std::logic_error without a segment.
  MultiCrossSpectra spectra() const;

  uint64_t segments() const { return sums_.segments; }
  const MultiCrossSetup& setup() const { return setup_; }
  const std::vector<float>& weights() const { return fft_.weights(); }

 private:
  void addSampleSums(const float* const* segment);
  double windowInto(const float* x, float* to) const;
  void transformPair(size_t first, const float* const* segment);
  void separate(double a, double b, double* aRe, double* aIm, double* bRe, double* bIm);
  void foldResponse(size_t response, const double* re, const double* im);

  MultiCrossSetup setup_;
  size_t bins_ = 0;
  SegmentTransform fft_;                       ///< the window, the plan and the records of a transform
  std::vector<double> refRe_, refIm_;          ///< the reference's separated bins of the segment
  std::vector<double> aRe_, aIm_, bRe_, bIm_;  ///< a pair's separated bins, scaled
  MultiCrossSums sums_;
};

}  // namespace spectrum::engine
