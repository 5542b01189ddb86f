// Single-precision arithmetic of the passes: each elementary function is
// evaluated in double on the float argument and rounded to float, and the
// constants that several passes share.
#pragma once

#include <cmath>

namespace spectrum {

inline float floatSqrt(float v) { return static_cast<float>(std::sqrt(static_cast<double>(v))); }
inline float floatLog10(float v) { return static_cast<float>(std::log10(static_cast<double>(v))); }
inline float floatCos(float v) { return static_cast<float>(std::cos(static_cast<double>(v))); }
inline float floatSin(float v) { return static_cast<float>(std::sin(static_cast<double>(v))); }
inline float floatAtan2(float y, float x) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

/// The program's π, the one of the passes and of the filter designs:
/// arcsin(1.0) × 2.0 in single precision (3.14159274).
inline float programPi() { return static_cast<float>(std::asin(1.0)) * 2.0f; }

/// π to the precision of a double, for what is drawn rather than computed
/// by the passes (specplot's degrees).
inline constexpr double kPi = 3.14159265358979323846;

/// The smallest value a listing shows where a logarithm is needed: the floor
/// of the power listings, and the stand-in for frequency 0 and for a zero magnitude.
inline constexpr float kListingFloor = 1.0E-20f;

}  // namespace spectrum
