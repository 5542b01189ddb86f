// End-to-end runs of `spectrum` that convert samples into another quantity
// and filter them ahead of the mean removal: a binary coefficient file with
// one set per data file in consecutive and arbitrary selections, the second
// channel in conversion mode O, and the unfiltered record mean taken off a
// filtered record. The data files are written by the tests; the expected
// values are computed here in double precision from the samples written: the
// polynomials term by term, the filter from its Butterworth bilinear design.
#include "run_program.h"
#include "test_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

constexpr double kPi = 3.14159265358979323846;
// 15625 microseconds is 1/64 second exactly.
constexpr int32_t kMicros = 15625;
constexpr double kDt = 1.0 / 64.0;
// Volts per count at gain codes 0, 1 and 2.
constexpr double kVolts0 = 0.0048828125, kVolts1 = kVolts0 / 2, kVolts2 = kVolts0 / 4;

using CoefSet = std::array<float, 5>;
using Records = std::vector<std::vector<int>>;

// ---------------------------------------------------------------- files

/// A one-channel data file of 16-bit counts, one record per entry.
std::string countFile(const Records& records, int gain) {
  std::string s =
      dataHeader(1, static_cast<int32_t>(2 * records[0].size()), static_cast<int>(records.size()), kMicros, gain);
  for (const auto& record : records)
    for (int v : record) s += le16(v);
  return s;
}

/// A two-channel data file of 16-bit counts, records x[r] and y[r] interleaved in pairs.
std::string countFile2(const Records& x, const Records& y, int gain0, int gain1) {
  std::string s =
      dataHeader(2, static_cast<int32_t>(4 * x[0].size()), static_cast<int>(x.size()), kMicros, gain0, gain1);
  for (size_t r = 0; r < x.size(); ++r)
    for (size_t i = 0; i < x[r].size(); ++i) s += le16(x[r][i]) + le16(y[r][i]);
  return s;
}

/// A one-channel data file of real samples, one record per entry.
std::string realFile(const std::vector<std::vector<float>>& records) {
  std::string s = dataHeader(1, static_cast<int32_t>(4 * records[0].size()), static_cast<int>(records.size()), kMicros);
  for (const auto& record : records)
    for (float v : record) s += f32(v);
  return s;
}

/// A binary coefficient file: NUMSETS, NSTART, then the sets in order.
std::string coefFile(int nstart, const std::vector<CoefSet>& sets) {
  std::string s = le16(static_cast<int>(sets.size())) + le16(nstart);
  for (const CoefSet& set : sets)
    for (float c : set) s += f32(c);
  return s;
}

/// The set of data file number f: offset and gain grow with f, the higher
/// terms vary with it, so that neighbouring file numbers never share a set.
CoefSet setOf(int f) {
  return {0.25f * f - 1.0f, 1.0f + 0.125f * f, 0.25f * (f % 3), 0.125f * (f % 2), f % 4 == 3 ? 0.0625f : 0.0f};
}

/// Sets for the file numbers first … last.
std::vector<CoefSet> setsFor(int first, int last) {
  std::vector<CoefSet> sets;
  for (int f = first; f <= last; ++f) sets.push_back(setOf(f));
  return sets;
}

/// Two records of 16 positive counts (about 0.5 to 2.2 V at gain code 1), different for every file number.
Records countsOf(int f) {
  Records records(2, std::vector<int>(16));
  for (int r = 0; r < 2; ++r)
    for (int i = 0; i < 16; ++i) records[r][i] = 200 + 20 * (f % 10) + 25 * i + 150 * r;
  return records;
}

/// The stem of data file number f with letter A: A007 for 7.
std::string stemOf(int f) {
  char stem[8];
  std::snprintf(stem, sizeof stem, "A%03d", f);
  return stem;
}

/// c1 + c2·v + c3·v² + c4·v³ + c5·v⁴, term by term in double.
double polynomial(const CoefSet& c, double v) {
  return c[0] + c[1] * v + c[2] * v * v + c[3] * v * v * v + c[4] * v * v * v * v;
}

/// The mean over all records of the converted samples.
double convertedMean(const Records& records, double voltsPerCount, const CoefSet* set) {
  double sum = 0.0;
  size_t n = 0;
  for (const auto& record : records)
    for (int count : record) {
      const double v = count * voltsPerCount;
      sum += set ? polynomial(*set, v) : v;
      ++n;
    }
  return sum / n;
}

/// The population standard deviation over all records of the converted samples.
double convertedRms(const Records& records, double voltsPerCount, const CoefSet* set) {
  const double mean = convertedMean(records, voltsPerCount, set);
  double sum = 0.0;
  size_t n = 0;
  for (const auto& record : records)
    for (int count : record) {
      const double v = count * voltsPerCount;
      const double d = (set ? polynomial(*set, v) : v) - mean;
      sum += d * d;
      ++n;
    }
  return std::sqrt(sum / n);
}

/// The listed RMS of records of values: the one-sided density summed over
/// bins 1 … N/2 times the bin spacing. By Parseval that is, per record, the
/// variance plus (X(N/2)/N)², the highest bin counting twice; averaged over
/// the records.
double listedRms(const std::vector<std::vector<double>>& records) {
  double total = 0.0;
  for (const auto& v : records) {
    const double n = static_cast<double>(v.size());
    double mean = 0.0, alternating = 0.0;
    for (size_t i = 0; i < v.size(); ++i) {
      mean += v[i];
      alternating += (i % 2 ? -v[i] : v[i]);
    }
    mean /= n;
    double var = 0.0;
    for (double x : v) var += (x - mean) * (x - mean);
    total += var / n + (alternating / n) * (alternating / n);
  }
  return std::sqrt(total / records.size());
}

/// Records of counts turned into converted values.
std::vector<std::vector<double>> converted(const Records& records, double voltsPerCount, const CoefSet* set) {
  std::vector<std::vector<double>> out;
  for (const auto& record : records) {
    out.emplace_back();
    for (int count : record) {
      const double v = count * voltsPerCount;
      out.back().push_back(set ? polynomial(*set, v) : v);
    }
  }
  return out;
}

// ---------------------------------------------------------------- console

std::string unsuccessful(int n) { return "\r\n" + blanks(n) + "Program terminated unsuccessfully." + "\r\n"; }
std::string sourceQuestion() { return at(1, "Read from (A)scii or (B)inary data file : "); }
/// The lines that refuse a binary coefficient file of channel 1 for another file range.
std::string mismatch() {
  return E() + at(1, "Starting or ending data file #'s stored in coefficient") +
         at(1, "data file for channel 1 do not match values entered") +
         at(1, "into program.  This must be corrected before proceeding.") + E() + unsuccessful(19);
}

/// The G11.5 field that follows `label` in `text` from `from` on; NaN when the label is missing.
double fieldAfter(const std::string& text, const std::string& label, size_t from = 0) {
  const size_t p = text.find(label, from);
  if (p == std::string::npos) return std::nan("");
  return std::strtod(text.substr(p + label.size(), 11).c_str(), nullptr);
}

/// The tolerance of a G11.5 field (five significant digits) holding about `v`.
double g11(double v) { return 6e-5 * std::fabs(v) + 1e-9; }

struct Session {
  TempDir dir;
  RunResult result;

  void go(const std::vector<std::string>& args, const std::string& answers) {
    result = runProgram("spectrum", args, answers, dir.path());
  }
  const std::string& out() const { return result.out; }
  std::vector<std::string> listing(const std::string& name) const { return listingLines(readFile(dir.file(name))); }
  /// The console of data file `stem` alone: from its "Processing" line to its "Writing" line.
  std::string consoleOf(const std::string& stem) const {
    const size_t from = out().find("Processing " + stem + ".DAT now.");
    if (from == std::string::npos) return "";
    const size_t to = out().find("Writing " + stem, from);
    return out().substr(from, to == std::string::npos ? std::string::npos : to - from);
  }
};

/// One-channel answers after the file selection: conversion O, the factor
/// from the gain code, neither mean nor trend, the binary coefficient file,
/// no filter, a power spectrum without tapering.
const std::string kBinaryAnswers = "O\nN\nN\nB\nN\n1\nP\nN\n";

/// Checks that data file f of a run was converted with set(f): its listing
/// mean (line 1) and its File Totals mean equal the polynomial's mean over its
/// samples, and the File Totals RMS the polynomial's standard deviation.
void expectConvertedWith(const Session& run, int f, const CoefSet& set) {
  const std::string stem = stemOf(f);
  SCOPED_TRACE(stem);
  const double expected = convertedMean(countsOf(f), kVolts1, &set);
  const auto lines = run.listing(stem + "P.PRN");
  ASSERT_GE(lines.size(), 1u);
  const auto head = numbers(lines[0]);
  ASSERT_EQ(head.size(), 2u) << lines[0];
  EXPECT_NEAR(head[0], expected, 1e-5 + 1e-5 * std::fabs(expected));  // F11.5
  const std::string console = run.consoleOf(stem);
  EXPECT_NEAR(fieldAfter(console, "File Totals :  Ave = "), expected, g11(expected)) << console;
  const double rms = convertedRms(countsOf(f), kVolts1, &set);
  EXPECT_NEAR(fieldAfter(console, "Rms = ", console.find("File Totals")), rms, g11(rms));
}

// ------------------------------------------------------ binary coefficient file

TEST(SpectrumConversion, ConsecutiveFilesTakeTheirOwnSetOfABinaryFile) {
  // Files 5 to 7: NSTART 5 and NUMSETS 3 fit; set i belongs to file 4 + i.
  Session run;
  for (int f = 5; f <= 7; ++f) writeFile(run.dir.file(stemOf(f) + ".DAT"), countFile(countsOf(f), 1));
  writeFile(run.dir.file("ACON.DAT"), coefFile(5, setsFor(5, 7)));
  ASSERT_EQ(readFile(run.dir.file("ACON.DAT")).size(), 64u);
  run.go({}, "C\n5 7\nA\n" + kBinaryAnswers);
  ASSERT_EQ(run.result.status, 0) << run.out();
  for (int f = 5; f <= 7; ++f) expectConvertedWith(run, f, setOf(f));
  EXPECT_EQ(listDir(run.dir.path()), (std::vector<std::string>{"A005.DAT", "A005P.PRN", "A006.DAT", "A006P.PRN",
                                                               "A007.DAT", "A007P.PRN", "ACON.DAT"}));
}

TEST(SpectrumConversion, ArbitraryFilesTakeTheirSetsFromTheLowestNumberOn) {
  struct Case {
    const char* name;
    std::string selection;  ///< answers of the file selection
    std::vector<int> files;
    int nstart, nhigh;  ///< the sets of the binary file written
    bool fits;
  };
  const Case cases[] = {
      // Entered out of order: NLOW 3, NHIGH 7; the sets of 4 and 6 are loaded and never used.
      {"7, 3, 5 with sets for 3 … 7", "A\n3\n7\n3\n5\nA\n", {7, 3, 5}, 3, 7, true},
      {"7, 3, 5 with sets for 4 … 7: not from NLOW", "A\n3\n7\n3\n5\nA\n", {7, 3, 5}, 4, 7, false},
      {"7, 3, 5 with sets for 3 … 6: not up to NHIGH", "A\n3\n7\n3\n5\nA\n", {7, 3, 5}, 3, 6, false},
      {"7, 3, 5 with one set per file, 3 … 5", "A\n3\n7\n3\n5\nA\n", {7, 3, 5}, 3, 5, false},
      // NLOW starts from 100, so entries above it leave it at 100.
      {"150, 160 with sets for 100 … 160", "A\n2\n150\n160\nA\n", {150, 160}, 100, 160, true},
      {"150, 160 with sets for 150 … 160", "A\n2\n150\n160\nA\n", {150, 160}, 150, 160, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session run;
    std::vector<std::string> left = {"ACON.DAT"};
    for (int f : c.files) {
      writeFile(run.dir.file(stemOf(f) + ".DAT"), countFile(countsOf(f), 1));
      left.push_back(stemOf(f) + ".DAT");
      if (c.fits) left.push_back(stemOf(f) + "P.PRN");
    }
    writeFile(run.dir.file("ACON.DAT"), coefFile(c.nstart, setsFor(c.nstart, c.nhigh)));
    run.go({}, c.selection + kBinaryAnswers);
    if (c.fits) {
      ASSERT_EQ(run.result.status, 0) << run.out();
      for (int f : c.files) expectConvertedWith(run, f, setOf(f));
      // The files in the order entered.
      for (size_t k = 1; k < c.files.size(); ++k)
        EXPECT_LT(run.out().find("Processing " + stemOf(c.files[k - 1])),
                  run.out().find("Processing " + stemOf(c.files[k])));
    } else {
      EXPECT_EQ(run.result.status, 1);
      const std::string tail = sourceQuestion() + E() + mismatch();
      ASSERT_GE(run.out().size(), tail.size());
      EXPECT_EQ(run.out().substr(run.out().size() - tail.size()), tail) << run.out();
      EXPECT_FALSE(contains(run.out(), "Processing "));
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(listDir(run.dir.path()), left);
  }
}

// ------------------------------------------------------ channel 2 in mode O

TEST(SpectrumConversion, SecondChannelInOtherQuantity) {
  // Channel 1 in volts at gain code 0, channel 2 at gain code 2 through the
  // set 1.5, −2, 0.5, 0.25, −0.125. The channel-1 coefficient files hold the
  // set 100, 0, 0, 0, 0 and must not be read.
  const CoefSet set2 = {1.5f, -2.0f, 0.5f, 0.25f, -0.125f};
  const int N = 32;
  Records x(2, std::vector<int>(N)), y(2, std::vector<int>(N));
  for (int r = 0; r < 2; ++r)
    for (int i = 0; i < N; ++i) {
      x[r][i] = static_cast<int>(std::lround(40 + 200 * r + 700 * std::sin(2 * kPi * 3 * i / N)));
      y[r][i] = static_cast<int>(std::lround(600 - 100 * r + 900 * std::cos(2 * kPi * 5 * i / N + r) + 13 * (i % 4)));
    }
  const double mean1 = convertedMean(x, kVolts0, nullptr), rms1 = convertedRms(x, kVolts0, nullptr);
  const double mean2 = convertedMean(y, kVolts2, &set2), rms2 = convertedRms(y, kVolts2, &set2);
  // The last record on its own, as its progress line shows it.
  const Records y2 = {y[1]};
  const double last2 = convertedMean(y2, kVolts2, &set2), lastRms2 = convertedRms(y2, kVolts2, &set2);

  struct Case {
    const char* name;
    char source;
    const char* file;
    std::string bytes;
  };
  const Case cases[] = {
      {"ASCII ACON2.PRN", 'A', "ACON2.PRN", "1.5 -2\n0.5, 0.25\n-0.125\n"},
      {"binary ACON2.DAT", 'B', "ACON2.DAT", coefFile(1, {set2})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session run;
    writeFile(run.dir.file("A001.DAT"), countFile2(x, y, 0, 2));
    writeFile(run.dir.file("ACON.PRN"), "100 0 0 0 0\n");
    writeFile(run.dir.file("ACON.DAT"), coefFile(1, {CoefSet{100, 0, 0, 0, 0}}));
    writeFile(run.dir.file(c.file), c.bytes);
    run.go({"A001"}, std::string("V\nN\nN\nN\n2\nO\nN\nN\n") + c.source + "\nN\nP\nN\n");
    ASSERT_EQ(run.result.status, 0) << run.out();

    // The file line and the last record's line of the record pass.
    const std::string& out = run.out();
    const size_t file = out.find("File :    ");
    ASSERT_NE(file, std::string::npos) << out;
    EXPECT_NEAR(fieldAfter(out, "Ave= ", file), mean1, g11(mean1));
    EXPECT_NEAR(fieldAfter(out, "Rms= ", file), rms1, g11(rms1));
    EXPECT_NEAR(fieldAfter(out, "Ave2= ", file), mean2, g11(mean2));
    EXPECT_NEAR(fieldAfter(out, "Rms2= ", file), rms2, g11(rms2));
    const size_t rec2 = out.find("Rec 0002");
    ASSERT_NE(rec2, std::string::npos) << out;
    EXPECT_NEAR(fieldAfter(out, "Ave2= ", rec2), last2, g11(last2));
    EXPECT_NEAR(fieldAfter(out, "Rms2= ", rec2), lastRms2, g11(lastRms2));

    // Listing line 1: mean and RMS of channel 1, then of channel 2.
    const auto lines = run.listing("A001P.PRN");
    ASSERT_EQ(lines.size(), static_cast<size_t>(N / 2 + 2));
    const auto head = numbers(lines[0]);
    ASSERT_EQ(head.size(), 4u) << lines[0];
    EXPECT_NEAR(head[0], mean1, 1e-5 + 1e-5 * std::fabs(mean1));
    EXPECT_NEAR(head[1], listedRms(converted(x, kVolts0, nullptr)), 2e-5);
    EXPECT_NEAR(head[2], mean2, 1e-5 + 1e-5 * std::fabs(mean2));
    EXPECT_NEAR(head[3], listedRms(converted(y, kVolts2, &set2)), 2e-5);
  }
}

// ------------------------------------------------------ filter, then mean removal

/// The Butterworth sections of order 2·ns by the bilinear transform with
/// prewarping, run over a record from rest, in double.
std::vector<double> butterworth(char letter, double fc, double dt, int ns, std::vector<double> x) {
  const double pi = std::asin(1.0) * 2.0;
  const double w = std::tan(pi * fc * dt);
  for (int k = 1; k <= ns; ++k) {
    const double c = std::cos(pi * (2 * (ns + k) - 1) / (4 * ns));
    const double g = 1 - 2 * c * w + w * w;
    const double a = (letter == 'L' ? w * w : 1.0) / g;
    const double b = 2 * (w * w - 1) / g;
    const double cc = (1 + 2 * c * w + w * w) / g;
    const double mid = letter == 'L' ? 2.0 : -2.0;
    double u1 = 0, u2 = 0, y1 = 0, y2 = 0;
    for (double& v : x) {
      const double y = a * (v + mid * u1 + u2) - b * y1 - cc * y2;
      u2 = u1;
      u1 = v;
      y2 = y1;
      y1 = y;
      v = y;
    }
  }
  return x;
}

double meanOf(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x;
  return s / v.size();
}

TEST(SpectrumConversion, FilteredRecordLosesTheMeanOfTheUnfilteredRecord) {
  // The reference design reproduces the unit step of a one-section lowpass
  // with Ω = 1 (fc = 250 Hz at Δt = 1 ms).
  const std::vector<double> step = butterworth('L', 250.0, 0.001, 1, std::vector<double>(6, 1.0));
  const double known[] = {0.29289, 0.87868, 1.12132, 1.02082, 0.97919, 0.99643};
  for (int t = 0; t < 6; ++t) EXPECT_NEAR(step[t], known[t], 1e-5);

  // Two records: a constant (3, then −1.5) plus a unit sine at 24 Hz, well
  // away from the 4 Hz cutoff. Starting from rest the filter turns the
  // constant into a step with its transient; then the record's own
  // unfiltered mean, the constant, is taken off. The listed mean is
  // therefore the mean of (filtered − unfiltered mean), far from the zero
  // that taking off the filtered mean would give and from the mean of the
  // filtered record with its mean taken off first.
  const int N = 64;
  const double offsets[] = {3.0, -1.5};
  std::vector<std::vector<float>> records;
  for (double c : offsets) {
    records.emplace_back();
    for (int i = 0; i < N; ++i) records.back().push_back(static_cast<float>(c + std::sin(2 * kPi * 24 * i / N)));
  }
  struct Case {
    char letter;
    const char* answers;
  };
  const Case cases[] = {{'L', "R\nM\nL\n4\n2\n1\nP\nN\n"}, {'H', "R\nM\nH\n4\n2\n1\nP\nN\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("filter ") + c.letter);
    std::vector<std::vector<double>> prepared;
    double listedMean = 0.0, meanFirst = 0.0;
    for (const auto& record : records) {
      const std::vector<double> x(record.begin(), record.end());
      const double unfilteredMean = meanOf(x);
      std::vector<double> y = butterworth(c.letter, 4.0, kDt, 2, x);
      for (double& v : y) v -= unfilteredMean;
      listedMean += meanOf(y) / records.size();
      prepared.push_back(y);
      std::vector<double> centred = x;
      for (double& v : centred) v -= unfilteredMean;
      meanFirst += meanOf(butterworth(c.letter, 4.0, kDt, 2, centred)) / records.size();
    }
    // The case tells the orders apart.
    ASSERT_GT(std::fabs(listedMean), 0.05);
    ASSERT_GT(std::fabs(listedMean - meanFirst), 0.05);

    Session run;
    writeFile(run.dir.file("A001.DAT"), realFile(records));
    run.go({"A001"}, c.answers);
    ASSERT_EQ(run.result.status, 0) << run.out();
    const auto lines = run.listing("A001P.PRN");
    ASSERT_EQ(lines.size(), static_cast<size_t>(N / 2 + 2));
    const auto head = numbers(lines[0]);
    ASSERT_EQ(head.size(), 2u) << lines[0];
    EXPECT_NEAR(head[0], listedMean, 2e-5);
    const double rms = listedRms(prepared);
    EXPECT_NEAR(head[1], rms, 1e-4 * rms + 2e-5);

    // The console shows the means of the unfiltered records and of the file.
    const std::string& out = run.out();
    EXPECT_NEAR(fieldAfter(out, "Record 0001    Ave = "), 3.0, g11(3.0)) << out;
    EXPECT_NEAR(fieldAfter(out, "Record 0002    Ave = "), -1.5, g11(1.5));
    EXPECT_NEAR(fieldAfter(out, "Rms = ", out.find("Record 0002")), std::sqrt(0.5), g11(0.7));
    EXPECT_NEAR(fieldAfter(out, "File Totals :  Ave = "), 0.75, g11(0.75));
    EXPECT_TRUE(contains(out, at(25, "Mean value removed.")));
  }
}

TEST(SpectrumConversion, EveryRecordLosesItsOwnMean) {
  // Records of the constants 3 and −1.5, means removed, then a Hanning taper:
  // each record minus its own mean is zero, so every density is floored. The
  // file mean 0.75 would leave ±2.25, which the window spreads into bin 1.
  Session run;
  writeFile(run.dir.file("A001.DAT"), realFile({std::vector<float>(16, 3.0f), std::vector<float>(16, -1.5f)}));
  run.go({"A001"}, "R\nM\nN\n1\nP\nY\nH\nN\n");
  ASSERT_EQ(run.result.status, 0) << run.out();
  const auto lines = run.listing("A001P.PRN");
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], std::string("     .00000") + "  " + "     .00000");
  for (size_t k = 2; k < 10; ++k) EXPECT_EQ(lines[k].substr(11 + 2 + 15), "       .10000E-19      -20.000    ");
}

}  // namespace
