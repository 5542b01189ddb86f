// What the dialogue and the file names know of each spectrum type: its
// letter and its questions. Every type is reached from SpectrumType through
// policyOf, the one place that knows which types there are; the type's
// formulas are its accumulator's (engine/), its listing its writer's
// (spectrum_listings).
#pragma once

#include "options.h"

namespace spectrum {

/// The dialogue's facts of one spectrum type.
class SpectrumPolicy {
 public:
  constexpr SpectrumPolicy(char letter, bool needsTwoChannels, bool offersCoherence)
      : letter_(letter), needsTwoChannels_(needsTwoChannels), offersCoherence_(offersCoherence) {}

  /// The type's letter: the dialogue's answer, and the letter before the listing's extension.
  constexpr char letter() const { return letter_; }
  /// True when the type needs two channels of data (the dialogue asks again otherwise).
  constexpr bool needsTwoChannels() const { return needsTwoChannels_; }
  /// True when the dialogue offers the coherence function with the type.
  constexpr bool offersCoherence() const { return offersCoherence_; }

 private:
  char letter_;
  bool needsTwoChannels_;
  bool offersCoherence_;
};

/// The policy of a spectrum type.
SpectrumPolicy policyOf(SpectrumType type);

}  // namespace spectrum
