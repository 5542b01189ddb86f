// Tests of the utilities' shared questions.
//
// The four-character name answer, and the
// sampling interval check of datagen and noisegen (the interval must give a
// microsecond value the header can hold).
#include "common/utility_dialogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "scripted_io.h"
#include "test_bytes.h"

namespace {

using testsupport::badStem;
using testsupport::E;
using testsupport::line;
using testsupport::ScriptedIo;

// The stem answer: upper case, padded or cut to four characters, asked again
// while it does not begin with a letter; noisegen's form prints an empty line
// right after each answer.
TEST(UtilityStem, UpperCasedFourCharactersAskedAgainUntilALetterLeads) {
  ScriptedIo io("1abc\n a01\na001\nab\nabcdefg\n2x\nn001\n");
  const fields::Line prompt = answers::promptHere("Name : ");
  EXPECT_EQ(utility::askStem(prompt), "A001");
  EXPECT_EQ(utility::askStem(prompt), "AB  ");
  EXPECT_EQ(utility::askStem(prompt), "ABCD");
  EXPECT_EQ(utility::askStem(prompt, answers::EmptyLineAfter::everyAnswer), "N001");
  EXPECT_EQ(io.console(), line("Name : ") + badStem("1ABC") + line("Name : ") + badStem(" A01") + line("Name : ") +
                              line("Name : ") + line("Name : ") + line("Name : ") + E() + badStem("2X  ") +
                              line("Name : ") + E());
}

// The microsecond value is seconds x 1000000 in single precision, rounded
// halves away from zero; it must be 1 ... 2^31 - 1. Worked by hand:
// 0.000001 -> 1; 0.0000004 -> 0.4 -> 0; 2147.483 is the float 2147.48291015625,
// x 1e6 -> 2147482880 (the float nearest 2147482910.2); 2147.484 and 2147.5
// give 2^31 as a float, which wraps; 1e38 x 1e6 is infinite.
TEST(UtilityInterval, FitsTheHeaderFromOneMicrosecondTo2To31Minus1) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float seconds;
    bool fits;
  } cases[] = {
      {0.001f, true}, {0.000001f, true}, {2147.483f, true}, {1.0f, true},       {0.0000004f, false},
      {0.0f, false},  {-0.001f, false},  {-2147.0f, false}, {2147.484f, false}, {2147.5f, false},
      {1e10f, false}, {1e38f, false},    {inf, false},      {-inf, false},      {std::nanf(""), false},
  };
  for (const auto& c : cases) EXPECT_EQ(utility::intervalFits(c.seconds), c.fits) << c.seconds;
}

}  // namespace
