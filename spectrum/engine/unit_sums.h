// The sums of the transform stage: the terms of every transform unit added
// bin by bin in unit order, and its zero-frequency values.
#pragma once

#include <cstdint>
#include <vector>

#include "spectral_kernel.h"

namespace spectrum {

/// How the sums of the stage are turned into averages.
struct StageScale {
  int32_t count = 0;  ///< the transforms averaged
  float T = 0.0f;     ///< N × count
  float df = 0.0f;    ///< the bin spacing in Hz
};

class UnitSums {
 public:
  /// Sums of `terms` terms at `half` bins each, zero, for one channel (terms 0
  /// and 1 are the records in the real and imaginary parts) or two.
  UnitSums(int16_t channels, int32_t half, int terms);

  /// Adds a transformed unit's terms and zero-frequency values.
  void add(const TransformSlot& slot);

  /// The channel's zero-frequency sum: one channel joins the records in the
  /// imaginary parts to those in the real parts.
  float meanSum(int channel) const;
  /// c times the sum of term t at every bin into out (half values); one
  /// channel's term 0 joins term 1 to it first.
  void scaled(int t, float c, std::vector<float>& out) const;

 private:
  int16_t channels_;
  int32_t half_;
  int terms_;
  std::vector<float> sums_[4];
  float meanSums_[2] = {0.0f, 0.0f};
};

/// True when every value is finite.
bool finiteValues(const std::vector<float>& values);

}  // namespace spectrum
