// The strongest peaks of a one-sided spectrum on bins k = 0 ... n-1 at k df:
// a density (psd) or a magnitude (|H1|), each peak with its frequency
// interpolated between bins, its level and the RMS value of its band.
//
// A peak is a local maximum: a bin above the bin before it (or bin 0) and
// the first of a run of equal values (a run of one bin as a rule) that the
// bin after the run is below (or the run reaches the last bin); a spectrum
// constant from end to end has none. A non-finite value is never a peak.
//
// Frequency. A parabola through the natural logarithms of the values at
// k - 1, k, k + 1, a = ln v[k-1], b = ln v[k], c = ln v[k+1]: its vertex at
//   p = (a - c) / (2 (a - 2b + c)),  f = (k + p) df,  -1/2 < p <= 1/2.
// On the logarithm, the vertex is the same for a density and for its square
// root, so a power and a magnitude give one frequency; for the periodic Hann
// window a sine reads within 0.02 bins of its frequency wherever it falls
// between two bins (on the values themselves the error reaches 0.12 bins).
// At bin 0, at the last bin, or with a neighbour that is not positive,
// f = k df.
//
// Band. Between two neighbouring peaks, the valley is the lowest bin between
// them (the first of equal lowest ones). A peak's band reaches from the
// valley before it to the valley after it, or to the spectrum's end where
// there is no other peak on that side; each valley counts half to the band
// on either side, every other bin wholly to its own band. So the bands of all
// peaks divide the spectrum between them, and for a density the squared RMS
// values of all peaks add up to df sum v, the mean square of the series:
//   rms = sqrt(df * sum over the band of weight[k] v[k]),  weight 1/2 at a
//   valley, else 1.
// A sine of amplitude A well apart from other lines reads rms = A / sqrt 2
// (its main lobe and side lobes are in its band). The rms is that of a
// density; for a magnitude it has no meaning.
#pragma once

#include <cstddef>
#include <vector>

namespace spectrum::engine {

/// One peak of a spectrum.
struct Peak {
  size_t bin = 0;          ///< k, the local maximum (first of a level run)
  double frequency = 0.0;  ///< the interpolated frequency, Hz
  double level = 0.0;      ///< v[k]
  double rms = 0.0;        ///< of the band, for a density: the unit of sqrt(v df)
  size_t bandLow = 0;      ///< the band's first bin (a valley counted half, or 0)
  size_t bandHigh = 0;     ///< the band's last bin (a valley counted half, or n - 1)
};

/// The `count` peaks of the highest level in values[0 ... n-1] at a bin
/// spacing of df Hz, strongest first (equal levels: the lower bin first);
/// fewer when the spectrum has fewer peaks.
std::vector<Peak> strongestPeaks(const std::vector<double>& values, double df, size_t count);

}  // namespace spectrum::engine
