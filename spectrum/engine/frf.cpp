// The frequency responses of the reference-and-responses spectra: H1, H2,
// their phase and its adjustment, the random errors and the bounds.
#include "engine/frf.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "engine/chi_square.h"

namespace spectrum::engine {

namespace {

// Runs inside the constructor's initialiser list, so the confidence is checked before cross_ is
// built. The cross set-up has no field for it.
MultiCrossSetup crossSetupOf(const FrfSetup& s) {
  checkConfidence(s.confidence);
  return {s.length, s.step, s.sampleRate, s.window, s.responses};
}

// H1, H2 and the two phases of one response.
void estimates(const std::vector<double>& gxx, const ResponseSpectra& y, ResponseFrf& out) {
  const size_t bins = gxx.size();
  out.h1.resize(bins);
  out.h2.resize(bins);
  out.phase.resize(bins);
  out.crossPhase.resize(bins);
  for (size_t k = 0; k < bins; ++k) {
    // With Gxx = 4, |Gxy| = 2 and Gyy = 2, H1 is 0.5 and H2 is 1; their ratio 0.5 is the
    // coherence.
    out.h1[k] = y.magnitude[k] / gxx[k];
    out.h2[k] = y.autoSpectrum[k] / y.magnitude[k];
    out.phase[k] = std::atan2(y.quad[k], y.co[k]);
    out.crossPhase[k] = std::atan2(-y.quad[k], y.co[k]);
  }
}

// Reads only the coherence and nu, so it does not depend on estimates having run.
void errors(const ResponseSpectra& y, double nu, ResponseFrf& out) {
  const size_t bins = y.coherence.size();
  out.gainError.resize(bins);
  out.phaseError.resize(bins);
  out.magnitudeError.resize(bins);
  out.coherenceError.resize(bins);
  for (size_t k = 0; k < bins; ++k) {
    const CrossErrors e = crossErrors(y.coherence[k], averagesAt(k, bins - 1, nu));
    // The relative gain error and the phase deviation in radians are the same number, so one field
    // serves both. A coherence of 0.5 with 16 averages gives about 0.177.
    out.gainError[k] = e.phase;
    out.phaseError[k] = e.phase;
    out.magnitudeError[k] = e.magnitude;
    out.coherenceError[k] = e.coherence;
  }
}

// The chi-square bounds of a density: nu G / chi2(1 - alpha/2; nu) ...
// nu G / chi2(alpha/2; nu), nu / 2 at DC and N/2.
struct DensityBounds {
  // The end bins have half the degrees of freedom and so need their own factors. Both sets depend
  // only on nu and alpha, and one object serves the reference and every response.
  ChiFactors inside, ends;

  DensityBounds(double nu, double alpha) : inside(chiFactors(nu, alpha)), ends(chiFactors(nu / 2.0, alpha)) {}

  Bounds of(const std::vector<double>& g) const { return scaledBounds(g, inside, ends); }
};

// Expects out to hold the results of estimates and errors already.
void confidenceBounds(const ResponseSpectra& y, double z, const DensityBounds& density, ResponseFrf& out) {
  // HUGE_VAL leaves the upper bound uncapped; the coherence below is capped at 1.
  out.h1Bounds = relativeBounds(out.h1, out.gainError, z, HUGE_VAL);
  out.h2Bounds = relativeBounds(out.h2, out.gainError, z, HUGE_VAL);
  // The phase error is already in radians, not a fraction of the phase, hence absolute bounds.
  // They surround the unadjusted phase.
  out.phaseBounds = absoluteBounds(out.phase, out.phaseError, z);
  out.spectrumBounds = density.of(y.autoSpectrum);
  out.magnitudeBounds = relativeBounds(y.magnitude, out.magnitudeError, z, HUGE_VAL);
  out.coherenceBounds = relativeBounds(y.coherence, out.coherenceError, z, 1.0);
}

}  // namespace

FrfAccumulator::FrfAccumulator(const FrfSetup& setup) : setup_(setup), cross_(crossSetupOf(setup)) {}

void FrfAccumulator::mergePart(const FrfAccumulator& later, size_t part, size_t parts) {
  // cross_ never receives the confidence and cannot compare it. Checking before the merge leaves
  // the sums untouched when it throws.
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
  // For nu = 32 this is 1 / sqrt(16) = 0.25 inside, and about 0.354 at DC and N/2, where the
  // averages halve.
  for (size_t k = 0; k < bins; ++k) r.spectrumError[k] = 1.0 / std::sqrt(averagesAt(k, bins - 1, nu));
  r.responses.resize(r.spectra.responses.size());
  for (size_t j = 0; j < r.responses.size(); ++j) {
    estimates(r.spectra.reference, r.spectra.responses[j], r.responses[j]);
    errors(r.spectra.responses[j], nu, r.responses[j]);
    ResponseFrf& out = r.responses[j];
    // Needs the phase that estimates has just written. The unadjusted phase stays in out.phase
    // beside the followed one.
    FollowedPhase followed = followedPhase(out.phase, r.spectra.responses[j].coherence, nu, r.spectra.df);
    out.adjustedPhase = std::move(followed.phase);
    out.phaseAdjusted = followed.adjusted;
    out.phaseStopBin = followed.stopBin;
  }
  // Zero means no bounds were asked for, so every Bounds member keeps its default state.
  if (setup_.confidence == 0.0) return r;
  const double alpha = 1.0 - setup_.confidence;
  // A confidence of 0.95 gives alpha = 0.05 and the 0.975 quantile, about 1.96, leaving half of
  // alpha in each tail.
  const double z = normalQuantile(1.0 - alpha / 2.0);
  const DensityBounds density(nu, alpha);
  r.referenceBounds = density.of(r.spectra.reference);
  for (size_t j = 0; j < r.responses.size(); ++j) confidenceBounds(r.spectra.responses[j], z, density, r.responses[j]);
  return r;
}

}  // namespace spectrum::engine
