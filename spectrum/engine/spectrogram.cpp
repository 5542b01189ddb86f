// The spectrogram: segments detrended and windowed, transformed two real
// records at a time, |X|^2 summed per row and scaled when the row is complete.
#include "engine/spectrogram.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "engine/spectral_kernel.h"

namespace spectrum::engine {

namespace {

constexpr size_t kLongestSegment = size_t{1} << 26;

// The exponent m of N = 2^m; throws when N is no power of two in 2 ... 2^26.
int32_t exponentOf(size_t n) {
  if (n < 2 || n > kLongestSegment || (n & (n - 1)) != 0)
    throw std::invalid_argument("segment length is no power of two in 2 ... 2^26");
  int32_t m = 0;
  while ((size_t{1} << m) < n) ++m;
  return m;
}

const SpectrogramSetup& checked(const SpectrogramSetup& s) {
  exponentOf(s.length);
  if (s.step < 1 || s.step > s.length) throw std::invalid_argument("segment step outside 1 ... length");
  if (!(s.sampleRate > 0.0) || !std::isfinite(s.sampleRate)) throw std::invalid_argument("sample rate not positive");
  if (s.channels < 1 || s.channels > 2) throw std::invalid_argument("channels outside 1 ... 2");
  if (s.group < 1) throw std::invalid_argument("a row groups at least one segment");
  return s;
}

// 1 / (fs sum w^2) for a density, 1 / (sum w)^2 for a spectrum.
double scaleOf(const SpectrogramSetup& setup, const std::vector<float>& w) {
  double sumW = 0.0, sumW2 = 0.0;
  for (float v : w) {
    sumW += static_cast<double>(v);
    sumW2 += static_cast<double>(v) * static_cast<double>(v);
  }
  if (setup.scaling == SpectrogramScaling::spectrum) return 1.0 / (sumW * sumW);
  return 1.0 / (setup.sampleRate * sumW2);
}

// Bin k of the two real records in XR + i XI as twice their transforms; the
// DC bin from XR[0] and XI[0] alone (its mirror is itself).
BinPair binOf(const float* XR, const float* XI, int32_t N, int32_t k) {
  if (k == 0) return {XR[0] + XR[0], 0.0f, XI[0] + XI[0], 0.0f};
  return separateBin(XR, XI, N, k);
}

double squared(double re, double im) { return re * re + im * im; }

}  // namespace

Spectrogram::Spectrogram(const SpectrogramSetup& setup, Sink sink)
    : setup_(checked(setup)),
      sink_(std::move(sink)),
      weights_(spectralWindowWeights(setup.window, setup.length)),
      scale_(scaleOf(setup, weights_)),
      plan_(exponentOf(setup.length)),
      xr_(setup.length),
      xi_(setup.length),
      copy_(setup.length) {
  const size_t bins = setup.length / 2 + 1;
  for (size_t c = 0; c < 2; ++c) {
    terms_[c].assign(bins, 0.0);
    sums_[c].assign(c < setup.channels ? bins : 0, 0.0);
    row_.spectrum[c].assign(c < setup.channels ? bins : 0, 0.0);
  }
  row_.segments = setup.group;
  row_.df = setup.sampleRate / static_cast<double>(setup.length);
}

// Detrends a copy of x and windows it into `to`.
void Spectrogram::prepare(const float* x, float* to) {
  const size_t n = setup_.length;
  std::copy(x, x + n, copy_.begin());
  detrendSegment(setup_.detrend, copy_.data(), n);
  const float* const w = weights_.data();
  for (size_t i = 0; i < n; ++i) to[i] = w[i] * copy_[i];
}

void Spectrogram::write(const float* const* segment) {
  if (finished_) throw std::logic_error("segment written after the spectrogram's finish");
  totals_.segments += 1;
  if (setup_.channels == 2) {
    prepare(segment[0], xr_.data());
    prepare(segment[1], xi_.data());
    transform(true);
    add(terms_, 2);
    return;
  }
  if (!pending_) {
    prepare(segment[0], xr_.data());
    pending_ = true;
    return;
  }
  prepare(segment[0], xi_.data());
  pending_ = false;
  transform(true);
  add(&terms_[0], 1);
  add(&terms_[1], 1);
}

// Transforms xr_ + i xi_ into |X|^2 of both records (|A|^2 / 4, A = 2X), or
// with `second` false of the record in xr_ alone.
void Spectrogram::transform(bool second) {
  plan_.transform(xr_.data(), xi_.data());
  const auto N = static_cast<int32_t>(setup_.length);
  for (int32_t k = 0; k <= N / 2; ++k) {
    const BinPair b = binOf(xr_.data(), xi_.data(), N, k);
    const auto at = static_cast<size_t>(k);
    terms_[0][at] = squared(b.AR, b.AI) / 4.0;
    if (second) terms_[1][at] = squared(b.BR, b.BI) / 4.0;
  }
}

// Adds one segment's |X|^2 (terms[c] for each of `channels` channels) to the
// row, and hands the row on when it is complete.
void Spectrogram::add(const std::vector<double>* terms, size_t channels) {
  for (size_t c = 0; c < channels; ++c)
    for (size_t k = 0; k < sums_[c].size(); ++k) sums_[c][k] += terms[c][k];
  inGroup_ += 1;
  if (inGroup_ == setup_.group) handOn();
}

void Spectrogram::handOn() {
  const size_t half = setup_.length / 2;
  const double count = static_cast<double>(setup_.group);
  for (size_t c = 0; c < setup_.channels; ++c) {
    for (size_t k = 0; k <= half; ++k) {
      const double oneSided = k == 0 || k == half ? 1.0 : 2.0;
      row_.spectrum[c][k] = oneSided * (sums_[c][k] / count) * scale_;
    }
    std::fill(sums_[c].begin(), sums_[c].end(), 0.0);
  }
  const uint64_t first = totals_.rows * setup_.group;
  const double span = static_cast<double>((setup_.group - 1) * setup_.step) + static_cast<double>(setup_.length);
  row_.index = totals_.rows;
  row_.firstSegment = first;
  row_.time = (static_cast<double>(first * setup_.step) + span / 2.0) / setup_.sampleRate;
  inGroup_ = 0;
  totals_.rows += 1;
  sink_(row_);
}

SpectrogramTotals Spectrogram::finish() {
  if (finished_) return totals_;
  finished_ = true;
  if (pending_) {
    std::fill(xi_.begin(), xi_.end(), 0.0f);
    pending_ = false;
    transform(false);
    add(&terms_[0], 1);
  }
  totals_.leftOut = inGroup_;
  return totals_;
}

}  // namespace spectrum::engine
