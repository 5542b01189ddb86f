// The one map from SpectrumType to its letter and questions.
#include "spectrum_policy.h"

namespace spectrum {

// Holds each type's letter and questions in one switch that the reverse lookup and the letter
// function both go through, so a letter is written only here.
SpectrumPolicy policyOf(SpectrumType type) {
  switch (type) {
    case SpectrumType::power: return SpectrumPolicy('P', false, false);
    case SpectrumType::cross: return SpectrumPolicy('C', true, true);
    case SpectrumType::amplitude: break;
  }
  return SpectrumPolicy('A', false, false);
}

SpectrumType spectrumTypeOf(char letter) {
  for (SpectrumType type : kSpectrumTypes)
    if (policyOf(type).letter() == letter) return type;
  // An unlisted letter gives the same result as 'A'.
  return SpectrumType::amplitude;
}

char spectrumLetter(SpectrumType type) { return policyOf(type).letter(); }

}  // namespace spectrum
