// The frequency responses of the reference-and-responses spectra: H1, H2,
// their phase and its adjustment, the random errors and the bounds.
#include "engine/frf.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/chi_square.h"
#include "common/float_math.h"
#include "phase.h"

namespace spectrum::engine {

namespace {

MultiCrossSetup crossSetupOf(const FrfSetup& s) {
  if (s.confidence != 0.0 && !(s.confidence > 0.0 && s.confidence < 1.0))
    throw std::invalid_argument("confidence outside 0 < P < 1");
  return {s.length, s.step, s.sampleRate, s.window, s.responses};
}

// n_d of bin k: nu / 2 inside, nu / 4 at DC and N/2.
double averagesAt(size_t k, size_t half, double nu) { return (k == 0 || k == half ? 1.0 : 2.0) * nu / 4.0; }

// 1 - gamma^2, not below 0.
double restOf(double gamma2) { return std::max(0.0, 1.0 - gamma2); }

// sqrt(1 - gamma^2) / (|gamma| sqrt(2 n_d)): eps of |H| and sigma of the phase.
double gainError(double gamma2, double nd) {
  return std::sqrt(restOf(gamma2)) / (std::sqrt(gamma2) * std::sqrt(2.0 * nd));
}

// H1, H2 and the two phases of one response.
void estimates(const std::vector<double>& gxx, const ResponseSpectra& y, ResponseFrf& out) {
  const size_t bins = gxx.size();
  out.h1.resize(bins);
  out.h2.resize(bins);
  out.phase.resize(bins);
  out.crossPhase.resize(bins);
  for (size_t k = 0; k < bins; ++k) {
    out.h1[k] = y.magnitude[k] / gxx[k];
    out.h2[k] = y.autoSpectrum[k] / y.magnitude[k];
    out.phase[k] = std::atan2(y.quad[k], y.co[k]);
    out.crossPhase[k] = std::atan2(-y.quad[k], y.co[k]);
  }
}

void errors(const ResponseSpectra& y, double nu, ResponseFrf& out) {
  const size_t bins = y.coherence.size();
  out.gainError.resize(bins);
  out.phaseError.resize(bins);
  out.magnitudeError.resize(bins);
  out.coherenceError.resize(bins);
  for (size_t k = 0; k < bins; ++k) {
    const double nd = averagesAt(k, bins - 1, nu), gamma2 = y.coherence[k], gamma = std::sqrt(gamma2);
    out.gainError[k] = gainError(gamma2, nd);
    out.phaseError[k] = out.gainError[k];
    out.magnitudeError[k] = 1.0 / (gamma * std::sqrt(nd));
    out.coherenceError[k] = std::sqrt(2.0) * restOf(gamma2) / (gamma * std::sqrt(nd));
  }
}

// The phase of H1 followed across whole turns over bins 1 ... N/2, with
// the phase deviation in degrees as the adjustment's error.
void adjust(double df, ResponseFrf& out) {
  const size_t half = out.phase.size() - 1;
  std::vector<float> P(half), E(half);
  const double degrees = 180.0 / std::acos(-1.0);
  for (size_t k = 1; k <= half; ++k) {
    P[k - 1] = static_cast<float>(out.phase[k]);
    E[k - 1] = static_cast<float>(out.phaseError[k] * degrees);
  }
  const float pi = programPi();
  int32_t stop = 0;
  followFirstBins(P.data(), E.data(), static_cast<int32_t>(half), pi, pi * 2.0f);
  out.phaseAdjusted =
      adjustPhase(P.data(), E.data(), static_cast<int32_t>(half), static_cast<float>(df), pi, pi * 2.0f, &stop);
  if (stop > 0) out.phaseStopBin = static_cast<size_t>(stop);
  out.adjustedPhase.assign(1, out.phase[0]);
  for (float p : P) out.adjustedPhase.push_back(static_cast<double>(p));
}

// value (1 -+ z e), cut at 0 below and at `top` above.
Bounds relativeBounds(const std::vector<double>& value, const std::vector<double>& error, double z, double top) {
  Bounds b{std::vector<double>(value.size()), std::vector<double>(value.size())};
  for (size_t k = 0; k < value.size(); ++k) {
    b.lower[k] = std::max(0.0, value[k] * (1.0 - z * error[k]));
    b.upper[k] = std::min(top, value[k] * (1.0 + z * error[k]));
  }
  return b;
}

// value -+ z sd.
Bounds absoluteBounds(const std::vector<double>& value, const std::vector<double>& sd, double z) {
  Bounds b{std::vector<double>(value.size()), std::vector<double>(value.size())};
  for (size_t k = 0; k < value.size(); ++k) {
    b.lower[k] = value[k] - z * sd[k];
    b.upper[k] = value[k] + z * sd[k];
  }
  return b;
}

// The chi-square bounds of a density: nu G / chi2(1 - alpha/2; nu) ...
// nu G / chi2(alpha/2; nu), nu / 2 at DC and N/2.
struct DensityBounds {
  double insideLower, insideUpper, endLower, endUpper;

  DensityBounds(double nu, double alpha)
      : insideLower(nu / chiSquareQuantile(1.0 - alpha / 2.0, nu)),
        insideUpper(nu / chiSquareQuantile(alpha / 2.0, nu)),
        endLower(nu / 2.0 / chiSquareQuantile(1.0 - alpha / 2.0, nu / 2.0)),
        endUpper(nu / 2.0 / chiSquareQuantile(alpha / 2.0, nu / 2.0)) {}

  Bounds of(const std::vector<double>& g) const {
    Bounds b{std::vector<double>(g.size()), std::vector<double>(g.size())};
    for (size_t k = 0; k < g.size(); ++k) {
      const bool end = k == 0 || k + 1 == g.size();
      b.lower[k] = g[k] * (end ? endLower : insideLower);
      b.upper[k] = g[k] * (end ? endUpper : insideUpper);
    }
    return b;
  }
};

void confidenceBounds(const ResponseSpectra& y, double z, const DensityBounds& density, ResponseFrf& out) {
  out.h1Bounds = relativeBounds(out.h1, out.gainError, z, HUGE_VAL);
  out.h2Bounds = relativeBounds(out.h2, out.gainError, z, HUGE_VAL);
  out.phaseBounds = absoluteBounds(out.phase, out.phaseError, z);
  out.spectrumBounds = density.of(y.autoSpectrum);
  out.magnitudeBounds = relativeBounds(y.magnitude, out.magnitudeError, z, HUGE_VAL);
  out.coherenceBounds = relativeBounds(y.coherence, out.coherenceError, z, 1.0);
}

}  // namespace

FrfAccumulator::FrfAccumulator(const FrfSetup& setup) : setup_(setup), cross_(crossSetupOf(setup)) {}

void FrfAccumulator::mergePart(const FrfAccumulator& later, size_t part, size_t parts) {
  if (setup_.confidence != later.setup_.confidence) throw std::invalid_argument("merged accumulators differ in set-up");
  cross_.mergePart(later.cross_, part, parts);
}

FrfResult FrfAccumulator::result() const {
  FrfResult r;
  r.spectra = cross_.spectra();
  const size_t bins = r.spectra.frequency.size();
  const double nu = equivalentDegreesOfFreedom(cross_.weights(), setup_.step, r.spectra.segments);
  r.degreesOfFreedom = nu;
  r.spectrumError.resize(bins);
  for (size_t k = 0; k < bins; ++k) r.spectrumError[k] = 1.0 / std::sqrt(averagesAt(k, bins - 1, nu));
  r.responses.resize(r.spectra.responses.size());
  for (size_t j = 0; j < r.responses.size(); ++j) {
    estimates(r.spectra.reference, r.spectra.responses[j], r.responses[j]);
    errors(r.spectra.responses[j], nu, r.responses[j]);
    adjust(r.spectra.df, r.responses[j]);
  }
  if (setup_.confidence == 0.0) return r;
  const double alpha = 1.0 - setup_.confidence;
  const double z = normalQuantile(1.0 - alpha / 2.0);
  const DensityBounds density(nu, alpha);
  r.referenceBounds = density.of(r.spectra.reference);
  for (size_t j = 0; j < r.responses.size(); ++j) confidenceBounds(r.spectra.responses[j], z, density, r.responses[j]);
  return r;
}

}  // namespace spectrum::engine
