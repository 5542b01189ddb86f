// The peaks of a spectrum: every local maximum found, the valleys between
// neighbouring ones, then the strongest with their frequencies and bands.
#include "engine/peaks.h"

#include <algorithm>
#include <cmath>

namespace spectrum::engine {

namespace {

// The local maxima of v, in the order of their bins.
std::vector<size_t> localMaxima(const std::vector<double>& v) {
  std::vector<size_t> maxima;
  const size_t n = v.size();
  size_t k = 0;
  while (k < n) {
    size_t end = k;  // the last bin of the run of values equal to v[k]
    while (end + 1 < n && v[end + 1] == v[k]) ++end;
    const bool rises = k == 0 || v[k] > v[k - 1];
    const bool falls = end + 1 == n || v[end + 1] < v[k];
    if (std::isfinite(v[k]) && rises && falls && (k > 0 || end + 1 < n)) maxima.push_back(k);
    k = end + 1;
  }
  return maxima;
}

// The lowest bin strictly between the peaks p < q (the first of equal lowest).
size_t valleyBetween(const std::vector<double>& v, size_t p, size_t q) {
  size_t low = p + 1;
  for (size_t k = p + 2; k < q; ++k)
    if (v[k] < v[low]) low = k;
  return low;
}

// The vertex of the parabola through the logarithms at k - 1, k, k + 1, in bins.
double interpolatedBin(const std::vector<double>& v, size_t k) {
  const double at = static_cast<double>(k);
  if (k == 0 || k + 1 == v.size()) return at;
  if (!(v[k - 1] > 0.0) || !(v[k] > 0.0) || !(v[k + 1] > 0.0)) return at;
  const double a = std::log(v[k - 1]), b = std::log(v[k]), c = std::log(v[k + 1]);
  const double curvature = a - 2.0 * b + c;
  if (!(curvature < 0.0)) return at;
  return at + (a - c) / (2.0 * curvature);
}

// sqrt(df * sum of weight v) over low ... high, the ends at half weight where `halfLow`, `halfHigh`.
double bandRms(const std::vector<double>& v, double df, size_t low, size_t high, bool halfLow, bool halfHigh) {
  double sum = 0.0;
  for (size_t k = low; k <= high; ++k) {
    const bool half = (k == low && halfLow) || (k == high && halfHigh);
    sum += half ? v[k] / 2.0 : v[k];
  }
  return std::sqrt(df * sum);
}

}  // namespace

std::vector<Peak> strongestPeaks(const std::vector<double>& values, double df, size_t count) {
  const std::vector<size_t> maxima = localMaxima(values);
  std::vector<size_t> order(maxima.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  const size_t taken = std::min(count, order.size());
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(taken), order.end(),
                    [&](size_t a, size_t b) {
                      const double va = values[maxima[a]], vb = values[maxima[b]];
                      return va > vb || (va == vb && a < b);
                    });
  std::vector<Peak> peaks;
  for (size_t i = 0; i < taken; ++i) {
    const size_t m = order[i];
    const size_t k = maxima[m];
    Peak p;
    p.bin = k;
    p.frequency = interpolatedBin(values, k) * df;
    p.level = values[k];
    const bool first = m == 0, last = m + 1 == maxima.size();
    p.bandLow = first ? 0 : valleyBetween(values, maxima[m - 1], k);
    p.bandHigh = last ? values.size() - 1 : valleyBetween(values, k, maxima[m + 1]);
    p.rms = bandRms(values, df, p.bandLow, p.bandHigh, !first, !last);
    peaks.push_back(p);
  }
  return peaks;
}

}  // namespace spectrum::engine
