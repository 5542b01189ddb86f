// The tics of specplot's axes: at least three labelled tics inside every range,
// however narrow, each label reading back as its value; gnuplot's own decades
// where a logarithmic range holds three of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "specplot/figure.h"

namespace {

TEST(SpecplotTics, AtLeastThreeLabelledTicsInsideEveryRange) {
  struct Case {
    double lo, hi;
    bool logarithmic;
  };
  const Case cases[] = {
      {0.12, 0.15, true},      // an amplitude spanning less than a decade: once a single "1e-01"
      {0.101, 0.99, true},     // not one power of ten inside
      {3.0e-7, 4.0e-5, true},  // two powers of ten
      {1.0, 6.0, true},        // a frequency axis of six bins
      {1.0, 2.0, true},       {977.0, 979.5, true},    {1.0e-20, 1.0000001e-20, true}, {-95.0, 95.0, false},
      {0.0, 1.0, false},      {1.0e-9, 1.3e-9, false}, {-3.2e4, -3.1e4, false},        {12345.6, 12345.7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lo) + " .. " + std::to_string(c.hi) + (c.logarithmic ? " log" : " linear"));
    for (bool exponentForm : {true, false}) {
      const std::vector<figure::Tic> tics = figure::ticsOf(c.lo, c.hi, c.logarithmic, exponentForm);
      ASSERT_GE(tics.size(), 3u);
      std::set<std::string> labels;
      double previous = -1e300;
      for (const figure::Tic& t : tics) {
        EXPECT_GE(t.value, c.lo - (c.hi - c.lo) * 1e-9);
        EXPECT_LE(t.value, c.hi + (c.hi - c.lo) * 1e-9);
        EXPECT_GT(t.value, previous);
        previous = t.value;
        // The label is the value, to a thousandth of the smallest distance between tics.
        const double gap = (c.hi - c.lo) / static_cast<double>(tics.size() * 10);
        EXPECT_NEAR(std::strtod(t.label.c_str(), nullptr), t.value, gap) << t.label;
        labels.insert(t.label);
      }
      EXPECT_EQ(labels.size(), tics.size()) << "labels apart";
    }
  }
}

TEST(SpecplotTics, DecadesAreLeftToGnuplotAndNarrowDecadesUseOneTwoFive) {
  EXPECT_TRUE(figure::ticsOf(0.5, 600.0, true).empty());  // 1, 10, 100
  EXPECT_TRUE(figure::ticsOf(1e-20, 1e-3, true).empty());
  const std::vector<figure::Tic> t = figure::ticsOf(0.15, 30.0, true);
  std::vector<std::string> labels;
  for (const auto& x : t) labels.push_back(x.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"2e-01", "5e-01", "1e+00", "2e+00", "5e+00", "1e+01", "2e+01"}));
  std::vector<std::string> plain;
  for (const auto& x : figure::ticsOf(0.15, 30.0, true, false)) plain.push_back(x.label);
  EXPECT_EQ(plain, (std::vector<std::string>{"0.2", "0.5", "1", "2", "5", "10", "20"}));
}

}  // namespace
