// Shared by the tests of the continuous mode's estimators (welch,
// spectrogram, frf): the series of a reference file, the detrend names the
// reference files use, seeded white noise.
#pragma once

#include "engine/detrend.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace continuoustest {

// The `n` lines "x y" that follow a reference file's "series" line.
inline void readSeries(std::istream& in, size_t n, std::vector<float>& x, std::vector<float>& y) {
  std::string line;
  for (size_t i = 0; i < n && std::getline(in, line); ++i) {
    std::istringstream v(line);
    float a = 0.0f, b = 0.0f;
    v >> a >> b;
    x.push_back(a);
    y.push_back(b);
  }
}

inline spectrum::engine::Detrend detrendNamed(const std::string& name) {
  if (name == "mean") return spectrum::engine::Detrend::mean;
  if (name == "linear") return spectrum::engine::Detrend::linear;
  return spectrum::engine::Detrend::none;
}

// Seeded normal values of standard deviation `sd`: Box-Muller on
// mt19937_64, the same on every platform.
inline std::vector<float> whiteNoise(size_t n, uint64_t seed, double sd = 1.0) {
  const double pi = std::acos(-1.0);
  std::mt19937_64 gen(seed);
  std::vector<float> x(n);
  const double scale = 1.0 / 18446744073709551616.0;
  for (size_t i = 0; i + 1 < n; i += 2) {
    const double u1 = (static_cast<double>(gen()) + 0.5) * scale, u2 = static_cast<double>(gen()) * scale;
    const double r = sd * std::sqrt(-2.0 * std::log(u1));
    x[i] = static_cast<float>(r * std::cos(2.0 * pi * u2));
    x[i + 1] = static_cast<float>(r * std::sin(2.0 * pi * u2));
  }
  return x;
}

}  // namespace continuoustest
