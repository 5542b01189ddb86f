// The noise source of the coloured noise utility: a shuffled combination of
// three linear congruential generators giving uniform values from 0 to 1,
// their scaling into white noise of unit one-sided power spectral density,
// and the conversion of filtered values into converter counts.
#pragma once

#include <array>
#include <cstdint>

namespace noise {

/// The uniform generator; one per program run, serving both channels.
class Generator {
 public:
  /// One uniform value from 0 to 1. The first draw of a run, and every draw
  /// with a negative seed, fills the shuffle table from the seed and sets the
  /// seed to 1.
  float draw(int16_t& seed);

 private:
  // A table value from the current first and second generator states.
  float tableValue() const;

  bool started_ = false;
  int32_t L1_ = 0, L2_ = 0, L3_ = 0;
  std::array<float, 97> T_{};
};

/// sqrt(6 / dt) in single precision: the factor that spreads a draw into white noise.
float noiseScale(float dt);
/// (u - 0.5) x scale: white noise from -scale/2 to scale/2, variance 1 / (2 dt).
float noiseValue(float u, float scale);

/// The largest noise value 0.5 x sqrt(6 / dt), as the amplitude check sees it.
float peakNoise(float dt);
/// That value in counts: peak / 0.0048828125, truncated toward zero.
int32_t peakCounts(float dt);
/// A filtered value in counts: value / 0.0048828125, truncated toward zero,
/// held within -32768 ... 32767.
int16_t toCounts(float value);

}  // namespace noise
