// specan's door to the engine's estimator (engine/welch.h): the options
// turned into its set-up, and its estimate with the window's figures and
// the degrees of freedom the table and the summary print.
//
// The estimate is the engine's: windows, scaling, averaging, the degrees of
// freedom, the random errors and the bounds are all computed there. The phase
// is channel 1's minus channel 2's, Gxy = X conj(Y).
#pragma once

#include <cstddef>
#include <optional>

#include "engine/spectral_windows.h"
#include "engine/welch.h"
#include "options.h"

namespace specan {

struct AnalysisSettings {
  double rate = 0;      ///< samples per second
  size_t segment = 0;   ///< points per segment, a power of two
  size_t step = 0;      ///< points from one segment's start to the next
  size_t channels = 1;  ///< 1 or 2; cross: 2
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
};

struct AnalysisResult {
  spectrum::engine::WelchResult estimate;
  WindowFigures window;
  /// ν of the segments (the sum over the inputs of --average-inputs), for
  /// every average; the random errors and bounds use it for mean only.
  double nu = 0;
  bool randomErrors = false;  ///< the estimate holds random errors (mean only)
};

/// The settings of an analysis: the options' window, type, average and
/// confidence, at a rate, segment, step and channel count.
AnalysisSettings analysisSettings(const SpecanOptions& options, double rate, size_t segment, size_t step,
                                  size_t channels);

/// The engine's window of an option's name.
spectrum::engine::SpectralWindow spectralWindowOf(WindowName window);

/// The estimator's set-up; throws std::invalid_argument for settings out of range.
spectrum::engine::WelchSetup welchSetup(const AnalysisSettings& settings);

/// The figures of the window of `n` points.
WindowFigures windowFigures(WindowName window, size_t n, double rate);

/// The estimate of every segment the accumulator holds, and what the table adds to it.
AnalysisResult analysisResult(spectrum::engine::WelchAccumulator& accumulator, WindowName window);

}  // namespace specan
