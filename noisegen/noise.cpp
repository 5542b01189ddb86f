// The noise generator of noisegen: three congruential generators and the shuffle table of 97 values.
#include "noise.h"

#include <cmath>
#include <cstdint>

#include "common/datafile.h"

namespace noise {

namespace {

// Modulus, multiplier and increment of the three generators.
constexpr int32_t kM1 = 259200, kA1 = 7141, kC1 = 54773;
constexpr int32_t kM2 = 134456, kA2 = 8121, kC2 = 28411;
constexpr int32_t kM3 = 243000, kA3 = 4561, kC3 = 51349;

// The single-precision values nearest to 1/259200 and 1/134456.
const float kQ1 = 1.0f / 259200.0f;
const float kQ2 = 1.0f / 134456.0f;

}  // namespace

float Generator::tableValue() const {
  double v = (static_cast<double>(L1_) + static_cast<double>(L2_) * kQ2) * kQ1;
  return static_cast<float>(v);
}

float Generator::draw(int16_t& seed) {
  if (seed < 0 || !started_) {
    started_ = true;
    L1_ = (kC1 - seed) % kM1;
    L1_ = (kA1 * L1_ + kC1) % kM1;
    L2_ = L1_ % kM2;
    L1_ = (kA1 * L1_ + kC1) % kM1;
    L3_ = L1_ % kM3;
    for (float& t : T_) {
      L1_ = (kA1 * L1_ + kC1) % kM1;
      L2_ = (kA2 * L2_ + kC2) % kM2;
      t = tableValue();
    }
    seed = 1;
  }
  L1_ = (kA1 * L1_ + kC1) % kM1;
  L2_ = (kA2 * L2_ + kC2) % kM2;
  L3_ = (kA3 * L3_ + kC3) % kM3;
  const size_t j = static_cast<size_t>((97 * L3_) / kM3);  // 0 ... 96: table entry j + 1
  float result = T_[j];
  T_[j] = tableValue();
  return result;
}

float noiseScale(float dt) {
  float ratio = 6.0f / dt;
  return static_cast<float>(std::sqrt(static_cast<double>(ratio)));
}

float noiseValue(float u, float scale) { return (u - 0.5f) * scale; }

float peakNoise(float dt) { return 0.5f * noiseScale(dt); }

int32_t peakCounts(float dt) {
  float counts = std::trunc(peakNoise(dt) / datafile::kVoltsPerCount);
  // Beyond the 32-bit range (a tiny interval) the count only has to be too large.
  if (!(counts < 2147483648.0f)) return INT32_MAX;
  return static_cast<int32_t>(counts);
}

int16_t toCounts(float value) {
  float counts = std::trunc(value / datafile::kVoltsPerCount);
  if (std::isnan(counts)) return 0;
  if (counts > 32767.0f) return 32767;
  if (counts < -32768.0f) return -32768;
  return static_cast<int16_t>(counts);
}

}  // namespace noise
