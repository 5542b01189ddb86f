// The transform stage's skeleton: terms per unit, ordered sums, the type's results.
#include "engine/transform_engine.h"

#include <algorithm>

namespace spectrum {

// Carries one data file from records to averaged spectra, the spectrum type being fixed at
// construction by the accumulator put in the variant. Transforming a unit writes only to the
// caller's buffers and slot; adding slots changes the sums, in unit order because float sums
// depend on it. The final scale counts transforms from the input, not from the slots added, so
// every unit must be added before finishing.
int termCount(SpectrumType type, bool coherence) {
  switch (type) {
    case SpectrumType::power: return PowerAccumulator::termCount(coherence);
    case SpectrumType::cross: return CrossAccumulator::termCount(coherence);
    case SpectrumType::amplitude: break;
  }
  return AmplitudeAccumulator::termCount(coherence);
}

TransformEngine::Accumulator TransformEngine::accumulatorFor(const TransformInput& in) {
  switch (in.type) {
    case SpectrumType::power: return Accumulator(std::in_place_type<PowerAccumulator>, in);
    case SpectrumType::cross: return Accumulator(std::in_place_type<CrossAccumulator>, in);
    case SpectrumType::amplitude: break;
  }
  return Accumulator(std::in_place_type<AmplitudeAccumulator>, in);
}

TransformEngine::TransformEngine(const TransformInput& in)
    : in_(in), plan_(in.layout.exponent), accumulator_(accumulatorFor(in)) {}

bool TransformEngine::discarded(int32_t u) const {
  // scale() repeats this overlap-or-odd test for its divisor, so the two must change together.
  return in_.channels == 1 && u == in_.pairs - 1 && (in_.overlap || in_.odd);
}

void TransformEngine::sizeSlot(TransformSlot& slot, bool records) const {
  if (records) {
    slot.XR.resize(static_cast<size_t>(in_.layout.points));
    slot.XI.resize(static_cast<size_t>(in_.layout.points));
  }
  for (int t = 0; t < termCount(in_.type, in_.coherence); ++t)
    slot.terms[t].resize(static_cast<size_t>(in_.layout.half));
}

void TransformEngine::transform(int32_t u, float* XR, float* XI, TransformSlot& slot) const {
  plan_.transform(XR, XI);
  const bool left = discarded(u);
  // Bin 0 holds the first record's sum in its real part and the second's in its imaginary part, so
  // this keeps the left-out record from mean2.
  if (left) XI[0] = 0.0f;
  slot.mean1 = XR[0];
  slot.mean2 = XI[0];
  std::visit([&](const auto& accumulator) { accumulator.binTerms(XR, XI, slot); }, accumulator_);
  // Cleared only after binTerms has filled the slot, which would overwrite earlier zeros.
  if (left) std::fill(slot.terms[1].begin(), slot.terms[1].end(), 0.0f);
}

void TransformEngine::add(const TransformSlot& slot) {
  std::visit([&](auto& accumulator) { accumulator.add(slot); }, accumulator_);
}

StageScale TransformEngine::scale() const {
  const int32_t N = in_.layout.points;
  StageScale s;
  // The transforms averaged: one channel leaves out a discarded record.
  s.count = in_.channels == 1 ? 2 * in_.pairs - (in_.pairs > 0 && (in_.overlap || in_.odd) ? 1 : 0) : in_.records;
  // With 3 pairs and an odd record count, count is 2 * 3 - 1 = 5; at N = 1024, T is 5120.
  s.T = static_cast<float>(N * s.count);
  s.df = 1.0f / (static_cast<float>(N) * in_.dt);
  return s;
}

TransformOutcome TransformEngine::finish() const {
  const StageScale s = scale();
  return std::visit([&](const auto& accumulator) { return accumulator.finish(s); }, accumulator_);
}

}  // namespace spectrum
