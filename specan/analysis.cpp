// The adapter between specan's options and the engine's estimator.
#include "analysis.h"

namespace specan {

namespace engine = spectrum::engine;

// Translates specan's options into the engine's set-up and gathers what is reported beside the
// engine's estimate. The options and the stream's figures first become plain settings, from which
// the engine's set-up is made; once an accumulator has taken the segments, its result is joined
// with the degrees of freedom and the window's figures. The window passed for the result must be
// the one the accumulator was set up with, since its figures are computed anew from the name.
engine::SpectralWindow spectralWindowOf(WindowName window) {
  switch (window) {
    case WindowName::hann: return engine::SpectralWindow::hann;
    case WindowName::hanning: return engine::SpectralWindow::hanning;
    case WindowName::parzen: return engine::SpectralWindow::parzen;
    case WindowName::tukey: return engine::SpectralWindow::tukey;
    case WindowName::welch: return engine::SpectralWindow::welch;
    case WindowName::minSideLobe: return engine::SpectralWindow::minSideLobe;
    case WindowName::maxDecay: return engine::SpectralWindow::maxDecay;
    case WindowName::flattop: return engine::SpectralWindow::flattop;
    case WindowName::rect: return engine::SpectralWindow::rect;
  }
  return engine::SpectralWindow::hann;
}

namespace {

engine::SpectralType spectralTypeOf(SpectrumKind kind) {
  switch (kind) {
    case SpectrumKind::psd: return engine::SpectralType::psd;
    case SpectrumKind::amplitude: return engine::SpectralType::amplitude;
    // A frequency response needs the same cross estimate of two channels, so both kinds ask the
    // engine for one type.
    case SpectrumKind::cross:
    case SpectrumKind::frf: return engine::SpectralType::cross;
    case SpectrumKind::spectrogram: break;  // made by spectrogram_run, never by the estimator
  }
  return engine::SpectralType::psd;
}

engine::Average averageOf(Averaging average) {
  switch (average) {
    case Averaging::mean: return engine::Average::mean;
    case Averaging::median: return engine::Average::median;
    case Averaging::max: return engine::Average::max;
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return engine::Average::mean;
}

}  // namespace

AnalysisSettings analysisSettings(const SpecanOptions& o, double rate, size_t segment, size_t step, size_t channels) {
  AnalysisSettings s;
  s.rate = rate;
  s.segment = segment;
  s.step = step;
  s.channels = channels;
  s.window = o.window;
  s.type = o.type;
  s.average = o.average;
  s.confidence = o.confidence;
  return s;
}

engine::WelchSetup welchSetup(const AnalysisSettings& s) {
  engine::WelchSetup setup;
  setup.length = s.segment;
  setup.step = s.step;
  setup.sampleRate = s.rate;
  setup.window = spectralWindowOf(s.window);
  setup.type = spectralTypeOf(s.type);
  setup.average = averageOf(s.average);
  setup.channels = s.channels;
  // An absent level goes on as 0, which cannot be mistaken for a real one, as levels lie inside
  // (0, 1).
  setup.confidence = s.confidence.value_or(0.0);
  return setup;
}

WindowFigures windowFigures(WindowName window, size_t n, double rate) {
  const std::vector<float> w = engine::spectralWindowWeights(spectralWindowOf(window), n);
  WindowFigures f;
  f.enbwBins = engine::equivalentNoiseBandwidth(w);
  // A bin is rate / n wide: 1.5 bins of 1024 points at 2048 Hz make 3 Hz. n must not be 0.
  f.enbwHz = f.enbwBins * rate / static_cast<double>(n);
  f.scallopingDb = engine::scallopingLossDb(w);
  return f;
}

AnalysisResult analysisResult(engine::WelchAccumulator& accumulator, WindowName window) {
  const engine::WelchSetup& setup = accumulator.setup();
  AnalysisResult r;
  // The counts of all series go in, so with several inputs averaged the figure covers them
  // together.
  r.nu = engine::equivalentDegreesOfFreedom(accumulator.weights(), setup.step, accumulator.seriesCounts());
  r.estimate = accumulator.result();
  r.window = windowFigures(window, setup.length, setup.sampleRate);
  r.randomErrors = setup.average == engine::Average::mean;
  return r;
}

}  // namespace specan
