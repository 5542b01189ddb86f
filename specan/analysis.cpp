// The averaged one-sided spectra of the segments, and what they give.
#include "analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>

#include "engine/window.h"
#include "common/float_math.h"
#include "engine/fft.h"
#include "engine/phase.h"

namespace specan {
namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

int log2Of(size_t n) {
  int m = 0;
  while ((size_t(1) << m) < n) ++m;
  return m;
}

/// The suite's own windows, by their weights in spectrum (symmetric over the n points).
spectrum::Window suiteWindow(WindowName w) {
  switch (w) {
    case WindowName::parzen: return spectrum::Window::parzen;
    case WindowName::tukey: return spectrum::Window::tukey;
    case WindowName::welch: return spectrum::Window::welch;
    case WindowName::minSideLobe: return spectrum::Window::minSideLobe;
    case WindowName::maxDecay: return spectrum::Window::maxDecay;
    default: return spectrum::Window::hanning;
  }
}

/// The weights of the window over n points. hann and flattop are periodic
/// (the n-point window of period n), rect is 1, the others are spectrum's.
std::vector<float> windowWeights(WindowName window, size_t n) {
  std::vector<float> w(n, 1.0f);
  const double nd = static_cast<double>(n);
  switch (window) {
    case WindowName::rect: break;
    case WindowName::hann:
      for (size_t i = 0; i < n; ++i)
        w[i] = static_cast<float>(0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(i) / nd));
      break;
    case WindowName::flattop: {
      const double a[5] = {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368};
      for (size_t i = 0; i < n; ++i) {
        const double x = kTwoPi * static_cast<double>(i) / nd;
        w[i] = static_cast<float>(a[0] - a[1] * std::cos(x) + a[2] * std::cos(2.0 * x) - a[3] * std::cos(3.0 * x) +
                                  a[4] * std::cos(4.0 * x));
      }
      break;
    }
    default: {
      const int32_t points = static_cast<int32_t>(n);
      spectrum::windowWeights(suiteWindow(window), points, spectrum::tukeyLength(points), spectrum::programPi(),
                              w.data());
    }
  }
  return w;
}

/// The median of v (the mean of the two middle values for an even count); v is reordered.
double medianOf(std::vector<double>& v) {
  const size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
  const double upper = v[mid];
  if (v.size() % 2 == 1) return upper;
  return 0.5 * (*std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid)) + upper);
}

/// The bias of the median of k periodograms (exponentially distributed): 1 + Σ (1/(2i+1) − 1/(2i)).
double medianBias(uint64_t k) {
  double bias = 1.0;
  for (uint64_t i = 1; i <= (k - 1) / 2; ++i)
    bias += 1.0 / (2.0 * static_cast<double>(i) + 1.0) - 1.0 / (2.0 * static_cast<double>(i));
  return bias;
}

double regularizedGammaP(double a, double x) {
  if (x <= 0) return 0.0;
  const double lead = a * std::log(x) - x - std::lgamma(a);
  if (x < a + 1.0) {
    double term = 1.0 / a, sum = term;
    for (int n = 1; n < 10000 && std::fabs(term) > 1e-17 * std::fabs(sum); ++n) {
      term *= x / (a + n);
      sum += term;
    }
    return sum * std::exp(lead);
  }
  // The continued fraction of Q (modified Lentz).
  double b = x + 1.0 - a, c = 1.0 / 1e-300, d = 1.0 / b, h = d;
  for (int i = 1; i < 10000; ++i) {
    const double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < 1e-300) d = 1e-300;
    c = b + an / c;
    if (std::fabs(c) < 1e-300) c = 1e-300;
    d = 1.0 / d;
    const double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1.0) < 1e-16) break;
  }
  return 1.0 - std::exp(lead) * h;
}

}  // namespace

double chiSquareQuantile(double nu, double q) {
  const double a = 0.5 * nu;
  double lo = 0.0, hi = nu + 10.0;
  while (regularizedGammaP(a, 0.5 * hi) < q) hi *= 2.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (regularizedGammaP(a, 0.5 * mid) < q ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

WindowFigures windowFigures(WindowName window, size_t n, double rate) {
  const std::vector<float> w = windowWeights(window, n);
  double sum = 0, squares = 0;
  std::complex<double> halfBin = 0;
  for (size_t i = 0; i < n; ++i) {
    const double v = w[i];
    sum += v;
    squares += v * v;
    halfBin += v * std::polar(1.0, -kTwoPi * 0.5 * static_cast<double>(i) / static_cast<double>(n));
  }
  WindowFigures f;
  f.enbwBins = static_cast<double>(n) * squares / (sum * sum);
  f.enbwHz = f.enbwBins * rate / static_cast<double>(n);
  f.scallopingDb = -20.0 * std::log10(std::abs(halfBin) / sum);
  f.coherentGain = sum / static_cast<double>(n);
  return f;
}

struct Analysis::State {
  AnalysisSettings settings;
  std::vector<float> weights;
  double weightSquares = 0;
  spectrum::FftPlan plan;
  std::vector<float> re, im;
  std::vector<std::vector<std::complex<float>>> spectra;  ///< the current segment's bins per channel
  std::vector<std::vector<double>> autoSums;
  std::vector<std::complex<double>> crossSum;
  /// median, max: every segment's periodograms (and cross terms), bin after bin
  std::vector<std::vector<float>> kept;
  std::vector<std::complex<float>> keptCross;
  uint64_t segments = 0;

  explicit State(const AnalysisSettings& s) : settings(s), plan(log2Of(s.segment)) {}
  size_t bins() const { return settings.segment / 2 + 1; }
};

Analysis::Analysis(const AnalysisSettings& s) {
  if (s.segment < 16 || (s.segment & (s.segment - 1)) != 0 || s.step < 1 || s.step > s.segment || s.channels < 1 ||
      (s.type == SpectrumKind::cross && s.channels != 2) || !(s.rate > 0))
    throw std::invalid_argument("analysis settings out of range");
  state_ = std::make_unique<State>(s);
  State& st = *state_;
  st.weights = windowWeights(s.window, s.segment);
  for (float w : st.weights) st.weightSquares += static_cast<double>(w) * static_cast<double>(w);
  st.re.resize(s.segment);
  st.im.resize(s.segment);
  st.spectra.assign(s.channels, std::vector<std::complex<float>>(st.bins()));
  st.autoSums.assign(s.channels, std::vector<double>(st.bins(), 0.0));
  st.kept.resize(s.channels);
  if (s.type == SpectrumKind::cross) st.crossSum.assign(st.bins(), 0.0);
}

Analysis::~Analysis() = default;

uint64_t Analysis::segments() const { return state_->segments; }

void Analysis::addSegment(const float* const* channels) {
  State& st = *state_;
  const size_t n = st.settings.segment, bins = st.bins();
  for (size_t c = 0; c < st.settings.channels; ++c) {
    for (size_t i = 0; i < n; ++i) st.re[i] = channels[c][i] * st.weights[i];
    std::fill(st.im.begin(), st.im.end(), 0.0f);
    st.plan.transform(st.re.data(), st.im.data());
    for (size_t k = 0; k < bins; ++k) {
      st.spectra[c][k] = {st.re[k], st.im[k]};
      const double power = std::norm(std::complex<double>(st.re[k], st.im[k]));
      if (st.settings.average == Averaging::mean)
        st.autoSums[c][k] += power;
      else
        st.kept[c].push_back(static_cast<float>(power));
    }
  }
  if (st.settings.type == SpectrumKind::cross)
    for (size_t k = 0; k < bins; ++k) {
      const std::complex<double> x(st.spectra[0][k]), y(st.spectra[1][k]);
      const std::complex<double> term = std::conj(x) * y;
      if (st.settings.average == Averaging::mean)
        st.crossSum[k] += term;
      else
        st.keptCross.push_back(std::complex<float>(term));
    }
  ++st.segments;
}

namespace {

/// The one-sided density scale of bin k: 2 / (rate Σw²), 1 / (rate Σw²) at 0 and N/2.
double binScale(size_t k, size_t bins, double rate, double weightSquares) {
  const double single = 1.0 / (rate * weightSquares);
  return k == 0 || k + 1 == bins ? single : 2.0 * single;
}

/// ν of K segments stepping by S over a window w: 2K / (1 + 2 Σ_j (1 − j/K) ρ_j²), ρ_j the window's
/// correlation at the shift jS.
double degreesOfFreedom(const std::vector<float>& w, size_t step, uint64_t k) {
  double squares = 0;
  for (float v : w) squares += static_cast<double>(v) * static_cast<double>(v);
  double correction = 1.0;
  for (uint64_t j = 1; j < k && j * step < w.size(); ++j) {
    double overlap = 0;
    for (size_t i = 0; i + j * step < w.size(); ++i)
      overlap += static_cast<double>(w[i]) * static_cast<double>(w[i + j * step]);
    const double rho = overlap / squares;
    correction += 2.0 * (1.0 - static_cast<double>(j) / static_cast<double>(k)) * rho * rho;
  }
  return 2.0 * static_cast<double>(k) / correction;
}

}  // namespace

AnalysisResult Analysis::result() const {
  const State& st = *state_;
  const AnalysisSettings& s = st.settings;
  const size_t bins = st.bins(), channels = s.channels;
  const uint64_t k = st.segments;
  if (k == 0) throw std::logic_error("no segment to average");
  AnalysisResult r;
  r.segments = k;
  r.deltaF = s.rate / static_cast<double>(s.segment);
  r.window = windowFigures(s.window, s.segment, s.rate);
  r.nu = degreesOfFreedom(st.weights, s.step, k);
  r.randomErrors = s.average == Averaging::mean;
  for (size_t b = 0; b < bins; ++b) r.frequency.push_back(static_cast<double>(b) * r.deltaF);
  const double bias = s.average == Averaging::median ? medianBias(k) : 1.0;
  std::vector<double> column(k);
  r.psd.assign(channels, std::vector<double>(bins));
  for (size_t c = 0; c < channels; ++c)
    for (size_t b = 0; b < bins; ++b) {
      const double scale = binScale(b, bins, s.rate, st.weightSquares);
      double value = 0;
      if (s.average == Averaging::mean) {
        value = st.autoSums[c][b] / static_cast<double>(k);
      } else {
        for (uint64_t j = 0; j < k; ++j) column[j] = st.kept[c][j * bins + b];
        value =
            s.average == Averaging::median ? medianOf(column) / bias : *std::max_element(column.begin(), column.end());
      }
      r.psd[c][b] = value * scale;
    }
  for (size_t c = 0; c < channels; ++c) {
    double total = 0;
    for (double p : r.psd[c]) total += p * r.deltaF;
    r.rms.push_back(std::sqrt(total));
  }
  const double epsilon = std::sqrt(2.0 / r.nu);
  if (r.randomErrors) r.psdRandomError.assign(bins, epsilon);
  if (r.randomErrors && s.confidence) {
    const double lowQuantile = chiSquareQuantile(r.nu, 0.5 * (1.0 + *s.confidence));
    const double highQuantile = chiSquareQuantile(r.nu, 0.5 * (1.0 - *s.confidence));
    r.lower.assign(channels, std::vector<double>(bins));
    r.upper.assign(channels, std::vector<double>(bins));
    for (size_t c = 0; c < channels; ++c)
      for (size_t b = 0; b < bins; ++b) {
        r.lower[c][b] = r.nu * r.psd[c][b] / lowQuantile;
        r.upper[c][b] = r.nu * r.psd[c][b] / highQuantile;
      }
  }
  if (s.type != SpectrumKind::cross) return r;

  const double nd = r.nu / 2.0;
  std::vector<float> phaseRadians(bins), phaseErrorDegrees(bins);
  for (size_t b = 0; b < bins; ++b) {
    const double scale = binScale(b, bins, s.rate, st.weightSquares);
    std::complex<double> pxy;
    if (s.average == Averaging::mean) {
      pxy = st.crossSum[b] / static_cast<double>(k);
    } else {
      for (uint64_t j = 0; j < k; ++j) column[j] = st.keptCross[j * bins + b].real();
      const double re = medianOf(column);
      for (uint64_t j = 0; j < k; ++j) column[j] = st.keptCross[j * bins + b].imag();
      pxy = std::complex<double>(re, medianOf(column)) / bias;
    }
    pxy *= scale;
    const double magnitude = std::abs(pxy);
    const double denominator = r.psd[0][b] * r.psd[1][b];
    const double gamma2 = denominator > 0 ? std::min(1.0, magnitude * magnitude / denominator) : 0.0;
    const double gamma = std::sqrt(gamma2);
    r.crossMagnitude.push_back(magnitude);
    r.phaseDegrees.push_back(std::arg(pxy) * 360.0 / kTwoPi);
    r.coherence.push_back(gamma2);
    r.rxy0 += pxy.real() * r.deltaF;
    const double phaseError = std::sqrt(1.0 - gamma2) / (gamma * std::sqrt(2.0 * nd));
    phaseRadians[b] = static_cast<float>(std::arg(pxy));
    phaseErrorDegrees[b] = static_cast<float>(phaseError * 360.0 / kTwoPi);
    if (r.randomErrors) {
      r.magnitudeRandomError.push_back(1.0 / (gamma * std::sqrt(nd)));
      r.phaseRandomErrorDegrees.push_back(phaseError * 360.0 / kTwoPi);
      r.coherenceRandomError.push_back(std::sqrt(2.0) * (1.0 - gamma2) / (gamma * std::sqrt(nd)));
    }
  }
  const float pi = spectrum::programPi();
  spectrum::adjustPhase(phaseRadians.data(), phaseErrorDegrees.data(), static_cast<int32_t>(bins),
                        static_cast<float>(r.deltaF), pi, 2.0f * pi);
  for (float p : phaseRadians) r.adjustedPhaseDegrees.push_back(static_cast<double>(p) * 360.0 / kTwoPi);
  return r;
}

}  // namespace specan
