// Tests of the field codes and the Line builder.
//
// Field texts worked out by hand from the field rules; single-precision
// extremes use their exact decimal expansions:
//   FLT_MAX          = 3.4028234663852886e+38
//   FLT_MIN          = 1.1754943508222875e-38
//   FLT_TRUE_MIN     = 1.4012984643248171e-45 (smallest denormal)

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "common/fields.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// Widening a float to double is exact, so the formatters see precisely the float's value.
const double kFltMax = FLT_MAX;
const double kFltMin = FLT_MIN;
const double kFltDenorm = std::numeric_limits<float>::denorm_min();

// w is the field width and m the least number of digits, filled up with leading zeros; m = 0 asks
// for none.
struct ICase {
  long long value;
  int w, m;
  const char* text;
};

TEST(FieldsTest, IntegerFields) {
  // The sign takes a column of the width but does not count towards m: -5 with w = 4 and m = 2
  // gives " -05". A number that does not fit turns the whole field into asterisks. The smallest
  // long long fills its 20 columns exactly, and its magnitude has no positive long long
  // counterpart, so simple negation would overflow.
  const ICase cases[] = {
      {7, 4, 4, "0007"},
      {5, 2, 2, "05"},
      {12345, 4, 4, "****"},
      {100, 2, 0, "**"},
      {123, 3, 0, "123"},
      {0, 3, 0, "  0"},
      {-5, 3, 0, " -5"},
      {-5, 4, 2, " -05"},
      {-123, 3, 0, "***"},
      {-42, 6, 4, " -0042"},
      {std::numeric_limits<long long>::min(), 20, 0, "-9223372036854775808"},
  };
  for (const ICase& c : cases)
    EXPECT_EQ(fields::formatI(c.value, c.w, c.m), c.text) << c.value << " I" << c.w << "." << c.m;
}

struct RealCase {
  double value;
  int w, d;
  const char* text;
};

TEST(FieldsTest, FixedFields) {
  // The zero before the point is left out when decimals follow. Negative zero loses its sign, but
  // -0.000001 keeps its minus although its printed digits are all zero. Width is judged after
  // rounding: 9.999996 with five decimals becomes 10.00000, which fits 8 columns but not 7.
  const RealCase cases[] = {
      {0.5, 11, 5, "     .50000"},
      {0.3, 5, 0, "   0."},  // no decimals: the "0" is the only digit
      {0.3, 1, 0, "*"},
      {0.0, 11, 5, "     .00000"},
      {-0.0, 11, 5, "     .00000"},
      {-0.000001, 11, 5, "    -.00000"},
      {123.456, 8, 2, "  123.46"},
      {-123.456, 7, 2, "-123.46"},
      {-123.456, 6, 2, "******"},
      {0.96, 4, 1, " 1.0"},  // rounds up into the integer part
      {-0.96, 4, 1, "-1.0"},
      {9.999996, 8, 5, "10.00000"},
      {9.999996, 7, 5, "*******"},
      {7.0, 3, 0, " 7."},
      {1.0e10, 8, 2, "********"},
      {kNaN, 8, 2, "********"},
      {kInf, 5, 1, "*****"},
      {-kInf, 5, 1, "*****"},
  };
  for (const RealCase& c : cases)
    EXPECT_EQ(fields::formatF(c.value, c.w, c.d), c.text) << c.value << " F" << c.w << "." << c.d;
}

// scale is the number of digits before the decimal point, 0 or 1 in these tables.
struct ExpCase {
  double value;
  int w, d, scale;
  const char* text;
};

TEST(FieldsTest, ExponentFields) {
  // With scale 1 the point moves one place right, the exponent drops by one and one more
  // significant digit appears: FLT_MIN gives .11755E-37 or 1.17549E-38. A three-digit exponent
  // displaces the letter E, so the field does not grow. For 123.45 at scale 0 the text .12345E+03
  // needs 10 columns, hence asterisks at 9, and a minus sign needs an eleventh.
  const ExpCase cases[] = {
      {123.45, 11, 5, 0, " .12345E+03"},      {-123.45, 11, 5, 0, "-.12345E+03"},
      {123.45, 15, 5, 1, "    1.23450E+02"},  {-123.45, 12, 5, 1, "-1.23450E+02"},
      {0.0, 11, 5, 0, " .00000E+00"},         {-0.0, 11, 5, 0, " .00000E+00"},
      {0.0, 11, 5, 1, "0.00000E+00"},         {0.999996, 11, 5, 0, " .10000E+01"},  // rounds across a power of ten
      {9.999996, 12, 5, 1, " 1.00000E+01"},   {0.05, 11, 5, 0, " .50000E-01"},
      {kFltMax, 11, 5, 0, " .34028E+39"},     {kFltMax, 12, 5, 1, " 3.40282E+38"},
      {-kFltMax, 11, 5, 0, "-.34028E+39"},    {kFltMin, 11, 5, 0, " .11755E-37"},
      {kFltMin, 12, 5, 1, " 1.17549E-38"},    {kFltDenorm, 11, 5, 0, " .14013E-44"},
      {kFltDenorm, 12, 5, 1, " 1.40130E-45"}, {1.0e99, 11, 5, 0, " .10000+100"},  // exponent 100 needs three digits
      {1.0e99, 12, 5, 1, " 1.00000E+99"},     {1.0e-120, 11, 5, 0, " .10000-119"},
      {1.0e-120, 12, 5, 1, " 1.00000-120"},   {1.0e120, 11, 5, 0, " .10000+121"},
      {123.45, 9, 5, 0, "*********"},         {-123.45, 10, 5, 0, "**********"},
      {123.45, 10, 5, 1, "**********"},       {kNaN, 11, 5, 0, "***********"},
      {-kInf, 12, 5, 1, "************"},
  };
  for (const ExpCase& c : cases)
    EXPECT_EQ(fields::formatE(c.value, c.w, c.d, c.scale), c.text)
        << c.value << (c.scale ? " 1PE" : " E") << c.w << "." << c.d;
}

TEST(FieldsTest, GeneralFields) {
  // The value is first rounded to d significant digits. From 0.1 up to but not including 10^d it
  // prints in fixed form, with four blanks where the exponent would stand; zero does too. For
  // 123.45 with w = 11 and d = 5, three digits precede the point, leaving two decimals in 7
  // columns plus the 4 blanks. Those blanks count in the width, so 0.5 overflows at w = 6 although
  // .50000 alone would fit.
  const ExpCase cases[] = {
      {0.5, 11, 5, 0, " .50000    "},
      {123.45, 11, 5, 0, " 123.45    "},
      {99999.0, 11, 5, 0, " 99999.    "},
      {0.05, 11, 5, 0, " .50000E-01"},
      {100000.0, 11, 5, 0, " .10000E+06"},
      {99999.7, 11, 5, 0, " .10000E+06"},  // rounds up to 10^5 first
      {99999.4, 11, 5, 0, " 99999.    "},
      {12345.0, 11, 5, 0, " 12345.    "},
      {1.0, 11, 5, 0, " 1.0000    "},
      {0.999994, 11, 5, 0, " .99999    "},
      {0.999996, 11, 5, 0, " 1.0000    "},  // rounds up to 1, one decimal fewer
      {0.0999994, 11, 5, 0, " .99999E-01"},
      {0.0999996, 11, 5, 0, " .10000    "},  // rounds up to 0.1: fixed form
      {0.0, 11, 5, 0, " .00000    "},
      {0.0, 15, 5, 0, "     .00000    "},
      {-0.0, 11, 5, 0, " .00000    "},
      {-0.5, 11, 5, 0, "-.50000    "},
      {-123.45, 11, 5, 0, "-123.45    "},
      {-99999.0, 11, 5, 0, "-99999.    "},
      {-100000.0, 11, 5, 0, "-.10000E+06"},
      // The scale factor acts on the exponent form only.
      {123.45, 11, 5, 1, " 123.45    "},
      {0.0, 11, 5, 1, " .00000    "},
      {100000.0, 12, 5, 1, " 1.00000E+05"},
      {0.05, 11, 5, 1, "5.00000E-02"},
      {-0.05, 12, 5, 1, "-5.00000E-02"},
      {kFltMax, 11, 5, 0, " .34028E+39"},
      {kFltMax, 12, 5, 1, " 3.40282E+38"},
      {kFltMin, 11, 5, 0, " .11755E-37"},
      {kFltMin, 12, 5, 1, " 1.17549E-38"},
      {kFltDenorm, 11, 5, 0, " .14013E-44"},
      {kFltDenorm, 12, 5, 1, " 1.40130E-45"},
      {1.0e-120, 11, 5, 0, " .10000-119"},
      // Overflow: the whole field becomes asterisks.
      {0.5, 6, 5, 0, "******"},
      {-0.5, 10, 5, 0, "**********"},
      {-100000.0, 10, 5, 0, "**********"},
      {0.05, 10, 5, 1, "**********"},
      {kNaN, 11, 5, 0, "***********"},
      {kInf, 11, 5, 1, "***********"},
  };
  for (const ExpCase& c : cases)
    EXPECT_EQ(fields::formatG(c.value, c.w, c.d, c.scale), c.text)
        << c.value << (c.scale ? " 1PG" : " G") << c.w << "." << c.d;
}

TEST(FieldsTest, LineBuildsRecords) {
  fields::Line progress;
  // The calls append in order: a literal text, 15 blanks, another text and a 4-digit integer
  // field.
  progress.t("+").x(15).t("Record ").i(7, 4, 4);
  EXPECT_EQ(progress.records(), std::vector<std::string>{"+               Record 0007"});

  // 1P holds for every later general field of the Line that takes the
  // exponent form, across "/" too; fields before it are unscaled.
  fields::Line l;
  // Each slash ends a record, so two in a row leave an empty one between them. The last field
  // shows that the scale does not touch the fixed form: 0.5 stays "  .5".
  l.g(0.05, 11, 5).p1().g(0.05, 12, 5).slash().slash().g(0.05, 12, 5).f(0.5, 4, 1);
  EXPECT_EQ(l.records(), (std::vector<std::string>{" .50000E-01 5.00000E-02", "", " 5.00000E-02  .5"}));

  fields::Line prompt;
  // dollar adds no character and no record, and the trailing blank of the prompt is kept.
  prompt.t(" Number of records ? ").dollar();
  EXPECT_EQ(prompt.records(), std::vector<std::string>{" Number of records ? "});

  // Even a Line with nothing appended yields one record, the empty one.
  EXPECT_EQ(fields::Line().records(), std::vector<std::string>{""});
}

}  // namespace
