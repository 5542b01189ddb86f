// Tests of the free-form values of a line.
//
// The integer and real forms and the separators of a
// line. Expected values are the typed decimal numbers as the compiler rounds
// them to single precision.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/free_form.h"

namespace {

TEST(FreeFormTest, IntegerForms) {
  struct Case {
    const char* token;
    bool ok;
    long long value;
  };
  // The whole token must be an optional sign followed by decimal digits. A point or exponent is
  // refused even where the value is whole, as in 5.0 or 5E2, and trailing characters are not
  // ignored.
  const Case cases[] = {
      {"5", true, 5},         {"+7", true, 7},    {"-32768", true, -32768}, {"0", true, 0},    {"007", true, 7},
      {"40000", true, 40000},  // range is the reader's business
      {"5.", false, 0},       {"5.0", false, 0},  {".5", false, 0},         {"5E2", false, 0}, {"1D3", false, 0},
      {"", false, 0},         {"-", false, 0},    {"+", false, 0},          {"abc", false, 0}, {"5a", false, 0},
      {"--5", false, 0},      {"0x10", false, 0}, {"1 2", false, 0},
  };
  for (const Case& c : cases) {
    // The result is compared only after success, so these tests do not settle what v holds after a
    // refusal.
    long long v = -999;
    EXPECT_EQ(freeform::parseInteger(c.token, v), c.ok) << '"' << c.token << '"';
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.token;
    }
  }
}

TEST(FreeFormTest, RealForms) {
  struct Case {
    const char* token;
    bool ok;
    float value;
  };
  // At least one digit must stand beside the point, and an exponent letter needs digits after it.
  // D and E mean the same exponent. The forms inf, nan and 0x1p3 are listed because the C
  // library's strtod accepts them, while parseReal must not.
  const Case cases[] = {
      {"5", true, 5.0f},
      {"5.", true, 5.0f},
      {".5", true, 0.5f},
      {"-1.5E-3", true, -1.5E-3f},
      {"1.5D-3", true, 1.5E-3f},
      {"1.5d-3", true, 1.5E-3f},
      {"1.5e-3", true, 1.5E-3f},
      {"+2.5E+2", true, 250.0f},
      {"-.25", true, -0.25f},
      {"1E5", true, 1.0E5f},
      {"5.E3", true, 5000.0f},
      {"0.1", true, 0.1f},
      {"12345678", true, 12345678.0f},
      {".", false, 0},
      {"", false, 0},
      {"E5", false, 0},
      {"5E", false, 0},
      {"5E+", false, 0},
      {"1.5.3", false, 0},
      {"abc", false, 0},
      {"5-3", false, 0},
      {"1.5E3.0", false, 0},
      {"inf", false, 0},
      {"nan", false, 0},
      {"0x1p3", false, 0},
      {"1.5Q3", false, 0},
      {"-", false, 0},
      // Beyond the single-precision range: no float stands for it.
      {"1E39", false, 0},
      {"-3.5E38", false, 0},
      {"3.4E38", true, 3.4E38f},
  };
  for (const Case& c : cases) {
    float v = -999.0f;
    EXPECT_EQ(freeform::parseReal(c.token, v), c.ok) << '"' << c.token << '"';
    if (c.ok) {
      // Exact equality requires the parsed text to round to the same float as the literal in the
      // table.
      EXPECT_EQ(v, c.value) << c.token;
    }
  }
}

TEST(FreeFormTest, FreeFormSplitsOnBlanksAndCommas) {
  using V = std::vector<std::string>;
  EXPECT_EQ(freeform::split("5 3"), (V{"5", "3"}));
  EXPECT_EQ(freeform::split("5,3"), (V{"5", "3"}));
  // Blanks around a comma belong to the same separator and produce no empty values.
  EXPECT_EQ(freeform::split("  5 ,  -1.5E-3  "), (V{"5", "-1.5E-3"}));
  EXPECT_EQ(freeform::split("5\t3"), (V{"5", "3"}));
  // A line without values gives an empty list, not a list holding one empty string.
  EXPECT_EQ(freeform::split(""), V{});
  EXPECT_EQ(freeform::split("    "), V{});
}

}  // namespace
