// The spectrogram: segments detrended and windowed, transformed two real
// records at a time, |X|^2 summed per row and scaled when the row is complete.
#include "engine/spectrogram.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "engine/segment_transform.h"

namespace spectrum::engine {

namespace {

const SpectrogramSetup& checked(const SpectrogramSetup& s) {
  checkSegmenting(s.length, s.step, s.sampleRate);
  if (s.channels < 1 || s.channels > 2) throw std::invalid_argument("channels outside 1 ... 2");
  if (s.group < 1) throw std::invalid_argument("a row groups at least one segment");
  return s;
}

// 1 / (fs sum w^2) for a density, 1 / (sum w)^2 for a spectrum.
double scaleOf(const SpectrogramSetup& setup, const std::vector<float>& w) {
  const WindowSums sums = windowSums(w);
  if (setup.scaling == SpectrogramScaling::spectrum) return 1.0 / (sums.sum * sums.sum);
  return 1.0 / (setup.sampleRate * sums.squares);
}

}  // namespace

Spectrogram::Spectrogram(const SpectrogramSetup& setup, Sink sink)
    : setup_(checked(setup)),
      sink_(std::move(sink)),
      fft_(setup.window, setup.length),
      scale_(scaleOf(setup, fft_.weights())),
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
  fft_.windowInto(copy_.data(), to);
}

void Spectrogram::write(const float* const* segment) {
  if (finished_) throw std::logic_error("segment written after the spectrogram's finish");
  totals_.segments += 1;
  if (setup_.channels == 2) {
    prepare(segment[0], fft_.real());
    prepare(segment[1], fft_.imag());
    transform(true);
    add(terms_, 2);
    return;
  }
  if (!pending_) {
    prepare(segment[0], fft_.real());
    pending_ = true;
    return;
  }
  prepare(segment[0], fft_.imag());
  pending_ = false;
  transform(true);
  add(&terms_[0], 1);
  add(&terms_[1], 1);
}

// Transforms the records of fft_ into |X|^2 of both (|A|^2 / 4, A = 2X), or
// with `second` false of the real one alone.
void Spectrogram::transform(bool second) {
  fft_.transform();
  const auto N = static_cast<int32_t>(setup_.length);
  for (int32_t k = 0; k <= N / 2; ++k) {
    const BinPair b = fft_.bin(k);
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
    for (size_t k = 0; k <= half; ++k) row_.spectrum[c][k] = oneSided(k, half) * (sums_[c][k] / count) * scale_;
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

void Spectrogram::restart() {
  for (std::vector<double>& sums : sums_) std::fill(sums.begin(), sums.end(), 0.0);
  inGroup_ = 0;
  pending_ = false;
  finished_ = false;
  totals_ = SpectrogramTotals{};
}

SpectrogramTotals Spectrogram::finish() {
  if (finished_) return totals_;
  finished_ = true;
  if (pending_) {
    fft_.clearImag();
    pending_ = false;
    transform(false);
    add(&terms_[0], 1);
  }
  totals_.leftOut = inGroup_;
  return totals_;
}

}  // namespace spectrum::engine
