// The reference-and-responses cross spectra: each segment's channels
// windowed, transformed two at a time, separated, and their per-bin values
// added into the sums; at the end the averages scaled into one-sided spectra.
#include "engine/multi_cross.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "engine/segment_transform.h"
#include "engine/vector_clones.h"

namespace spectrum::engine {

namespace {

// The loops over a segment's bins and samples, each value on its own
// (restrict: the runs do not overlap), so that they are vectorised.

/// gyy += |B|^2, co + i quad += conj(X) B, bin by bin.
VECTOR_CLONES void foldBins(size_t n, const double* __restrict re, const double* __restrict im,
                            const double* __restrict xr, const double* __restrict xi, double* __restrict gyy,
                            double* __restrict co, double* __restrict quad) {
  for (size_t k = 0; k < n; ++k) {
    gyy[k] += re[k] * re[k] + im[k] * im[k];
    co[k] += xr[k] * re[k] + xi[k] * im[k];
    quad[k] += xr[k] * im[k] - xi[k] * re[k];
  }
}

/// gxx += |X|^2, bin by bin.
VECTOR_CLONES void addSquares(size_t n, const double* __restrict re, const double* __restrict im,
                              double* __restrict gxx) {
  for (size_t k = 0; k < n; ++k) gxx[k] += re[k] * re[k] + im[k] * im[k];
}

/// to = w x; returns the bits of the largest |to[i]| (every value finite or
/// infinite, none a NaN: as integers their magnitudes order as the numbers).
VECTOR_CLONES uint32_t windowed(size_t n, const float* __restrict w, const float* __restrict x, float* __restrict to) {
  uint32_t largest = 0;
  for (size_t i = 0; i < n; ++i) {
    to[i] = w[i] * x[i];
    uint32_t bits;
    std::memcpy(&bits, &to[i], sizeof bits);
    bits &= 0x7FFFFFFFu;
    largest = bits > largest ? bits : largest;
  }
  return largest;
}

VECTOR_CLONES void scaleBy(size_t n, float factor, float* __restrict to) {
  for (size_t i = 0; i < n; ++i) to[i] = to[i] * factor;
}

const MultiCrossSetup& checked(const MultiCrossSetup& s) {
  checkSegmenting(s.length, s.step, s.sampleRate);
  if (s.responses < 1 || s.responses > kMostResponses) throw std::invalid_argument("responses outside 1 ... 32");
  return s;
}

bool sameSetup(const MultiCrossSetup& a, const MultiCrossSetup& b) {
  return a.length == b.length && a.step == b.step && a.sampleRate == b.sampleRate && a.window == b.window &&
         a.responses == b.responses;
}

// The one-sided density of the sums of |A|^2 over K segments, A = 2X.
std::vector<double> density(const double* sums, size_t bins, double count, double scale) {
  std::vector<double> out(bins);
  for (size_t k = 0; k < bins; ++k) {
    double v = sums[k] / count;
    v = v / 4.0;
    out[k] = oneSided(k, bins - 1) * v * scale;
  }
  return out;
}

ChannelSummary summaryOf(double sum, double squares, double samples) {
  return {sum / samples, std::sqrt(squares / samples)};
}

}  // namespace

MultiCrossAccumulator::MultiCrossAccumulator(const MultiCrossSetup& setup)
    : setup_(checked(setup)),
      bins_(setup.length / 2 + 1),
      fft_(setup.window, setup.length),
      refRe_(bins_),
      refIm_(bins_),
      aRe_(bins_),
      aIm_(bins_),
      bRe_(bins_),
      bIm_(bins_) {
  sums_.reference.assign(bins_, 0.0);
  sums_.response.assign(setup.responses * bins_, 0.0);
  sums_.co.assign(setup.responses * bins_, 0.0);
  sums_.quad.assign(setup.responses * bins_, 0.0);
  sums_.sampleSum.assign(setup.responses + 1, 0.0);
  sums_.squareSum.assign(setup.responses + 1, 0.0);
}

namespace {

/// Adds the sums of the samples and of their squares of K channels to
/// sum[0 … K-1] and squares[0 … K-1], each in the samples' order: the K
/// channels' additions interleaved, which changes none of them.
template <size_t K>
void addSums(const float* const* channel, size_t length, double* sum, double* squares) {
  double s[K] = {}, q[K] = {};
  for (size_t i = 0; i < length; ++i)
    for (size_t j = 0; j < K; ++j) {
      const double x = static_cast<double>(channel[j][i]);
      s[j] += x;
      q[j] += x * x;
    }
  for (size_t j = 0; j < K; ++j) {
    sum[j] += s[j];
    squares[j] += q[j];
  }
}

}  // namespace

void MultiCrossAccumulator::addSampleSums(const float* const* segment) {
  const size_t channels = setup_.responses + 1;
  double* sum = sums_.sampleSum.data();
  double* squares = sums_.squareSum.data();
  size_t c = 0;
  for (; c + 4 <= channels; c += 4) addSums<4>(segment + c, setup_.length, sum + c, squares + c);
  if (channels - c == 3) addSums<3>(segment + c, setup_.length, sum + c, squares + c);
  if (channels - c == 2) addSums<2>(segment + c, setup_.length, sum + c, squares + c);
  if (channels - c == 1) addSums<1>(segment + c, setup_.length, sum + c, squares + c);
}

// Windows x into `to` and scales it by a power of two that brings its
// largest magnitude into [1/2, 1); returns the inverse of that factor.
double MultiCrossAccumulator::windowInto(const float* x, float* to) const {
  const uint32_t bits = windowed(setup_.length, fft_.weights().data(), x, to);
  float largest;
  std::memcpy(&largest, &bits, sizeof largest);
  if (!(largest > 0.0f) || !std::isfinite(largest)) return 1.0;
  int exponent = 0;
  std::frexp(largest, &exponent);
  const float factor = std::ldexp(1.0f, -exponent);
  if (!std::isfinite(factor) || factor == 0.0f) return 1.0;
  scaleBy(setup_.length, factor, to);
  return std::ldexp(1.0, exponent);
}

void MultiCrossAccumulator::write(const float* const* segment) {
  addSampleSums(segment);
  for (size_t first = 0; first <= setup_.responses; first += 2) transformPair(first, segment);
  sums_.segments += 1;
}

// Channels `first` and first + 1 (when there is one) in one transform; the
// reference's bins, which pair 0 brings, are kept for the later pairs.
void MultiCrossAccumulator::transformPair(size_t first, const float* const* segment) {
  const bool second = first + 1 <= setup_.responses;
  const double a = windowInto(segment[first], fft_.real());
  double b = 1.0;
  if (second)
    b = windowInto(segment[first + 1], fft_.imag());
  else
    fft_.clearImag();
  fft_.transform();
  if (first == 0) {
    separate(a, b, refRe_.data(), refIm_.data(), bRe_.data(), bIm_.data());
    addSquares(bins_, refRe_.data(), refIm_.data(), sums_.reference.data());
  } else {
    separate(a, b, aRe_.data(), aIm_.data(), bRe_.data(), bIm_.data());
    foldResponse(first - 1, aRe_.data(), aIm_.data());
  }
  if (second) foldResponse(first, bRe_.data(), bIm_.data());
}

// The pair's bins 0 … N/2, separated (twice each record's transform) and scaled by a and b.
void MultiCrossAccumulator::separate(double a, double b, double* aRe, double* aIm, double* bRe, double* bIm) {
  const auto N = static_cast<int32_t>(setup_.length);
  for (int32_t bin = 0; bin <= N / 2; ++bin) {
    const BinPair p = fft_.bin(bin);
    const auto k = static_cast<size_t>(bin);
    aRe[k] = a * p.AR;
    aIm[k] = a * p.AI;
    bRe[k] = b * p.BR;
    bIm[k] = b * p.BI;
  }
}

// Adds |B|^2 and conj(A) B of response `response` (0-based) at every bin.
void MultiCrossAccumulator::foldResponse(size_t response, const double* re, const double* im) {
  const size_t at = response * bins_;
  foldBins(bins_, re, im, refRe_.data(), refIm_.data(), sums_.response.data() + at, sums_.co.data() + at,
           sums_.quad.data() + at);
}

void MultiCrossAccumulator::mergePart(const MultiCrossAccumulator& later, size_t part, size_t parts) {
  if (!sameSetup(setup_, later.setup_)) throw std::invalid_argument("merged accumulators differ in set-up");
  if (parts == 0 || part >= parts) throw std::invalid_argument("no such part of a merge");
  MultiCrossSums& s = sums_;
  const MultiCrossSums& o = later.sums_;
  const auto add = [part, parts](std::vector<double>& to, const std::vector<double>& from) {
    const size_t end = to.size() * (part + 1) / parts;
    for (size_t i = to.size() * part / parts; i < end; ++i) to[i] += from[i];
  };
  add(s.reference, o.reference);
  add(s.response, o.response);
  add(s.co, o.co);
  add(s.quad, o.quad);
  if (part != 0) return;
  s.segments += o.segments;
  for (size_t c = 0; c < s.sampleSum.size(); ++c) {
    s.sampleSum[c] += o.sampleSum[c];
    s.squareSum[c] += o.squareSum[c];
  }
}

MultiCrossSpectra MultiCrossAccumulator::spectra() const {
  if (sums_.segments == 0) throw std::logic_error("no segment to estimate a spectrum from");
  MultiCrossSpectra r;
  r.segments = sums_.segments;
  r.df = setup_.sampleRate / static_cast<double>(setup_.length);
  r.frequency.resize(bins_);
  for (size_t k = 0; k < bins_; ++k) r.frequency[k] = static_cast<double>(k) * r.df;
  const double scale = 1.0 / (setup_.sampleRate * windowSums(fft_.weights()).squares);
  const double count = static_cast<double>(sums_.segments);
  const double samples = count * static_cast<double>(setup_.length);
  r.reference = density(sums_.reference.data(), bins_, count, scale);
  r.referenceSummary = summaryOf(sums_.sampleSum[0], sums_.squareSum[0], samples);
  r.responses.resize(setup_.responses);
  for (size_t j = 0; j < setup_.responses; ++j) {
    ResponseSpectra& y = r.responses[j];
    const size_t from = j * bins_;
    y.autoSpectrum = density(sums_.response.data() + from, bins_, count, scale);
    y.co = density(sums_.co.data() + from, bins_, count, scale);
    y.quad = density(sums_.quad.data() + from, bins_, count, scale);
    y.magnitude.resize(bins_);
    y.coherence.resize(bins_);
    for (size_t k = 0; k < bins_; ++k) {
      y.magnitude[k] = std::hypot(y.co[k], y.quad[k]);
      y.coherence[k] = y.magnitude[k] * y.magnitude[k] / (r.reference[k] * y.autoSpectrum[k]);
    }
    y.summary = summaryOf(sums_.sampleSum[j + 1], sums_.squareSum[j + 1], samples);
  }
  return r;
}

}  // namespace spectrum::engine
