// Frequency response functions of several responses against one reference
// channel, from one pass over the segments (engine/multi_cross.h): the
// estimates H1 and H2 of each response with their coherence, the phase
// followed across whole turns, the random errors and confidence bounds.
//
// Estimates, per response y_r against the reference x (Gxy = conj(X) Y):
//   H1 = Gxy / Gxx      |H1| = |Gxy| / Gxx   unbiased by noise on the output,
//                                            biased low by noise on the input
//   H2 = Gyy / Gyx      |H2| = Gyy / |Gxy|   unbiased by noise on the input,
//                                            biased high by noise on the output
// (Gyx = conj(Gxy)). Both have the phase arg Gxy, and |H1| / |H2| = gamma^2.
//
// Phase convention: the phase of H is the response's phase minus the
// reference's. A response that lags its input has a negative phase: y(t) =
// x(t - tau) gives H = exp(-2 pi i f tau). The cross spectrum of
// engine/welch.h (channel 1 minus channel 2) has the opposite sign; the
// result gives that phase too (crossPhase), for a listing of the cross
// spectra of the pairs (reference, response).
//
// The phase of H1 is adjusted as spectrum adjusts its cross spectrum's phase
// (phase.h, adjustPhase) over bins 1 ... N/2, with the phase standard
// deviation below in degrees; it stops where the windowed mean error
// exceeds 70 degrees. DC is never moved.
//
// Random errors (Bendat and Piersol). nu is the equivalent degrees of
// freedom of the window and overlap (equivalentDegreesOfFreedom, Welch's
// correction), n_d = nu / 2 the equivalent number of averages in the bins
// 0 < k < N/2 and nu / 4 at k = 0 and N/2. Normalised:
//   |H1|, |H2|   eps = sqrt(1 - gamma^2) / (|gamma| sqrt(2 n_d))
//   phase        sigma = the same value, radians (a standard deviation)
//   Gxx, Gyy     1 / sqrt(n_d)
//   |Gxy|        1 / (|gamma| sqrt(n_d))
//   gamma^2      sqrt 2 (1 - gamma^2) / (|gamma| sqrt(n_d))
// (a gamma^2 above 1 counts as 1 under the roots; a gamma^2 of 0 gives
// infinite errors).
//
// Confidence bounds at probability P, z the normal (1 - (1 - P) / 2)-
// quantile: |H| (1 -+ z eps) and |Gxy| (1 -+ z e), cut at 0; gamma^2 the
// same, cut at 0 and 1; phase -+ z sigma; the densities Gxx and Gyy from
// the chi-square distribution, nu G / chi2(1 - alpha/2; nu) ...
// nu G / chi2(alpha/2; nu) (nu / 2 at DC and N/2).
//
// A bin where Gxx or |Gxy| is 0 gives the infinities or NaNs of IEEE
// division there (DC after the mean is removed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/multi_cross.h"
#include "engine/spectral_windows.h"
#include "engine/welch.h"

namespace spectrum::engine {

/// The fixed values of a frequency-response estimate.
struct FrfSetup {
  size_t length = 0;        ///< N, points per segment: a power of two, 2 ... 2^26
  size_t step = 0;          ///< points from one segment's start to the next, 1 ... N
  double sampleRate = 1.0;  ///< fs in Hz, positive
  SpectralWindow window = SpectralWindow::hann;
  size_t responses = 1;     ///< R, 1 ... kMostResponses
  double confidence = 0.0;  ///< P of the confidence bounds, 0 < P < 1; 0 for none
};

/// What one response gives; N/2 + 1 values per vector, bin k at k.
struct ResponseFrf {
  std::vector<double> h1, h2;          ///< |H1| and |H2|
  std::vector<double> phase;           ///< arg H1 = arg H2, radians in [-pi, pi]; negative for a lag
  std::vector<double> crossPhase;      ///< -phase: reference minus response, as WelchResult::phase
  std::vector<double> adjustedPhase;   ///< phase followed across whole turns
  bool phaseAdjusted = false;          ///< false when N/2 is below 8 bins
  std::optional<size_t> phaseStopBin;  ///< where the adjustment stopped; none when it reached N/2

  std::vector<double> gainError;       ///< eps of |H1| and |H2|
  std::vector<double> phaseError;      ///< sigma of the phase, radians
  std::vector<double> magnitudeError;  ///< of |Gxy|
  std::vector<double> coherenceError;  ///< of gamma^2
  Bounds h1Bounds, h2Bounds;           ///< with a confidence
  Bounds phaseBounds;                  ///< of phase, with a confidence
  Bounds spectrumBounds;               ///< of Gyy, with a confidence
  Bounds magnitudeBounds;              ///< of |Gxy|, with a confidence
  Bounds coherenceBounds;              ///< of gamma^2, with a confidence
};

/// The estimate of every response.
struct FrfResult {
  MultiCrossSpectra spectra;           ///< Gxx, and each response's Gyy, Gxy, |Gxy|, gamma^2
  std::vector<ResponseFrf> responses;  ///< response r - 1 at r - 1
  double degreesOfFreedom = 0.0;       ///< nu of the bins 0 < k < N/2
  std::vector<double> spectrumError;   ///< of Gxx and of every Gyy: 1 / sqrt(n_d)
  Bounds referenceBounds;              ///< of Gxx, with a confidence
};

/// Accumulates segments of a reference and its responses into their
/// frequency responses.
class FrfAccumulator {
 public:
  /// Throws std::invalid_argument for a set-up out of range.
  explicit FrfAccumulator(const FrfSetup& setup);

  /// The next segment: segment[0][0 ... N-1] the reference, segment[r] response r.
  void write(const float* const* segment) { cross_.write(segment); }

  /// Appends the sums of `later`, whose segments follow this one's (the same
  /// set-up; else std::invalid_argument).
  void merge(const FrfAccumulator& later) { mergePart(later, 0, 1); }
  /// Part `part` of `parts` of merge (MultiCrossAccumulator::mergePart).
  void mergePart(const FrfAccumulator& later, size_t part, size_t parts);

  /// The estimate of the segments so far. Throws std::logic_error without a segment.
  FrfResult result() const;

  uint64_t segments() const { return cross_.segments(); }
  const FrfSetup& setup() const { return setup_; }

 private:
  FrfSetup setup_;
  MultiCrossAccumulator cross_;
};

}  // namespace spectrum::engine
