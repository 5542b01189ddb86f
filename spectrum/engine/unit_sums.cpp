// The ordered sums of the transform stage and their scaling.
#include "engine/unit_sums.h"

#include <cmath>

#include "vector_clones.h"

namespace spectrum {

// Accumulates transform units bin by bin in single precision, so the order of the add calls fixes
// the rounding and with it the exact bits of the sums. The two records of a single channel are
// kept apart while adding and joined only on reading, in meanSum and scaled; two channels are
// never joined.
UnitSums::UnitSums(int16_t channels, int32_t half, int terms) : channels_(channels), half_(half), terms_(terms) {
  for (int t = 0; t < terms_; ++t) sums_[t].assign(static_cast<size_t>(half_), 0.0f);
}

VECTOR_CLONES void UnitSums::add(const TransformSlot& slot) {
  meanSums_[0] = meanSums_[0] + slot.mean1;
  meanSums_[1] = meanSums_[1] + slot.mean2;
  const int32_t half = half_;
  float* const s1 = sums_[0].data();
  float* const s2 = sums_[1].data();
  const float* const t1 = slot.terms[0].data();
  const float* const t2 = slot.terms[1].data();
  for (int32_t k = 0; k < half; ++k) {
    s1[k] = s1[k] + t1[k];
    s2[k] = s2[k] + t2[k];
  }
  // With fewer than four terms at least sums_[3] is an empty vector, and the loop below would
  // write past it.
  if (terms_ < 4) return;
  float* const s3 = sums_[2].data();
  float* const s4 = sums_[3].data();
  const float* const t3 = slot.terms[2].data();
  const float* const t4 = slot.terms[3].data();
  for (int32_t k = 0; k < half; ++k) {
    s3[k] = s3[k] + t3[k];
    s4[k] = s4[k] + t4[k];
  }
}

float UnitSums::meanSum(int channel) const {
  if (channels_ == 1) return meanSums_[1] + meanSums_[0];
  return meanSums_[channel];
}

void UnitSums::scaled(int t, float c, std::vector<float>& out) const {
  out.resize(static_cast<size_t>(half_));
  const float* const s = sums_[t].data();
  // The join comes before the scaling, so c multiplies the joined sum once. Asking for term 1
  // still gives it unjoined.
  if (channels_ == 1 && t == 0) {
    const float* const imaginary = sums_[1].data();
    for (int32_t k = 0; k < half_; ++k) {
      const float joined = imaginary[k] + s[k];
      out[static_cast<size_t>(k)] = c * joined;
    }
    return;
  }
  for (int32_t k = 0; k < half_; ++k) out[static_cast<size_t>(k)] = c * s[k];
}

bool finiteValues(const std::vector<float>& values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace spectrum
