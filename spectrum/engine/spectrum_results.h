// What the transform stage returns: the averaged spectra of a data file and
// the values derived from them, one value per spectrum type, or the failure
// that stopped it. Every array holds bin k at element k - 1 and keeps the
// meaning it was filled with.
#pragma once

#include <array>
#include <cstdint>
#include <variant>
#include <vector>

namespace spectrum {

/// The bins listed: 1 ... half, spaced df apart.
struct BinAxis {
  int32_t half = 0;
  float df = 0.0f;  ///< in Hz

  /// The frequency of bin k, as every listing gives it.
  float frequency(int32_t k) const { return static_cast<float>(k) * df; }
};

/// The amplitude spectra of one channel or of each of two.
struct AmplitudeSpectra {
  BinAxis axis;
  int16_t channels = 1;
  float zeroFrequency[2] = {0.0f, 0.0f};        ///< each channel's zero-frequency amplitude
  std::array<std::vector<float>, 2> amplitude;  ///< each channel's amplitude per bin
};

/// The power spectral densities of one channel or of each of two.
struct PowerSpectra {
  BinAxis axis;
  int16_t channels = 1;
  float mean[2] = {0.0f, 0.0f};
  float rms[2] = {0.0f, 0.0f};  ///< √(Σ G · Δf)
  float randomError = 0.0f;     ///< the normalised random error of every density
  std::array<std::vector<float>, 2> density;
};

/// The cross spectrum of channel 1 with channel 2 and, with coherence, the
/// coherence function and the random errors.
struct CrossSpectra {
  BinAxis axis;
  bool coherence = false;
  float mean[2] = {0.0f, 0.0f};
  float rxy = 0.0f;              ///< Rxy(0) = Σ C · Δf
  std::vector<float> co, quad;   ///< the co- and quadrature spectra
  std::vector<float> magnitude;  ///< |G|
  std::vector<float> phase;      ///< in radians
  // With coherence only:
  std::array<std::vector<float>, 2> autoSpectrum;                     ///< each channel's density
  std::vector<float> coherenceFunction;                               ///< γ²
  std::vector<float> magnitudeError, phaseDeviation, coherenceError;  ///< the deviation in degrees
  std::vector<float> adjustedPhase;  ///< the phase followed across whole turns, in radians
  bool phaseAdjusted = false;        ///< false: too few bins for the phase window, nothing adjusted
  int32_t adjustmentStop = 0;        ///< the bin whose phase error stopped the adjustment; 0 when none did
};

/// The spectra of the stage's type.
using Spectra = std::variant<AmplitudeSpectra, PowerSpectra, CrossSpectra>;

/// Why the stage gives no listing.
enum class TransformFailure {
  none,
  spectraNotFinite,  ///< a scaled spectrum or a mean is no longer finite
  derivedNotFinite,  ///< an RMS value or Rxy(0) is no longer finite
};

/// What the stage returns: its spectra, as far as they were computed, and its failure.
struct TransformOutcome {
  TransformFailure failure = TransformFailure::none;
  Spectra spectra;
};

}  // namespace spectrum
