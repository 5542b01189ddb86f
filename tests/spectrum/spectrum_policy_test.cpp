// The spectrum types and their policies: each type's letter (the dialogue's
// answer and the listing name's letter), the way back from a letter, and
// what the dialogue asks of a type.
#include "engine/spectrum_policy.h"

#include <gtest/gtest.h>

#include "engine/transform_engine.h"

namespace {

using spectrum::SpectrumType;

TEST(SpectrumPolicyTest, EveryTypeHasItsLetterAndItsQuestions) {
  struct Case {
    SpectrumType type;
    char letter;
    bool twoChannels;  ///< asked again with one channel
    bool coherence;    ///< the coherence question follows
    int terms;         ///< terms per bin, with coherence chosen
  } cases[] = {
      {SpectrumType::amplitude, 'A', false, false, 2},
      {SpectrumType::power, 'P', false, false, 2},
      {SpectrumType::cross, 'C', true, true, 4},
  };
  ASSERT_EQ(std::size(spectrum::kSpectrumTypes), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    const spectrum::SpectrumPolicy policy = spectrum::policyOf(c.type);
    EXPECT_EQ(policy.letter(), c.letter);
    EXPECT_EQ(spectrum::spectrumLetter(c.type), c.letter);
    EXPECT_EQ(spectrum::spectrumTypeOf(c.letter), c.type);
    EXPECT_EQ(policy.needsTwoChannels(), c.twoChannels);
    EXPECT_EQ(policy.offersCoherence(), c.coherence);
    EXPECT_EQ(spectrum::termCount(c.type, true), c.terms);
    EXPECT_EQ(spectrum::termCount(c.type, false), 2);
  }
  // Any other letter reads as amplitude, as the dialogue's default.
  EXPECT_EQ(spectrum::spectrumTypeOf('X'), SpectrumType::amplitude);
}

}  // namespace
