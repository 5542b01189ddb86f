// spectrum end to end on two channels.
//
// Auto spectra of both
// channels, the cross spectrum with Rxy(0), coherence with the error listing,
// the phase of a delayed channel, overlap and the random errors. The data
// files are written by the tests; expected numbers come from closed forms.
#include "run_program.h"
#include "test_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

constexpr double kPi = 3.14159265358979323846;
// 15625 microseconds is 1/64 second: with 64 points the bins lie at whole hertz.
constexpr int32_t kMicros = 15625;
constexpr double kDt = 1.0 / 64.0;

/// c + A·sin(2πkn/N + phase) over R records of N values.
std::vector<float> sine(int N, int R, double c, double A, int k, double phase = 0.0) {
  std::vector<float> v;
  for (int r = 0; r < R; ++r)
    for (int n = 0; n < N; ++n) v.push_back(static_cast<float>(c + A * std::sin(2.0 * kPi * k * n / N + phase)));
  return v;
}

std::vector<float> noise(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (float& x : v) x = u(gen);
  return v;
}

/// Channel 1 delayed circularly by d samples within every record.
std::vector<float> delayed(const std::vector<float>& x, int N, int d) {
  std::vector<float> y(x.size());
  for (size_t r = 0; r < x.size() / N; ++r)
    for (int n = 0; n < N; ++n) y[r * N + n] = x[r * N + (n - d + N) % N];
  return y;
}

/// The number in the 15 columns after the Rxy(0) label of the console.
double consoleRxy(const std::string& out) {
  const std::string label = at(21, "Rxy(0) = E [x(t) y(t)] = ");
  const size_t p = out.find(label);
  if (p == std::string::npos) return std::nan("");
  return std::strtod(out.substr(p + label.size(), 15).c_str(), nullptr);
}

struct Session {
  TempDir dir;
  testsupport::RunResult result;

  void go(const std::string& answers) { result = runProgram("spectrum", {"A001"}, answers, dir.path()); }
  std::vector<std::string> listing(const std::string& name) const { return listingLines(readFile(dir.file(name))); }
  const std::string& out() const { return result.out; }
};

// Answers for real samples: channel 1 trend and filter N, two channels,
// channel 2 trend and filter N, then the spectrum questions.
std::string realAnswers(const std::string& spectrumAndTaper) { return "R\nN\nN\n2\nN\nN\n" + spectrumAndTaper; }

// ---------------------------------------------------------------------------

// One-sided density (2Δt/N)·|X(k)|² of one record, in double.
double density(const std::vector<double>& v, int k) {
  const int N = static_cast<int>(v.size());
  double re = 0.0, im = 0.0;
  for (int n = 0; n < N; ++n) {
    re += v[n] * std::cos(2 * kPi * n * k / N);
    im -= v[n] * std::sin(2 * kPi * n * k / N);
  }
  return 2 * kDt / N * (re * re + im * im);
}

// The record of counts in volts with its mean removed.
std::vector<double> volts(const std::vector<int>& counts, double factor) {
  double mean = 0.0;
  for (int c : counts) mean += c * factor;
  mean /= counts.size();
  std::vector<double> v;
  for (int c : counts) v.push_back(c * factor - mean);
  return v;
}

TEST(SpectrumTwoChannel, PowerOfBothChannelsAndTheRandomError) {
  // Counts of sines at bins 5 and 9 with gain codes 0 and 1, means removed;
  // every record alike.
  const int N = 64, R = 4;
  std::vector<int> x1, y1;
  for (int n = 0; n < N; ++n) {
    x1.push_back(static_cast<int>(std::lround(100 + 1000 * std::sin(2 * kPi * 5 * n / N))));
    y1.push_back(static_cast<int>(std::lround(-50 + 400 * std::cos(2 * kPi * 9 * n / N))));
  }
  std::vector<int> x, y;
  for (int r = 0; r < R; ++r) {
    x.insert(x.end(), x1.begin(), x1.end());
    y.insert(y.end(), y1.begin(), y1.end());
  }
  const std::vector<double> v1 = volts(x1, 0.0048828125), v2 = volts(y1, 0.0048828125 / 2);
  double ms1 = 0.0, ms2 = 0.0;  // mean squares: the RMS² the densities sum to
  for (int k = 1; k <= 32; ++k) {
    ms1 += density(v1, k) * 1.0;  // Δf = 1 Hz
    ms2 += density(v2, k) * 1.0;
  }
  struct Case {
    const char* name;
    std::string taper;
    const char* error;
  };
  const Case cases[] = {{"no taper", "N\n", ".50000"},
                        {"Hanning without overlap", "Y\nH\nN\n", ".70711"},
                        {"Hanning with overlap", "Y\nH\nY\n", ".50000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session run;
    writeFile(run.dir.file("A001.DAT"), pairedCountFile(x, y, N, kMicros, 0, 1));
    run.go("V\nN\nM\nN\n2\nV\nN\nM\nN\nP\n" + c.taper);
    ASSERT_EQ(run.result.status, 0) << run.out();
    EXPECT_TRUE(contains(run.out(), E() + at(25, "norm. random error = ") + c.error)) << run.out();
    const auto lines = run.listing("A001P.PRN");
    ASSERT_EQ(lines.size(), 34u);
    const auto head = numbers(lines[0]);
    ASSERT_EQ(head.size(), 4u);
    // The window restores the power: the RMS values hold with and without it.
    EXPECT_NEAR(head[1], std::sqrt(ms1), 2e-2 * std::sqrt(ms1));
    EXPECT_NEAR(head[3], std::sqrt(ms2), 2e-2 * std::sqrt(ms2));
    if (c.taper != "N\n") continue;
    EXPECT_NEAR(head[0], 0.0, 1e-5);
    EXPECT_NEAR(head[2], 0.0, 1e-5);
    EXPECT_NEAR(head[1], std::sqrt(ms1), 1e-5);
    EXPECT_NEAR(head[3], std::sqrt(ms2), 1e-5);
    for (int k = 1; k <= 32; ++k) {
      SCOPED_TRACE("bin " + std::to_string(k));
      const auto v = numbers(lines[k + 1]);
      ASSERT_EQ(v.size(), 6u);
      EXPECT_NEAR(v[0], k, 1e-9);
      EXPECT_NEAR(v[2], density(v1, k), 1e-5 * density(v1, 5) + 1e-5 * density(v1, k));
      EXPECT_NEAR(v[4], density(v2, k), 1e-5 * density(v2, 9) + 1e-5 * density(v2, k));
    }
    // The console repeats the means and RMS values of both channels.
    const std::string headLine = at(29, "mean" + blanks(10) + "rms");
    const size_t p = run.out().find(headLine);
    ASSERT_NE(p, std::string::npos);
    const auto lines2 = listingLines(run.out().substr(p + headLine.size() + 2));
    const auto m1 = numbers(lines2.at(0));
    const auto m2 = numbers(lines2.at(1));
    ASSERT_EQ(m1.size(), 2u);
    ASSERT_EQ(m2.size(), 2u);
    EXPECT_NEAR(m1[1], std::sqrt(ms1), 1e-5 * std::sqrt(ms1));
    EXPECT_NEAR(m2[1], std::sqrt(ms2), 1e-5 * std::sqrt(ms2));
    EXPECT_EQ(listDir(run.dir.path()), (std::vector<std::string>{"A001.DAT", "A001P.PRN"}));
  }
}

TEST(SpectrumTwoChannel, PowerOfAChannelOfZeros) {
  // Zeros beside a constant: every density of both channels is floored.
  const int N = 16;
  Session run;
  writeFile(run.dir.file("A001.DAT"),
            pairedRealFile(std::vector<float>(2 * N, 0.75f), std::vector<float>(2 * N, 0.0f), N, kMicros));
  run.go(realAnswers("P\nN\n"));
  ASSERT_EQ(run.result.status, 0) << run.out();
  const auto lines = run.listing("A001P.PRN");
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0],
            "     .75000  "
            "     .00000  "
            "     .00000  "
            "     .00000  ");
  for (int k = 1; k <= 8; ++k)
    EXPECT_EQ(lines[k + 1].substr(23), "      .10000E-19   -20.00000      .10000E-19   -20.00000");
}

TEST(SpectrumTwoChannel, AmplitudeOfBothChannels) {
  const int N = 64, R = 2;
  Session run;
  writeFile(run.dir.file("A001.DAT"), pairedRealFile(sine(N, R, 0.5, 2.0, 3), sine(N, R, -2.0, 0.25, 17), N, kMicros));
  run.go(realAnswers("A\nN\n"));
  ASSERT_EQ(run.result.status, 0) << run.out();
  const auto lines = run.listing("A001A.PRN");
  ASSERT_EQ(lines.size(), 33u);
  // Frequency 0 as 1.0E-20 and −20.0, then Δt·N·c of each channel: 0.5 and −2.0.
  EXPECT_EQ(lines[0],
            "     .10000E-19  "
            "    -20.000      "
            "     .50000      "
            "    -2.0000      ");
  for (int k = 1; k <= 32; ++k) {
    SCOPED_TRACE("bin " + std::to_string(k));
    const auto v = numbers(lines[k]);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_NEAR(v[0], k, 1e-9);
    EXPECT_NEAR(v[2], k == 3 ? kDt * N * 2.0 / 2 : 0.0, 1e-5);  // Δt·N·A/2
    EXPECT_NEAR(v[3], k == 17 ? kDt * N * 0.25 / 2 : 0.0, 1e-5);
  }
  EXPECT_FALSE(contains(run.out(), "mean"));
  EXPECT_FALSE(contains(run.out(), "Rxy"));
}

TEST(SpectrumTwoChannel, CrossSpectrumZeroLagIsTheMeanProduct) {
  // Zero-mean records sharing bins 4 and 10, nothing at the highest bin.
  const int N = 64, R = 3;
  std::vector<float> x, y;
  double sum = 0.0;
  for (int r = 0; r < R; ++r)
    for (int n = 0; n < N; ++n) {
      const double t = 2 * kPi * n / N;
      x.push_back(static_cast<float>(std::sin(4 * t + r) + 0.4 * std::cos(10 * t) + 0.2 * std::sin(25 * t)));
      y.push_back(static_cast<float>(-0.7 * std::sin(4 * t + r - 0.3) + std::cos(10 * t + 2) + std::cos(13 * t)));
      sum += double(x.back()) * double(y.back());
    }
  const double mean = sum / (R * N);
  Session run;
  writeFile(run.dir.file("A001.DAT"), pairedRealFile(x, y, N, kMicros));
  run.go(realAnswers("C\nN\nN\n"));
  ASSERT_EQ(run.result.status, 0) << run.out();
  EXPECT_NEAR(consoleRxy(run.out()), mean, 1e-5 * std::fabs(mean));
  const auto lines = run.listing("A001C.PRN");
  ASSERT_EQ(lines.size(), 34u);
  EXPECT_NEAR(numbers(lines[0]).at(0), mean, 5e-5 * std::fabs(mean));
  EXPECT_EQ(lines[1], "");
  for (int k = 1; k <= 32; ++k) EXPECT_EQ(numbers(lines[k + 1]).size(), 5u) << lines[k + 1];
  EXPECT_EQ(listDir(run.dir.path()), (std::vector<std::string>{"A001.DAT", "A001C.PRN"}));
}

TEST(SpectrumTwoChannel, CoherenceOfAChannelWithItself) {
  const int N = 32, R = 4;
  const std::vector<float> x = noise(R * N, 11);
  Session power, cross;
  writeFile(power.dir.file("A001.DAT"), pairedRealFile(x, x, N, kMicros));
  writeFile(cross.dir.file("A001.DAT"), pairedRealFile(x, x, N, kMicros));
  power.go(realAnswers("P\nN\n"));
  cross.go(realAnswers("C\nY\nN\n"));
  ASSERT_EQ(cross.result.status, 0) << cross.out();

  // The console from the report lines to the error listing.
  const std::string expected = at(25, "No tapering applied.  ") + at(25, "0004 records will be used.") + E() +
                               at(25, "Transforming record 0001") + over(25, "Transforming record 0002") +
                               over(25, "Transforming record 0003") + over(25, "Transforming record 0004") + E() +
                               at(25, "Writing A001C.PRN now.") + E() + at(21, "Rxy(0) = E [x(t) y(t)] = ") +
                               "<value>" + E() + at(25, "Writing A001E.PRN now.") + E();
  const std::string out =
      std::regex_replace(cross.out(), std::regex("(E \\[x\\(t\\) y\\(t\\)\\] = ).{15}"), "$1<value>");
  EXPECT_TRUE(contains(out, expected)) << out;

  const auto p = power.listing("A001P.PRN");
  const auto c = cross.listing("A001C.PRN");
  ASSERT_EQ(p.size(), 18u);
  ASSERT_EQ(c.size(), 18u);
  for (int k = 1; k <= 16; ++k) {
    SCOPED_TRACE("bin " + std::to_string(k));
    EXPECT_EQ(c[k + 1].substr(0, 51), p[k + 1].substr(0, 51));  // f, log f, |G| = G11, log |G|
    const auto v = numbers(c[k + 1]);
    ASSERT_EQ(v.size(), 7u);
    EXPECT_NEAR(v[4], 0.0, 1e-5);  // θ
    EXPECT_NEAR(v[5], 0.0, 1e-5);  // adjusted phase
    EXPECT_NEAR(v[6], 1.0, 1e-5);  // γ²
  }
  const auto e = cross.listing("A001E.PRN");
  ASSERT_EQ(e.size(), 16u);
  for (int k = 1; k <= 16; ++k) {
    SCOPED_TRACE("bin " + std::to_string(k));
    const auto v = numbers(e[k - 1]);
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(e[k - 1].substr(0, 26), c[k + 1].substr(0, 11) + "  " + c[k + 1].substr(12, 11) + "  ");
    EXPECT_EQ(v[2], 0.5);          // 1/√4
    EXPECT_NEAR(v[3], 0.0, 0.05);  // degrees; √(1 − γ²) magnifies the rounding of γ²
    EXPECT_NEAR(v[4], 0.0, 1e-5);
  }
  EXPECT_EQ(listDir(cross.dir.path()), (std::vector<std::string>{"A001.DAT", "A001C.PRN", "A001E.PRN"}));
}

TEST(SpectrumTwoChannel, DelayedChannelHasALinearPhase) {
  // Channel 2 is channel 1 delayed by 3 samples: θ(k) = 2π·k·3/64 wrapped into
  // (−π, π]; the line stays below π over bins 1 … 7, and from bin 8 on the
  // adjusted phase follows it unwrapped.
  const int N = 64, R = 3, d = 3;
  const std::vector<float> x = noise(R * N, 12);
  Session run;
  writeFile(run.dir.file("A001.DAT"), pairedRealFile(x, delayed(x, N, d), N, kMicros));
  run.go(realAnswers("C\nY\nN\n"));
  ASSERT_EQ(run.result.status, 0) << run.out();
  const auto lines = run.listing("A001C.PRN");
  ASSERT_EQ(lines.size(), 34u);
  for (int k = 1; k <= 32; ++k) {
    SCOPED_TRACE("bin " + std::to_string(k));
    const double line = 2 * kPi * k * d / N;
    double wrapped = std::remainder(line, 2 * kPi);
    if (wrapped <= -kPi + 1e-9) wrapped += 2 * kPi;
    const auto v = numbers(lines[k + 1]);
    ASSERT_EQ(v.size(), 7u);
    EXPECT_NEAR(v[4], wrapped, 1e-4);
    EXPECT_NEAR(v[5], line, 1e-4);
  }
}

TEST(SpectrumTwoChannel, OverlapAndTheRecordCountOfTheErrors) {
  // 3 data records, channel 2 equal to channel 1: the magnitude error is
  // 1/√3 with overlap (6 tapered records, 5 read) and √2/√3 without.
  struct Case {
    const char* name;
    std::string taper;
    std::string progress;
    const char* magnitude;
  };
  std::string five = at(25, "Transforming record 0001");
  for (int r = 2; r <= 5; ++r) five += over(25, "Transforming record 000" + std::to_string(r));
  const Case cases[] = {
      {"Hanning with overlap", "Y\nH\nY\n",
       five + E() + at(25, "Record 0006 was discarded for each channel.") + E() + at(25, "Writing A001C.PRN now."),
       "     .57735"},
      {"Hanning without overlap", "Y\nH\nN\n",
       at(25, "Transforming record 0001") + over(25, "Transforming record 0002") +
           over(25, "Transforming record 0003") + E() + at(25, "Writing A001C.PRN now."),
       "     .81650"},
  };
  const int N = 32;
  const std::vector<float> x = noise(3 * N, 13);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session run;
    writeFile(run.dir.file("A001.DAT"), pairedRealFile(x, x, N, kMicros));
    run.go(realAnswers("C\nY\n" + c.taper));
    ASSERT_EQ(run.result.status, 0) << run.out();
    EXPECT_TRUE(contains(run.out(), E() + c.progress)) << run.out();
    const auto e = run.listing("A001E.PRN");
    ASSERT_EQ(e.size(), 16u);
    for (const std::string& line : e) EXPECT_EQ(line.substr(26, 11), c.magnitude);
    EXPECT_EQ(listDir(run.dir.path()), (std::vector<std::string>{"A001.DAT", "A001C.PRN", "A001E.PRN"}));
  }
}

}  // namespace
