// The spectral estimator of the continuous mode: segments of one or two
// channels (already detrended, not yet windowed) are windowed, transformed
// and averaged into one-sided spectra, with the random errors of every bin
// and, on request, their confidence bounds.
//
// Scaling. X[k] = sum_n w[n] x[n] exp(-2 pi i n k / N) of a windowed segment,
// bins k = 0 ... N/2 at the frequencies k fs / N. With c(k) = 1 at k = 0 and
// k = N/2, else 2 (the one-sided spectrum):
//   psd        G[k] = c(k) avg|X[k]|^2 / (fs sum w^2)       (unit^2 / Hz)
//   amplitude  A[k] = sqrt(c(k) avg|X[k]|^2 / (sum w)^2)    (unit, RMS per bin:
//              a sine of amplitude a centred on a bin reads a / sqrt 2)
//   cross      Gxy[k] = c(k) avg(X[k] conj Y[k]) / (fs sum w^2), channel 1 as x,
//              channel 2 as y; |Gxy| and its phase atan2(Im, Re), which is
//              channel 1's phase minus channel 2's, as in spectrum's cross
//              spectrum (the conjugate of a csd(x, y) that takes conj(X) Y);
//              the coherence gamma^2 = |Gxy|^2 / (Gxx Gyy); both autospectra
//              Gxx, Gyy as for psd.
// avg is over the K segments: the mean; the median of each per-bin value
// (the real and imaginary parts of X conj Y apart), divided by the bias of
// the median of K chi-square values of 2 degrees of freedom,
// 1 + sum_{i=1}^{floor((K-1)/2)} (1/(2i+1) - 1/(2i)); or the largest value
// (max-hold; for cross, X conj Y of the segment of the largest |X conj Y|).
//
// Random errors (mean only). The equivalent degrees of freedom of K segments
// of window w, step s (Welch's overlap correction):
//   nu = 2K / (1 + 2 sum_{j=1}^{K-1} (1 - j/K) rho(j s)^2),
//   rho(L) = sum_n w[n] w[n + L] / sum_n w[n]^2      (windowCorrelation)
// for the bins 0 < k < N/2, and nu / 2 at k = 0 and k = N/2, where a real
// transform has one degree of freedom per segment. Segments of different
// series (endSeries) do not overlap: nu is the sum of each series' own nu. With n_d = nu / 2 the
// equivalent number of independent averages, the normalised random errors:
//   G, Gxx, Gyy   1 / sqrt(n_d)
//   A             1 / (2 sqrt(n_d))            (half that of its power)
//   |Gxy|         1 / (|gamma| sqrt(n_d))
//   gamma^2       sqrt 2 (1 - gamma^2) / (|gamma| sqrt(n_d))
//   phase         sqrt(1 - gamma^2) / (|gamma| sqrt(2 n_d))   (radians, a standard deviation)
// (a gamma^2 above 1 counts as 1 under the roots).
//
// Confidence bounds at probability P, alpha = 1 - P (mean only): for the
// densities nu G / chi2(1 - alpha/2; nu) ... nu G / chi2(alpha/2; nu), the
// amplitude the square roots of its power's bounds; for |Gxy| and gamma^2
// value (1 -+ z e), z the normal (1 - alpha/2)-quantile, e the normalised
// error, cut at 0 (and gamma^2 at 1); for the phase phase -+ z sd.
//
// The phase adjustment of spectrum's cross spectrum (phase.h, adjustPhase)
// runs over bins 1 ... N/2 with the phase standard deviation above (for
// mean and median) and stops where the windowed mean error exceeds 70
// degrees; DC is never moved.
//
// The means, RMS values and Rxy(0) are those of the samples of the segments
// as written: sum x / (K N), sqrt(sum x^2 / (K N)), sum x y / (K N), each
// sample counted in every segment it belongs to.
//
// Determinism. Every per-bin value is computed in double from the float
// transform and the sums are kept in double in segment order, so the same
// segments give the same bits. One channel's segments are transformed two at
// a time (segment 2j in the real part, 2j + 1 in the imaginary part); an
// accumulator that ends with an odd count transforms its last segment alone.
// Partial accumulators merged in order give the same bits as long as the
// partition into partials is the same (each of an even number of segments
// but the last); the merge adds the sums, which is not the same rounding as
// adding the later partial's segments one by one.
//
// Memory: a few arrays of N values, whatever the number of segments; the
// median keeps every segment's per-bin values in float: 4 (N/2 + 1) bytes per
// segment for each channel's power, and twice more for the cross spectrum's
// real and imaginary parts (16 (N/2 + 1) bytes per segment for cross).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/segment_transform.h"
#include "engine/spectral_windows.h"
#include "fft.h"

namespace spectrum::engine {

/// What the estimator computes.
enum class SpectralType { psd, amplitude, cross };

/// How the segments' values of a bin are combined.
enum class Average { mean, median, max };

/// The estimator's fixed values.
struct WelchSetup {
  size_t length = 0;        ///< N, points per segment: a power of two, 2 ... 2^26
  size_t step = 0;          ///< points from one segment's start to the next, 1 ... N
  double sampleRate = 1.0;  ///< fs in Hz, positive
  SpectralWindow window = SpectralWindow::hann;
  SpectralType type = SpectralType::psd;
  Average average = Average::mean;
  size_t channels = 1;      ///< 1 or 2; cross takes exactly 2
  double confidence = 0.0;  ///< P of the confidence bounds, 0 < P < 1; 0 for none
};

/// Lower and upper bounds of one quantity, per bin.
struct Bounds {
  std::vector<double> lower, upper;
};

/// The mean and RMS value of one channel's segment samples.
struct ChannelSummary {
  double mean = 0.0;
  double rms = 0.0;
};

/// The estimate. Per-bin vectors have N/2 + 1 values, bin k at k; vectors
/// that do not apply to the type or average are empty.
// clang-tidy sees the loop variable of the implicit copy of the array member
// spectrum[2] as a declaration of this struct: the NOLINT is for that only.
struct WelchResult {                // NOLINT(bugprone-reserved-identifier,readability-identifier-naming)
  uint64_t segments = 0;            ///< K
  double df = 0.0;                  ///< fs / N
  std::vector<double> frequency;    ///< k fs / N
  ChannelSummary channel[2];        ///< the channels written
  double rxy0 = 0.0;                ///< E[x y] of two channels
  std::vector<double> spectrum[2];  ///< psd: G; amplitude: A; cross: Gxx and Gyy

  std::vector<double> magnitude;       ///< cross: |Gxy|
  std::vector<double> phase;           ///< cross: radians in (-pi, pi], channel 1 minus channel 2
  std::vector<double> adjustedPhase;   ///< cross (mean, median): the phase followed across whole turns
  std::vector<double> coherence;       ///< cross (mean, median): gamma^2
  bool phaseAdjusted = false;          ///< false when N/2 is below 8 bins or no adjustment runs
  std::optional<size_t> phaseStopBin;  ///< the bin where the adjustment stopped; none when it reached N/2

  double degreesOfFreedom = 0.0;                         ///< mean: nu of the bins 0 < k < N/2
  std::vector<double> spectrumError[2];                  ///< mean: normalised random error of spectrum[c]
  std::vector<double> magnitudeError;                    ///< cross, mean: of |Gxy|
  std::vector<double> phaseError;                        ///< cross, mean: standard deviation, radians
  std::vector<double> coherenceError;                    ///< cross, mean: of gamma^2
  Bounds spectrumBounds[2];                              ///< mean with a confidence: of spectrum[c]
  Bounds magnitudeBounds, phaseBounds, coherenceBounds;  ///< cross, mean with a confidence
};

/// Equivalent degrees of freedom of `segments` segments of the weights w at
/// a step of `step` points (the formula above); 0 for no segment.
double equivalentDegreesOfFreedom(const std::vector<float>& w, size_t step, uint64_t segments);

/// The sum of the equivalentDegreesOfFreedom of series of these segment counts.
double equivalentDegreesOfFreedom(const std::vector<float>& w, size_t step, const std::vector<uint64_t>& series);

/// The bias of the median of n chi-square values of 2 degrees of freedom
/// against their mean: 1 + sum_{i=1}^{floor((n-1)/2)} (1/(2i+1) - 1/(2i)).
double medianBias(uint64_t n);

/// Throws std::invalid_argument for a confidence P that is neither 0 (no
/// bounds) nor inside 0 < P < 1.
void checkConfidence(double confidence);

/// n_d of bin k of 0 ... half: nu / 2 inside, nu / 4 at DC and at N/2.
double averagesAt(size_t k, size_t half, double nu);

/// The normalised random errors of a cross-spectral bin of coherence
/// gamma2 over n_d averages (the formulas above).
struct CrossErrors {
  double magnitude;  ///< of |Gxy|
  double phase;      ///< standard deviation of the phase, radians
  double coherence;  ///< of gamma^2
};
CrossErrors crossErrors(double gamma2, double nd);

/// The phase (bins 0 ... N/2, radians) followed across whole turns over
/// bins 1 ... N/2 (followFirstBins, then adjustPhase) with the phase
/// standard deviation of coherence[k] over averagesAt(k, N/2, nu) averages,
/// in degrees, as the error; DC is never moved.
struct FollowedPhase {
  std::vector<double> phase;      ///< bins 0 ... N/2
  bool adjusted = false;          ///< false when N/2 is below 8 bins
  std::optional<size_t> stopBin;  ///< where the adjustment stopped; none when it reached N/2
};
FollowedPhase followedPhase(const std::vector<double>& phase, const std::vector<double>& coherence, double nu,
                            double df);

/// value (1 -+ z e) per bin, cut at 0 below and at `top` above.
Bounds relativeBounds(const std::vector<double>& value, const std::vector<double>& error, double z, double top);

/// value -+ z sd per bin.
Bounds absoluteBounds(const std::vector<double>& value, const std::vector<double>& sd, double z);

/// The chi-square bounds' factors of nu degrees of freedom at alpha = 1 - P:
/// nu / chi2(1 - alpha/2; nu) and nu / chi2(alpha/2; nu).
struct ChiFactors {
  double lower, upper;
};
ChiFactors chiFactors(double nu, double alpha);

/// g[k] times the factors `ends` at its first and last bins (DC and N/2),
/// `inside` elsewhere.
Bounds scaledBounds(const std::vector<double>& g, const ChiFactors& inside, const ChiFactors& ends);

/// The sums of an accumulator: per-bin values of |A|^2, |B|^2 and A conj B
/// with A = 2X, B = 2Y (the separated transforms), and the sample sums.
struct WelchSums {
  uint64_t segments = 0;
  double sampleSum[2] = {0.0, 0.0};
  double squareSum[2] = {0.0, 0.0};
  double productSum = 0.0;
  std::vector<double> power[2];  ///< mean: sums; max: largest values
  std::vector<double> co, quad;  ///< Re and Im of A conj B: sums (mean) or the held segment's (max)
  std::vector<float> rows[4];    ///< median: per segment, power[0], power[1], co, quad rows
};

/// Accumulates segments into a spectral estimate.
class WelchAccumulator {
 public:
  /// Throws std::invalid_argument for a set-up out of range.
  explicit WelchAccumulator(const WelchSetup& setup);

  /// The next segment: segment[c][0 ... N-1] for each channel c.
  void write(const float* const* segment);

  /// Appends the sums of `later`, whose segments follow this one's (the same
  /// set-up; else std::invalid_argument). Both pending segments are
  /// transformed first.
  void merge(WelchAccumulator&& later);

  /// The estimate of the segments so far; a pending segment of one channel
  /// is transformed alone first. Throws std::logic_error without a segment.
  WelchResult result();

  /// Forgets every segment written and merged: the accumulator is as made,
  /// its storage kept for the next segments.
  void reset();

  /// Ends the series the segments so far belong to: the next segment starts
  /// another one, which shares no sample with them.
  void endSeries();

  /// Segments written (and merged) so far.
  uint64_t segments() const { return sums_.segments + (pending_ ? 1 : 0); }

  /// The segment counts of the series so far (the open one last).
  std::vector<uint64_t> seriesCounts() const;

  /// The sums of the segments so far, a pending segment of one channel transformed alone first.
  const WelchSums& sums();

  /// Holds `sums` of ended series of these segment counts instead of every
  /// segment so far, as if those segments had been written: the same bits
  /// in result() and merge(). Throws std::invalid_argument, unchanged, when
  /// the sizes do not fit the set-up or the counts do not add up to
  /// sums.segments.
  void restore(WelchSums sums, std::vector<uint64_t> series);

  const WelchSetup& setup() const { return setup_; }
  const std::vector<float>& weights() const { return fft_.weights(); }

 private:
  void addSampleSums(const float* const* segment);
  void transformAndFold(bool second);
  void fold(int quantity, const std::vector<double>& values);
  void foldCross();
  void flush();

  WelchSetup setup_;
  SegmentTransform fft_;          ///< the window, the plan and the records of a transform
  std::vector<double> terms_[4];  ///< per-bin values of the last transform
  bool pending_ = false;          ///< one channel: a windowed segment waits in fft_.real()
  WelchSums sums_;
  std::vector<uint64_t> series_;  ///< segments of each ended series, in order
  uint64_t seriesStart_ = 0;      ///< segments before the open series
};

}  // namespace spectrum::engine
