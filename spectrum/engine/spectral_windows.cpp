// The continuous mode's windows: weights and the figures of their weights.
#include "engine/spectral_windows.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "common/float_math.h"

namespace spectrum::engine {

namespace {

// 0.5 - 0.5 cos(x), x = (2pi * i) / n.
void periodicHann(std::vector<float>& w) {
  const float twoPi = 2.0f * programPi();
  const float n = static_cast<float>(w.size());
  for (size_t i = 0; i < w.size(); ++i) {
    const float x = (twoPi * static_cast<float>(i)) / n;
    // Dividing by n rather than n - 1 leaves out the closing zero: n = 4 gives 0, 0.5, 1, 0.5.
    w[i] = 0.5f - 0.5f * floatCos(x);
  }
}

// The five-term flat top, a0 - a1 cos(x) + a2 cos(2x) - a3 cos(3x) + a4 cos(4x).
void periodicFlattop(std::vector<float>& w) {
  const float a0 = 0.21557895f, a1 = 0.41663158f, a2 = 0.277263158f, a3 = 0.083578947f, a4 = 0.006947368f;
  const float twoPi = 2.0f * programPi();
  const float n = static_cast<float>(w.size());
  for (size_t i = 0; i < w.size(); ++i) {
    const float x = (twoPi * static_cast<float>(i)) / n;
    // At i = 0 the terms add up to about -0.00042, so weights near the ends can be negative; at x
    // = pi they reach about 1.
    w[i] = a0 - a1 * floatCos(x) + a2 * floatCos(2.0f * x) - a3 * floatCos(3.0f * x) + a4 * floatCos(4.0f * x);
  }
}

}  // namespace

WindowSums windowSums(const std::vector<float>& w) {
  WindowSums s;
  for (float v : w) {
    s.sum += static_cast<double>(v);
    s.squares += static_cast<double>(v) * static_cast<double>(v);
  }
  return s;
}

const SpectralWindowRow& spectralWindowRow(SpectralWindow window) {
  for (const SpectralWindowRow& row : kSpectralWindowTable)
    if (row.id == window) return row;
  return kSpectralWindowTable[0];  // not reached: every window has its row
}

std::optional<SpectralWindow> spectralWindowNamed(std::string_view name) {
  for (const SpectralWindowRow& row : kSpectralWindowTable)
    if (name == row.name) return row.id;
  return std::nullopt;
}

std::vector<float> spectralWindowWeights(SpectralWindow window, size_t n) {
  // The upper bound keeps the later cast to int32_t exact.
  if (n < 1 || n > static_cast<size_t>(INT32_MAX)) throw std::invalid_argument("window length outside 1 ... 2^31 - 1");
  // Starting from ones is what gives rect its weights, since it has no suite window and matches
  // neither branch below.
  std::vector<float> w(n, 1.0f);
  // Returns before any formula runs: with one point the symmetric windows would have R = 0, and
  // the periodic Hann would give the weight 0.
  if (n == 1) return w;
  const SpectralWindowRow& row = spectralWindowRow(window);
  if (row.suiteWindow) {
    const auto points = static_cast<int32_t>(n);
    windowWeights(*row.suiteWindow, points, tukeyLength(points), programPi(), w.data());
  } else if (window == SpectralWindow::hann) {
    periodicHann(w);
  } else if (window == SpectralWindow::flattop) {
    periodicFlattop(w);
  }
  return w;
}

double equivalentNoiseBandwidth(const std::vector<float>& w) {
  const WindowSums sums = windowSums(w);
  // The four-point periodic Hann has sum 2 and squares 1.5, so this gives 4 * 1.5 / 4 = 1.5 bins.
  return static_cast<double>(w.size()) * sums.squares / (sums.sum * sums.sum);
}

double scallopingLossDb(const std::vector<float>& w) {
  const double pi = std::acos(-1.0);
  const double n = static_cast<double>(w.size());
  double re = 0.0, im = 0.0;
  for (size_t i = 0; i < w.size(); ++i) {
    // Half of the angle 2 pi i / n of bin 1, which puts the sine midway between bins 0 and 1.
    const double angle = pi * static_cast<double>(i) / n;
    re += static_cast<double>(w[i]) * std::cos(angle);
    im -= static_cast<double>(w[i]) * std::sin(angle);
  }
  // Dividing by the sum relates the response to that at a bin's centre. For two weights of 1, re =
  // 1 and im = -1, so the ratio is 0.707 and the loss about 3.01 dB.
  return -20.0 * std::log10(std::hypot(re, im) / windowSums(w).sum);
}

double windowCorrelation(const std::vector<float>& w, size_t lag) {
  if (lag >= w.size()) return 0.0;
  double shifted = 0.0;
  // Only the points where both copies overlap contribute, so four weights of 1 at lag 2 give 2 / 4
  // = 0.5. The sum of squares is the value at lag 0, which makes the result 1 there.
  for (size_t i = 0; i + lag < w.size(); ++i) shifted += static_cast<double>(w[i]) * static_cast<double>(w[i + lag]);
  return shifted / windowSums(w).squares;
}

}  // namespace spectrum::engine
