// The continuous mode's spectral estimator: segments windowed, transformed
// two real records at a time, their per-bin values folded into the sums;
// at the end the averages scaled, the derived values, errors and bounds.
#include "engine/welch.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "engine/chi_square.h"
#include "common/float_math.h"
#include "engine/segment_transform.h"
#include "phase.h"

namespace spectrum::engine {

namespace {

// Turns segments into spectral estimates in two stages. write folds the squared magnitudes and
// cross products of each transform into WelchSums, pairing one channel's segments so that one
// transform serves two. result then averages, scales to one-sided spectra, follows the cross phase
// and, for the mean, derives errors and bounds from the equivalent degrees of freedom. result,
// sums and merge flush first, because a lone segment may still wait untransformed. Series counts
// travel beside the sums, so that overlap is charged only between segments of one series.
const WelchSetup& checked(const WelchSetup& s) {
  checkSegmenting(s.length, s.step, s.sampleRate);
  if (s.channels < 1 || s.channels > 2) throw std::invalid_argument("channels outside 1 ... 2");
  if (s.type == SpectralType::cross && s.channels != 2)
    throw std::invalid_argument("a cross spectrum takes 2 channels");
  checkConfidence(s.confidence);
  return s;
}

// Every field must agree, even step and confidence, which leave the sums untouched and act only in
// result.
bool sameSetup(const WelchSetup& a, const WelchSetup& b) {
  return a.length == b.length && a.step == b.step && a.sampleRate == b.sampleRate && a.window == b.window &&
         a.type == b.type && a.average == b.average && a.channels == b.channels && a.confidence == b.confidence;
}

// The median of values (reordered), the mean of the middle two for an even count.
double medianOf(std::vector<double>& values) {
  const size_t n = values.size();
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
  // nth_element leaves nothing larger in front of the middle, so the lower middle of an even count
  // is the largest value of the front part. For 4, 1, 3, 2 the upper is 3, the lower max(1, 2) = 2
  // and the median 2.5. At least one value is needed; result ensures it by refusing zero segments.
  std::nth_element(values.begin(), middle, values.end());
  const double upper = *middle;
  if (n % 2 == 1) return upper;
  const double lower = *std::max_element(values.begin(), middle);
  return 0.5 * (lower + upper);
}

// What the segments give at each bin for each quantity, the A = 2X factor
// taken out: avg |X|^2, avg |Y|^2, avg Re and Im of X conj Y.
struct Averaged {
  std::vector<double> values[4];
};

// The per-bin median of the rows of one quantity, over the bias.
std::vector<double> medianOfRows(const std::vector<float>& rows, size_t bins, uint64_t segments) {
  std::vector<double> out(bins), column(static_cast<size_t>(segments));
  const double bias = medianBias(segments);
  for (size_t k = 0; k < bins; ++k) {
    // Rows lie one segment after another, so the values of one bin are bins apart. The column is
    // refilled for every bin because medianOf reorders it.
    for (size_t s = 0; s < column.size(); ++s) column[s] = static_cast<double>(rows[s * bins + k]);
    out[k] = medianOf(column) / bias;
  }
  return out;
}

// Max-hold skips the division by the count, as its values come from single segments and are not
// sums. Quantities the set-up does not use are empty and pass through the loops as such.
Averaged averagedValues(const WelchSums& sums, Average average, size_t bins) {
  Averaged a;
  const double count = static_cast<double>(sums.segments);
  const std::vector<double>* held[4] = {&sums.power[0], &sums.power[1], &sums.co, &sums.quad};
  for (int q = 0; q < 4; ++q) {
    if (average == Average::median) {
      if (!sums.rows[q].empty()) a.values[q] = medianOfRows(sums.rows[q], bins, sums.segments);
    } else {
      a.values[q] = *held[q];
      if (average == Average::mean)
        for (double& v : a.values[q]) v = v / count;
    }
    // Both factors of each product carry a 2, hence the 4: |A|^2 = 36 stands for |X|^2 = 9.
    for (double& v : a.values[q]) v = v / 4.0;
  }
  return a;
}

// The one-sided, scaled spectrum of avg |X|^2: a density or an RMS amplitude.
std::vector<double> scaledSpectrum(const std::vector<double>& avg, SpectralType type, double density, double power) {
  const size_t half = avg.size() - 1;
  std::vector<double> out(avg.size());
  for (size_t k = 0; k < avg.size(); ++k) {
    const double c = oneSided(k, half);
    // For an amplitude the one-sided factor goes under the root, so it raises an inner bin by sqrt
    // 2 and not by 2.
    out[k] = type == SpectralType::amplitude ? std::sqrt(c * avg[k] * power) : c * avg[k] * density;
  }
  return out;
}

// Magnitude, phase and (mean, median) coherence of the cross spectrum.
void crossValues(const Averaged& a, double density, bool coherence, WelchResult& r) {
  const size_t bins = a.values[2].size();
  const size_t half = bins - 1;
  r.magnitude.resize(bins);
  r.phase.resize(bins);
  if (coherence) r.coherence.resize(bins);
  for (size_t k = 0; k < bins; ++k) {
    const double scale = oneSided(k, half) * density;
    const double re = a.values[2][k] * scale, im = a.values[3][k] * scale;
    r.magnitude[k] = std::hypot(re, im);
    r.phase[k] = std::atan2(im, re);
    // The one-sided factor and the density cancel in this ratio, which leaves the coherence of the
    // bare averages. Both autospectra must already be in r.spectrum, scaled as densities.
    if (coherence) r.coherence[k] = r.magnitude[k] * r.magnitude[k] / (r.spectrum[0][k] * r.spectrum[1][k]);
  }
}

// 1 - gamma^2, not below 0.
double restOf(double gamma2) { return std::max(0.0, 1.0 - gamma2); }

// The phase standard deviation of one bin, radians.
double phaseSd(double gamma2, double nd) {
  // Medians taken separately for each quantity can push gamma2 above 1. restOf then gives 0, so
  // the deviation is 0 where the root would otherwise be NaN.
  return std::sqrt(restOf(gamma2)) / (std::sqrt(gamma2) * std::sqrt(2.0 * nd));
}

// Reads r.frequency for the bin count and, for a cross spectrum, r.coherence, so both must be
// filled before.
void randomErrors(const WelchSetup& setup, double nu, WelchResult& r) {
  const size_t bins = r.frequency.size();
  const size_t half = bins - 1;
  // Taking a square root halves a small relative error: a power known to 10 % gives an amplitude
  // known to about 5 %.
  const double share = setup.type == SpectralType::amplitude ? 0.5 : 1.0;
  for (size_t c = 0; c < setup.channels; ++c) {
    r.spectrumError[c].resize(bins);
    for (size_t k = 0; k < bins; ++k) r.spectrumError[c][k] = share / std::sqrt(averagesAt(k, half, nu));
  }
  if (setup.type != SpectralType::cross) return;
  r.magnitudeError.resize(bins);
  r.phaseError.resize(bins);
  r.coherenceError.resize(bins);
  for (size_t k = 0; k < bins; ++k) {
    const CrossErrors e = crossErrors(r.coherence[k], averagesAt(k, half, nu));
    r.magnitudeError[k] = e.magnitude;
    r.coherenceError[k] = e.coherence;
    r.phaseError[k] = e.phase;
  }
}

// For a cross spectrum the bounds are built from the errors, so randomErrors has to run first.
void confidenceBounds(const WelchSetup& setup, double nu, WelchResult& r) {
  const double alpha = 1.0 - setup.confidence;
  // DC and N/2 have half the degrees of freedom, so they get factors of their own from nu / 2.
  ChiFactors inside = chiFactors(nu, alpha), ends = chiFactors(nu / 2.0, alpha);
  if (setup.type == SpectralType::amplitude) {
    inside = {std::sqrt(inside.lower), std::sqrt(inside.upper)};
    ends = {std::sqrt(ends.lower), std::sqrt(ends.upper)};
  }
  for (size_t c = 0; c < setup.channels; ++c) r.spectrumBounds[c] = scaledBounds(r.spectrum[c], inside, ends);
  if (setup.type != SpectralType::cross) return;
  const double z = normalQuantile(1.0 - alpha / 2.0);
  // HUGE_VAL leaves the magnitude without an upper cut, while the coherence below is cut at 1.
  r.magnitudeBounds = relativeBounds(r.magnitude, r.magnitudeError, z, HUGE_VAL);
  r.coherenceBounds = relativeBounds(r.coherence, r.coherenceError, z, 1.0);
  r.phaseBounds = absoluteBounds(r.phase, r.phaseError, z);
}

}  // namespace

void checkConfidence(double confidence) {
  // The range test is negated so that NaN, which fails both comparisons, throws as well.
  if (confidence != 0.0 && !(confidence > 0.0 && confidence < 1.0))
    throw std::invalid_argument("confidence outside 0 < P < 1");
}

// With nu = 40 an inner bin gets 2 * 40 / 4 = 20 averages, DC and N/2 get 10.
double averagesAt(size_t k, size_t half, double nu) { return oneSided(k, half) * nu / 4.0; }

// The errors grow without limit as the coherence falls to 0. For gamma2 = 0.64 and nd = 25, gamma
// is 0.8 and the errors are 1 / (0.8 * 5) = 0.25 for the magnitude, about 0.106 radians for the
// phase and 0.127 for the coherence.
CrossErrors crossErrors(double gamma2, double nd) {
  const double gamma = std::sqrt(gamma2);
  return {1.0 / (gamma * std::sqrt(nd)), phaseSd(gamma2, nd),
          std::sqrt(2.0) * restOf(gamma2) / (gamma * std::sqrt(nd))};
}

FollowedPhase followedPhase(const std::vector<double>& phase, const std::vector<double>& coherence, double nu,
                            double df) {
  const size_t half = phase.size() - 1;
  // Both arrays leave out DC, so index k - 1 holds bin k. P stays in radians, E is in degrees.
  std::vector<float> P(half), E(half);
  const double degrees = 180.0 / std::acos(-1.0);
  for (size_t k = 1; k <= half; ++k) {
    P[k - 1] = static_cast<float>(phase[k]);
    E[k - 1] = static_cast<float>(phaseSd(coherence[k], averagesAt(k, half, nu)) * degrees);
  }
  const float pi = programPi();
  const auto bins = static_cast<int32_t>(half);
  int32_t stop = 0;
  FollowedPhase followed;
  followFirstBins(P.data(), E.data(), bins, pi, pi * 2.0f);
  followed.adjusted = adjustPhase(P.data(), E.data(), bins, static_cast<float>(df), pi, pi * 2.0f, &stop);
  // A stop of 0 means that the adjustment ran to the end, and stopBin then stays empty.
  if (stop > 0) followed.stopBin = static_cast<size_t>(stop);
  // DC is copied in double, while the other bins come back through float. They can therefore
  // differ from the input in the last digits even where no turn was added.
  followed.phase.assign(1, phase[0]);
  for (float p : P) followed.phase.push_back(static_cast<double>(p));
  return followed;
}

Bounds relativeBounds(const std::vector<double>& value, const std::vector<double>& error, double z, double top) {
  Bounds b{std::vector<double>(value.size()), std::vector<double>(value.size())};
  for (size_t k = 0; k < value.size(); ++k) {
    // With the constant as the first argument, max and min return it when the product is NaN, as
    // for a value of 0 with an infinite error. Such a bin spans 0 to top.
    b.lower[k] = std::max(0.0, value[k] * (1.0 - z * error[k]));
    b.upper[k] = std::min(top, value[k] * (1.0 + z * error[k]));
  }
  return b;
}

Bounds absoluteBounds(const std::vector<double>& value, const std::vector<double>& sd, double z) {
  Bounds b{std::vector<double>(value.size()), std::vector<double>(value.size())};
  for (size_t k = 0; k < value.size(); ++k) {
    // Nothing is wrapped, so the bounds of a phase near pi run past it: 3.0 + 1.96 * 0.2 = 3.392.
    b.lower[k] = value[k] - z * sd[k];
    b.upper[k] = value[k] + z * sd[k];
  }
  return b;
}

// The larger quantile divides in the lower factor. For nu = 10 and alpha = 0.05 the quantiles are
// about 20.48 and 3.25, the factors 0.49 and 3.08, so the interval is lopsided around the
// estimate.
ChiFactors chiFactors(double nu, double alpha) {
  return {nu / chiSquareQuantile(1.0 - alpha / 2.0, nu), nu / chiSquareQuantile(alpha / 2.0, nu)};
}

Bounds scaledBounds(const std::vector<double>& g, const ChiFactors& inside, const ChiFactors& ends) {
  Bounds b{std::vector<double>(g.size()), std::vector<double>(g.size())};
  for (size_t k = 0; k < g.size(); ++k) {
    const ChiFactors& f = k == 0 || k + 1 == g.size() ? ends : inside;
    b.lower[k] = g[k] * f.lower;
    b.upper[k] = g[k] * f.upper;
  }
  return b;
}

double equivalentDegreesOfFreedom(const std::vector<float>& w, size_t step, uint64_t segments) {
  if (segments == 0) return 0.0;
  const double K = static_cast<double>(segments);
  double correlated = 0.0;
  // Lags of the window's length or more share no sample, so the sum can stop there. A Hann window
  // at half overlap has only j = 1, with rho near 1/6: for K = 10, correlated is 0.9 / 36 = 0.025
  // and nu is 20 / 1.05 = 19.05 instead of 20.
  for (uint64_t j = 1; j < segments && j * step < w.size(); ++j) {
    const double rho = windowCorrelation(w, static_cast<size_t>(j * step));
    correlated += (1.0 - static_cast<double>(j) / K) * rho * rho;
  }
  return 2.0 * K / (1.0 + 2.0 * correlated);
}

double equivalentDegreesOfFreedom(const std::vector<float>& w, size_t step, const std::vector<uint64_t>& series) {
  double nu = 0.0;
  // Two series of 5 such segments give 2 * 9.57 = 19.15, slightly more than one series of 10, as
  // one overlap is missing.
  for (uint64_t segments : series) nu += equivalentDegreesOfFreedom(w, step, segments);
  return nu;
}

double medianBias(uint64_t n) {
  double bias = 1.0;
  // The inner test keeps n = 0 from wrapping around in unsigned arithmetic. One or two values add
  // no term and the bias is 1; three or four add one, 1 + 1/3 - 1/2 = 0.833.
  for (uint64_t i = 1; i <= (n - (n > 0 ? 1 : 0)) / 2; ++i) {
    const double even = 2.0 * static_cast<double>(i);
    bias += 1.0 / (even + 1.0) - 1.0 / even;
  }
  return bias;
}

// Members are initialised in the order of declaration, setup_ before fft_, so a bad set-up throws
// before the transform is built from it.
WelchAccumulator::WelchAccumulator(const WelchSetup& setup) : setup_(checked(setup)), fft_(setup.window, setup.length) {
  const size_t bins = setup.length / 2 + 1;
  for (std::vector<double>& t : terms_) t.assign(bins, 0.0);
  // The median appends to rows instead, and its per-bin vectors stay empty. restore checks for
  // this same layout.
  if (setup.average == Average::median) return;
  for (size_t c = 0; c < setup.channels; ++c) sums_.power[c].assign(bins, 0.0);
  if (setup.type != SpectralType::cross) return;
  sums_.co.assign(bins, 0.0);
  sums_.quad.assign(bins, 0.0);
}

void WelchAccumulator::addSampleSums(const float* const* segment) {
  const size_t n = setup_.length;
  for (size_t c = 0; c < setup_.channels; ++c) {
    // Each segment is summed on its own before it joins the total. Adding the samples straight to
    // the total would round differently and change the bits.
    double sum = 0.0, squares = 0.0;
    for (size_t i = 0; i < n; ++i) {
      const double x = static_cast<double>(segment[c][i]);
      sum += x;
      squares += x * x;
    }
    sums_.sampleSum[c] += sum;
    sums_.squareSum[c] += squares;
  }
  if (setup_.channels < 2) return;
  double products = 0.0;
  for (size_t i = 0; i < n; ++i) products += static_cast<double>(segment[0][i]) * static_cast<double>(segment[1][i]);
  sums_.productSum += products;
}

void WelchAccumulator::write(const float* const* segment) {
  addSampleSums(segment);
  if (setup_.channels == 2) {
    fft_.windowInto(segment[0], fft_.real());
    fft_.windowInto(segment[1], fft_.imag());
    transformAndFold(true);
    return;
  }
  // The first of a pair waits here already windowed. Its sample sums are in, and segments() counts
  // it, but sums_.segments does not until the transform.
  if (!pending_) {
    fft_.windowInto(segment[0], fft_.real());
    pending_ = true;
    return;
  }
  fft_.windowInto(segment[0], fft_.imag());
  pending_ = false;
  transformAndFold(true);
}

// Transforms the records of fft_ and folds its bins: both records, or with
// `second` false the real one alone (one channel, the imaginary one then zero).
void WelchAccumulator::transformAndFold(bool second) {
  fft_.transform();
  const auto N = static_cast<int32_t>(setup_.length);
  const int32_t half = N / 2;
  const bool cross = setup_.type == SpectralType::cross;
  for (int32_t k = 0; k <= half; ++k) {
    const BinPair b = fft_.bin(k);
    const double AR = b.AR, AI = b.AI, BR = b.BR, BI = b.BI;
    const auto at = static_cast<size_t>(k);
    terms_[0][at] = squared(AR, AI);
    terms_[1][at] = squared(BR, BI);
    if (!cross) continue;
    // Real and imaginary part of A conj B. For A = 1 + 2i and B = 3 + 4i they are 3 + 8 = 11 and 6
    // - 4 = 2.
    terms_[2][at] = AR * BR + AI * BI;
    terms_[3][at] = AI * BR - AR * BI;
  }
  // Here both records are successive segments of the same channel, so both go into quantity 0, the
  // real part first to keep the segment order.
  if (setup_.channels == 1) {
    fold(0, terms_[0]);
    sums_.segments += 1;
    if (second) {
      fold(0, terms_[1]);
      sums_.segments += 1;
    }
    return;
  }
  fold(0, terms_[0]);
  fold(1, terms_[1]);
  if (cross) foldCross();
  sums_.segments += 1;
}

void WelchAccumulator::fold(int quantity, const std::vector<double>& values) {
  const auto q = static_cast<size_t>(quantity);
  switch (setup_.average) {
    case Average::mean:
      for (size_t k = 0; k < values.size(); ++k) sums_.power[q][k] += values[k];
      return;
    case Average::max:
      // Starting from 0 is sound because squared magnitudes are never negative.
      for (size_t k = 0; k < values.size(); ++k) sums_.power[q][k] = std::max(sums_.power[q][k], values[k]);
      return;
    case Average::median:
      // Each call appends one full row of bins, the layout over which medianOfRows strides.
      for (double v : values) sums_.rows[q].push_back(static_cast<float>(v));
      return;
  }
}

void WelchAccumulator::foldCross() {
  const std::vector<double>& co = terms_[2];
  const std::vector<double>& quad = terms_[3];
  switch (setup_.average) {
    case Average::mean:
      for (size_t k = 0; k < co.size(); ++k) {
        sums_.co[k] += co[k];
        sums_.quad[k] += quad[k];
      }
      return;
    case Average::max:
      for (size_t k = 0; k < co.size(); ++k) {
        // The pair is replaced as a whole, so the held phase is that of one actual segment. On a
        // tie the earlier segment stays.
        if (squared(co[k], quad[k]) <= squared(sums_.co[k], sums_.quad[k])) continue;
        sums_.co[k] = co[k];
        sums_.quad[k] = quad[k];
      }
      return;
    case Average::median:
      for (size_t k = 0; k < co.size(); ++k) {
        sums_.rows[2].push_back(static_cast<float>(co[k]));
        sums_.rows[3].push_back(static_cast<float>(quad[k]));
      }
      return;
  }
}

// Flushing halfway through a pair moves the pairing: the next segment starts a new pair, which may
// round differently from an unbroken run.
void WelchAccumulator::flush() {
  if (!pending_) return;
  // The imaginary part may still hold data of an earlier transform, which would otherwise mix into
  // this one.
  fft_.clearImag();
  pending_ = false;
  transformAndFold(false);
}

void WelchAccumulator::reset() {
  WelchSums& s = sums_;
  s.segments = 0;
  for (int c = 0; c < 2; ++c) {
    s.sampleSum[c] = 0.0;
    s.squareSum[c] = 0.0;
    // Zeroed and not cleared, since fold and foldCross index these vectors without resizing them.
    // The rows are cleared because they are appended to.
    std::fill(s.power[c].begin(), s.power[c].end(), 0.0);
  }
  s.productSum = 0.0;
  std::fill(s.co.begin(), s.co.end(), 0.0);
  std::fill(s.quad.begin(), s.quad.end(), 0.0);
  for (std::vector<float>& rows : s.rows) rows.clear();
  pending_ = false;
  series_.clear();
  seriesStart_ = 0;
}

void WelchAccumulator::endSeries() {
  // A pending segment is counted in the series it was written to, even if it is later transformed
  // together with the first segment of the next one.
  const uint64_t written = segments();
  // An empty series is not recorded; restore would reject a count of 0.
  if (written == seriesStart_) return;
  series_.push_back(written - seriesStart_);
  seriesStart_ = written;
}

// The segment counts of the ended series and then of the open one.
std::vector<uint64_t> WelchAccumulator::seriesCounts() const {
  std::vector<uint64_t> counts = series_;
  if (segments() > seriesStart_) counts.push_back(segments() - seriesStart_);
  return counts;
}

void WelchAccumulator::merge(WelchAccumulator&& later) {
  if (!sameSetup(setup_, later.setup_)) throw std::invalid_argument("merged accumulators differ in set-up");
  // Afterwards sums_.segments covers everything written on either side, and a waiting segment
  // cannot be paired across the seam.
  flush();
  later.flush();
  // later's first series continues this one's open series.
  const uint64_t before = sums_.segments;
  for (size_t j = 0; j < later.series_.size(); ++j) {
    // With 10 segments here, 4 of them in the open series, and later holding ended series of 5 and
    // 3 and an open one of 2, this appends 9 and 3. seriesStart_ moves from 6 to 18, leaving 2 of
    // the 20 open.
    const uint64_t counted = later.series_[j] + (j == 0 ? before - seriesStart_ : 0);
    series_.push_back(counted);
    seriesStart_ += counted;
  }
  WelchSums& s = sums_;
  const WelchSums& o = later.sums_;
  s.segments += o.segments;
  for (int c = 0; c < 2; ++c) {
    s.sampleSum[c] += o.sampleSum[c];
    s.squareSum[c] += o.squareSum[c];
  }
  s.productSum += o.productSum;
  const bool max = setup_.average == Average::max;
  for (int c = 0; c < 2; ++c)
    for (size_t k = 0; k < s.power[c].size(); ++k)
      s.power[c][k] = max ? std::max(s.power[c][k], o.power[c][k]) : s.power[c][k] + o.power[c][k];
  for (size_t k = 0; k < s.co.size(); ++k) {
    // A tie keeps this side's pair, the earlier one, as foldCross does.
    const bool take = squared(o.co[k], o.quad[k]) > squared(s.co[k], s.quad[k]);
    s.co[k] = max ? (take ? o.co[k] : s.co[k]) : s.co[k] + o.co[k];
    s.quad[k] = max ? (take ? o.quad[k] : s.quad[k]) : s.quad[k] + o.quad[k];
  }
  for (int q = 0; q < 4; ++q) s.rows[q].insert(s.rows[q].end(), o.rows[q].begin(), o.rows[q].end());
}

const WelchSums& WelchAccumulator::sums() {
  flush();
  return sums_;
}

void WelchAccumulator::restore(WelchSums sums, std::vector<uint64_t> series) {
  const size_t bins = setup_.length / 2 + 1;
  const bool median = setup_.average == Average::median, cross = setup_.type == SpectralType::cross;
  for (size_t q = 0; q < 4; ++q) {
    const bool held = q < 2 ? q < setup_.channels : cross;
    const std::vector<double>& values = q == 0 ? sums.power[0] : q == 1 ? sums.power[1] : q == 2 ? sums.co : sums.quad;
    // Each quantity is held in one form only, rows for the median and per-bin values otherwise,
    // and the other form must be empty. All checks come before the first change, so a throw leaves
    // the accumulator as it was.
    if (values.size() != (held && !median ? bins : 0) ||
        sums.rows[q].size() != (held && median ? bins * static_cast<size_t>(sums.segments) : 0))
      throw std::invalid_argument("restored sums do not fit the set-up");
  }
  uint64_t counted = 0;
  for (uint64_t count : series) {
    // Comparing with what remains, instead of adding first, keeps a huge count from wrapping the
    // sum around.
    if (count == 0 || count > sums.segments - counted) throw std::invalid_argument("restored series do not add up");
    counted += count;
  }
  if (counted != sums.segments) throw std::invalid_argument("restored series do not add up");
  // Member by member: the sums' arrays of vectors are moved, not copied.
  sums_.segments = sums.segments;
  sums_.productSum = sums.productSum;
  for (size_t c = 0; c < 2; ++c) {
    sums_.sampleSum[c] = sums.sampleSum[c];
    sums_.squareSum[c] = sums.squareSum[c];
    sums_.power[c].swap(sums.power[c]);
  }
  sums_.co.swap(sums.co);
  sums_.quad.swap(sums.quad);
  for (size_t q = 0; q < 4; ++q) sums_.rows[q].swap(sums.rows[q]);
  series_ = std::move(series);
  // All restored series count as ended, so the next segment opens a new one.
  seriesStart_ = counted;
  pending_ = false;
}

// The sums are only read after the flush, so more segments can be written and result called again.
WelchResult WelchAccumulator::result() {
  flush();
  if (sums_.segments == 0) throw std::logic_error("no segment to estimate a spectrum from");
  const WelchSetup& setup = setup_;
  const size_t bins = setup.length / 2 + 1;
  WelchResult r;
  r.segments = sums_.segments;
  r.df = setup.sampleRate / static_cast<double>(setup.length);
  r.frequency.resize(bins);
  for (size_t k = 0; k < bins; ++k) r.frequency[k] = static_cast<double>(k) * r.df;
  const double samples = static_cast<double>(sums_.segments) * static_cast<double>(setup.length);
  for (size_t c = 0; c < setup.channels; ++c)
    r.channel[c] = {sums_.sampleSum[c] / samples, std::sqrt(sums_.squareSum[c] / samples)};
  if (setup.channels == 2) r.rxy0 = sums_.productSum / samples;

  const WindowSums w = windowSums(fft_.weights());
  const double density = 1.0 / (setup.sampleRate * w.squares), power = 1.0 / (w.sum * w.sum);
  const Averaged a = averagedValues(sums_, setup.average, bins);
  // A cross spectrum needs its autospectra as densities, because crossValues divides by them.
  const SpectralType autoType = setup.type == SpectralType::amplitude ? SpectralType::amplitude : SpectralType::psd;
  for (size_t c = 0; c < setup.channels; ++c) r.spectrum[c] = scaledSpectrum(a.values[c], autoType, density, power);

  const bool mean = setup.average == Average::mean;
  const bool cross = setup.type == SpectralType::cross;
  const double nu = equivalentDegreesOfFreedom(fft_.weights(), setup.step, seriesCounts());
  if (cross) crossValues(a, density, setup.average != Average::max, r);
  // The median has a coherence and so gets the followed phase, while max-hold has neither.
  if (cross && setup.average != Average::max) {
    FollowedPhase followed = followedPhase(r.phase, r.coherence, nu, r.df);
    r.adjustedPhase = std::move(followed.phase);
    r.phaseAdjusted = followed.adjusted;
    r.phaseStopBin = followed.stopBin;
  }
  // The error formulas apply to the mean alone, so median and max-hold return here with
  // degreesOfFreedom still 0.
  if (!mean) return r;
  r.degreesOfFreedom = nu;
  randomErrors(setup, nu, r);
  if (setup.confidence > 0.0) confidenceBounds(setup, nu, r);
  return r;
}

}  // namespace spectrum::engine
