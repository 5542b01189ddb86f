// The windows of the continuous-mode estimator: their one table (name,
// formula, periodic or symmetric), their weights for a segment of N points,
// and the figures computed from the weights: the equivalent noise bandwidth,
// the scalloping loss and the correlation of two overlapping segments.
//
// hann and flattop are the periodic windows (the N-point window is the first
// N points of the symmetric one of N + 1), so that N points repeat without a
// seam and the estimator agrees with the usual periodic definitions. The
// suite's six keep the symmetric formulas of engine/window.h (R = N - 1),
// bit for bit: "hanning" is the suite's symmetric Hanning, "hann" the
// periodic one.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/window.h"

namespace spectrum::engine {

/// A window of the continuous mode.
enum class SpectralWindow { hann, flattop, rect, hanning, parzen, tukey, welch, minSideLobe, maxDecay };

/// Whether the N weights are the first N of the symmetric window of N + 1
/// points (periodic) or symmetric about (N - 1) / 2 themselves.
enum class WindowSymmetry { periodic, symmetric };

/// One window: the name the option takes, its weight formula for n = 0 ...
/// N - 1, its symmetry, and for the suite's six the window of engine/window.h
/// whose weights it takes.
struct SpectralWindowRow {
  SpectralWindow id;
  const char* name;
  const char* formula;
  WindowSymmetry symmetry;
  std::optional<Window> suiteWindow;
};

/// Every window, the default (hann) first.
inline constexpr SpectralWindowRow kSpectralWindowTable[] = {
    {SpectralWindow::hann, "hann", "w[n] = 0.5 - 0.5 cos(2 pi n / N)", WindowSymmetry::periodic, std::nullopt},
    {SpectralWindow::flattop, "flattop",
     "w[n] = a0 - a1 cos(x) + a2 cos(2x) - a3 cos(3x) + a4 cos(4x), x = 2 pi n / N, a0 = 0.21557895, "
     "a1 = 0.41663158, a2 = 0.277263158, a3 = 0.083578947, a4 = 0.006947368",
     WindowSymmetry::periodic, std::nullopt},
    // Periodic and symmetric at once: every weight is 1.
    {SpectralWindow::rect, "rect", "w[n] = 1", WindowSymmetry::symmetric, std::nullopt},
    {SpectralWindow::hanning, "hanning", "w[n] = (1 - cos(2 pi n / R)) / 2, R = N - 1", WindowSymmetry::symmetric,
     Window::hanning},
    {SpectralWindow::parzen, "parzen", "w[n] = 1 - |n - R/2| / (R/2), R = N - 1", WindowSymmetry::symmetric,
     Window::parzen},
    {SpectralWindow::tukey, "tukey",
     "w[n] = (1 - cos(10 pi n / R)) / 2 in the first and last M = trunc(N / 10) points, else 1; R = N - 1",
     WindowSymmetry::symmetric, Window::tukey},
    {SpectralWindow::welch, "welch", "w[n] = 1 - ((n - R/2) / (R/2))^2, R = N - 1", WindowSymmetry::symmetric,
     Window::welch},
    {SpectralWindow::minSideLobe, "min-side-lobe",
     "w[n] = 0.355768 - 0.487396 cos(x) + 0.144232 cos(2x) - 0.012604 cos(3x), x = 2 pi n / R, R = N - 1",
     WindowSymmetry::symmetric, Window::minSideLobe},
    {SpectralWindow::maxDecay, "max-decay",
     "w[n] = 0.3125 - 0.46875 cos(x) + 0.1875 cos(2x) - 0.03125 cos(3x), x = 2 pi n / R, R = N - 1",
     WindowSymmetry::symmetric, Window::maxDecay},
};

/// The row of a window.
const SpectralWindowRow& spectralWindowRow(SpectralWindow window);

/// The window an option names ("hann", "flattop" ...); none for another name.
std::optional<SpectralWindow> spectralWindowNamed(std::string_view name);

/// The n weights of `window` for a segment of n points (n >= 1). hann and
/// flattop in float as their formulas are written, x = (2pi * float(i)) /
/// float(n) with the program's pi, each cosine in double of its float
/// argument; the suite's six through windowWeights (their Tukey M is
/// tukeyLength(n)). A window of one point has the weight 1.
std::vector<float> spectralWindowWeights(SpectralWindow window, size_t n);

/// The sum of a window's weights and of their squares, in double, in order.
struct WindowSums {
  double sum = 0.0, squares = 0.0;
};
WindowSums windowSums(const std::vector<float>& w);

/// Equivalent noise bandwidth in bins: N * sum(w^2) / (sum w)^2, in double.
/// 1 for rect, 1.5 for the periodic hann.
double equivalentNoiseBandwidth(const std::vector<float>& w);

/// Scalloping loss in dB (positive): the fall of the response to a sine
/// half-way between two bins, -20 log10(|sum w[n] exp(-i pi n / N)| / sum w),
/// in double. About 3.92 dB for rect, 1.42 dB for hann.
double scallopingLossDb(const std::vector<float>& w);

/// The correlation of the weights at a shift of `lag` points,
/// rho(lag) = sum_{n=0}^{N-1-lag} w[n] w[n + lag] / sum w[n]^2 (0 for
/// lag >= N), in double: for white noise, the correlation of the periodograms
/// of two segments `lag` points apart is rho(lag)^2.
double windowCorrelation(const std::vector<float>& w, size_t lag);

}  // namespace spectrum::engine
