// The analysis of one continuous series (or of several, averaged into one):
// segments, each already filtered and detrended, windowed, transformed and
// combined into one-sided spectra, and every value derived from them.
//
// This is the front end's one door to the numeric core: everything the
// table and the summary need comes out of AnalysisResult.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "options.h"

namespace specan {

struct AnalysisSettings {
  double rate = 0;      ///< samples per second
  size_t segment = 0;   ///< points per segment, a power of two
  size_t step = 0;      ///< points from one segment's start to the next
  size_t channels = 1;  ///< 1 ... ; cross: 2
  WindowName window = WindowName::hann;
  SpectrumKind type = SpectrumKind::psd;
  Averaging average = Averaging::mean;
  std::optional<double> confidence;  ///< a level in (0, 1): the bounds of the autospectra
};

/// The window's figures.
struct WindowFigures {
  double enbwBins = 0;      ///< N Σw² / (Σw)²
  double enbwHz = 0;        ///< enbwBins × rate / N
  double scallopingDb = 0;  ///< the loss half a bin off centre, in dB (positive)
  double coherentGain = 0;  ///< Σw / N
};

struct AnalysisResult {
  std::vector<double> frequency;           ///< k × rate / N, k = 0 ... N/2
  std::vector<std::vector<double>> psd;    ///< per channel, one-sided, unit² / Hz
  std::vector<double> rms;                 ///< per channel: sqrt(Σ psd × Δf)
  bool randomErrors = false;               ///< the errors and bounds below are given (mean only)
  std::vector<double> psdRandomError;      ///< normalised: sqrt(2 / ν)
  std::vector<std::vector<double>> lower;  ///< per channel, --confidence only
  std::vector<std::vector<double>> upper;
  // cross only
  std::vector<double> crossMagnitude;  ///< |Pxy|, unit² / Hz
  std::vector<double> phaseDegrees;    ///< arg Pxy, Pxy = conj(X) Y
  std::vector<double> adjustedPhaseDegrees;
  std::vector<double> coherence;
  std::vector<double> magnitudeRandomError;
  std::vector<double> phaseRandomErrorDegrees;
  std::vector<double> coherenceRandomError;
  double rxy0 = 0;  ///< Σ Re Pxy × Δf
  // counts
  uint64_t segments = 0;
  double nu = 0;  ///< equivalent degrees of freedom of the averaged autospectra
  double deltaF = 0;
  WindowFigures window;
};

/// The accumulator of segments.
class Analysis {
 public:
  /// Throws std::invalid_argument for settings out of range.
  explicit Analysis(const AnalysisSettings& settings);
  ~Analysis();
  Analysis(const Analysis&) = delete;
  Analysis& operator=(const Analysis&) = delete;

  /// One segment: settings.channels arrays of settings.segment samples, each
  /// filtered and detrended; they are not changed.
  void addSegment(const float* const* channels);
  /// The averaged spectra and what follows from them; at least one segment.
  AnalysisResult result() const;
  uint64_t segments() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// The figures of the window of `n` points.
WindowFigures windowFigures(WindowName window, size_t n, double rate);

/// The lower quantile q of the chi-square law of ν degrees of freedom (ν > 0, 0 < q < 1).
double chiSquareQuantile(double nu, double q);

}  // namespace specan
