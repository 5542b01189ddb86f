// specan --type frf and the runs of several channels in one pass, end to
// end: a reference of white noise and responses through known filters (a
// first-order low-pass, a delay) with noise added, against their closed-form
// responses; the column groups, --split-outputs, --peaks on tones of known
// amplitude, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>

#include "specan_support.h"

namespace {

using specantest::readTable;
using specantest::runSpecan;
using specantest::Table;
using testsupport::listDir;
using testsupport::TempDir;

// The command lines below pass the same rate as the text "1000", so a change here has to be made
// there too.
constexpr double kRate = 1000.0;
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegrees = 180.0 / kPi;
constexpr size_t kFrames = 65536;
constexpr double kLag = 0.73;   ///< the low-pass pole: y[n] = a y[n-1] + (1 - a) x[n]
// Three samples are 3 ms at kRate, a phase of -1.08 degrees per Hz: -180 at 166.7 Hz and -540 at
// 500 Hz, so the raw phase wraps within the band.
constexpr int kDelay = 3;       ///< samples
constexpr double kNoise = 0.3;  ///< the RMS value of the noise added to each response

using Response = std::function<std::complex<double>(double)>;

/// The closed-form responses, at f Hz: the low-pass, the delay, and twice the low-pass after the delay.
std::complex<double> lowPass(double f) {
  // The recursion's transfer function with its one-sample delay written as exp(-2 pi i f / rate).
  // The gain is 0.27 / 0.27 = 1 at 0 Hz and 0.27 / 1.73 = 0.156 at 500 Hz, and the phase is zero
  // at both ends.
  return (1.0 - kLag) / (1.0 - kLag * std::exp(std::complex<double>(0.0, -2.0 * kPi * f / kRate)));
}
std::complex<double> delay(double f) { return std::exp(std::complex<double>(0.0, -2.0 * kPi * f * kDelay / kRate)); }
// Filters in series multiply, so the gain is twice the low-pass's and the phases add.
std::complex<double> both(double f) { return 2.0 * lowPass(f) * delay(f); }

/// Unit-variance white noise of the congruential stream.
std::vector<double> whiteNoise(uint64_t seed, size_t n) {
  std::vector<double> v = specantest::lcgStream(seed, n);
  // A uniform distribution of width 1 has variance 1/12; the factor sqrt(12) brings it to 1, which
  // lets kNoise be read directly as an RMS value.
  for (double& x : v) x *= std::sqrt(12.0);
  return v;
}

/// reference, low-pass, delay, both: the responses with noise of kNoise RMS.
std::vector<std::vector<float>> systemChannels() {
  const std::vector<double> x = whiteNoise(7, kFrames);
  std::vector<double> lp(kFrames), dl(kFrames), bo(kFrames);
  double state = 0.0;
  for (size_t n = 0; n < kFrames; ++n) {
    // The filter starts from rest and runs in double precision; samples become float only when the
    // channels are put together.
    state = kLag * state + (1.0 - kLag) * x[n];
    lp[n] = state;
    // The first kDelay samples have no source and stay zero; the test also keeps the unsigned
    // index n - kDelay from wrapping.
    dl[n] = n >= kDelay ? x[n - kDelay] : 0.0;
    // Taken from the low-pass output before its noise is added, so channel 4 carries only its own
    // noise and both() stays its exact response.
    bo[n] = n >= kDelay ? 2.0 * lp[n - kDelay] : 0.0;
  }
  std::vector<std::vector<float>> out(4, std::vector<float>(kFrames));
  // Each response has its own seed, different from the reference's 7. Noise that repeated the
  // reference would be coherent with it and shift the measured response away from the closed form.
  const std::vector<std::vector<double>> noise = {whiteNoise(11, kFrames), whiteNoise(13, kFrames),
                                                  whiteNoise(17, kFrames)};
  for (size_t n = 0; n < kFrames; ++n) {
    out[0][n] = static_cast<float>(x[n]);
    out[1][n] = static_cast<float>(lp[n] + kNoise * noise[0][n]);
    out[2][n] = static_cast<float>(dl[n] + kNoise * noise[1][n]);
    out[3][n] = static_cast<float>(bo[n] + kNoise * noise[2][n]);
  }
  return out;
}

void writeSystem(const TempDir& dir) {
  specantest::writeNpy(dir.file("sys.npy"), specantest::frames(systemChannels()), 4);
}

std::vector<std::string> frfArgs(const std::vector<std::string>& more) {
  // CrossAgainstTheReferenceHasTheOppositePhaseOfTheFrf overwrites element 6, the value of --type,
  // so the order of these arguments matters. Options in `more` come after them.
  std::vector<std::string> args{"sys.npy", "--rate", "1000", "--segment", "512", "--type", "frf", "--ref", "1"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// A missing column records a failure and yields NAN instead of reading past the row; comparisons
// with NAN then fail as well. The row index is not checked, so callers stay below t.rows.size().
double value(const Table& t, size_t row, const std::string& name) {
  const size_t c = t.column(name);
  EXPECT_LT(c, t.names.size()) << name;
  return c < t.names.size() ? t.rows[row][c] : NAN;
}

/// The phase difference a - b in degrees, brought into (-180, 180].
double phaseGap(double a, double b) {
  // fmod leaves a value between -360 and 360, so a single turn is enough to correct it. For 179
  // and -179 the difference 358 becomes -2; a plain subtraction would report a large error for two
  // nearly equal phases.
  double d = std::fmod(a - b, 360.0);
  if (d > 180.0) d -= 360.0;
  if (d <= -180.0) d += 360.0;
  return d;
}

struct ResponseCase {
  std::string prefix;  ///< the column group
  Response h;
};

TEST(SpecanFrf, EachResponseMatchesItsClosedFormWithinItsErrorsInOnePass) {
  TempDir dir;
  writeSystem(dir);
  // The order of --channels sets the numbering: channel 2 becomes r1, 3 becomes r2 and 4 becomes
  // r3.
  const testsupport::RunResult r = runSpecan(frfArgs({"--channels", "2,3,4", "-o", "h.csv"}), dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const Table t = readTable(dir.file("h.csv"));
  EXPECT_EQ(t.settings.at("type"), "frf");
  EXPECT_EQ(t.settings.at("responses"), "r1 channel 2, r2 channel 3, r3 channel 4");
  // A segment of 512 points gives 512 / 2 + 1 = 257 bins, from 0 to 500 Hz.
  ASSERT_EQ(t.rows.size(), 257u);
  const std::vector<ResponseCase> cases = {{"r1_", lowPass}, {"r2_", delay}, {"r3_", both}};
  for (const ResponseCase& c : cases) {
    SCOPED_TRACE(c.prefix);
    // The first and last bins are left out: the error formula below takes the full nu, which holds
    // for the bins between them.
    for (size_t k = 1; k + 1 < t.rows.size(); ++k) {
      const double f = value(t, k, "frequency_hz");
      const std::complex<double> h = c.h(f);
      const double eps = value(t, k, c.prefix + "h_random_error");
      const double sigma = value(t, k, c.prefix + "phase_random_error_deg");
      // eps and sigma from the coherence: sqrt(1 - g2) / (|g| sqrt(nu)), nu / 2 averages.
      const double g2 = value(t, k, c.prefix + "coherence"), nu = std::stod(t.settings.at("nu"));
      // With a coherence of 0.9 and nu = 500, for example, this is sqrt(0.1) / sqrt(450) = 0.015,
      // a relative error of 1.5 percent.
      EXPECT_NEAR(eps, std::sqrt(1.0 - g2) / std::sqrt(g2 * nu), 1e-6 * eps) << f;
      // For small errors the phase error in radians equals the relative magnitude error, hence
      // only the change to degrees.
      EXPECT_NEAR(sigma, eps * kDegrees, 1e-6 * sigma) << f;
      // Noise is added to the responses alone, which leaves H1 unbiased, so it is H1 that is held
      // against the closed form. The limit is 4.5 standard errors because 255 bins of three
      // responses are checked, and a limit of 2 or 3 would be passed by chance somewhere.
      EXPECT_NEAR(value(t, k, c.prefix + "h1_magnitude"), std::abs(h), 4.5 * eps * std::abs(h)) << f;
      // Compared through phaseGap because the delay's phase crosses 180 degrees, where the
      // measured and the exact value can have opposite signs.
      EXPECT_NEAR(phaseGap(value(t, k, c.prefix + "h1_phase_deg"), std::arg(h) * kDegrees), 0.0, 4.5 * sigma) << f;
      // |H1| / |H2| is the coherence.
      EXPECT_NEAR(value(t, k, c.prefix + "h1_magnitude") / value(t, k, c.prefix + "h2_magnitude"), g2, 1e-6) << f;
    }
  }
  // A lag has a negative phase; the delay's adjusted phase follows -360 f tau across whole turns.
  for (size_t k = 1; k + 1 < t.rows.size(); ++k) {
    const double f = value(t, k, "frequency_hz");
    // The low-pass phase returns to zero at both ends of the band, where random error alone could
    // turn its sign; only bins clearly below zero are checked.
    if (std::arg(lowPass(f)) * kDegrees < -4.5 * value(t, k, "r1_phase_random_error_deg")) {
      EXPECT_LT(value(t, k, "r1_h1_phase_deg"), 0.0) << f;
    }
    // Up to 166.7 Hz the delay turns the phase by less than 180 degrees. Beyond it the raw phase
    // wraps to positive values: -324 degrees at 300 Hz reads as 36.
    if (f < kRate / (2.0 * kDelay)) {
      EXPECT_LT(value(t, k, "r2_h1_phase_deg"), 0.0) << f;
    }
    // The last bin checked, at 498 Hz, expects about -538 degrees, so a whole turn lost on the way
    // would show at once.
    EXPECT_NEAR(value(t, k, "r2_h1_adjusted_phase_deg"), -360.0 * f * kDelay / kRate,
                4.5 * value(t, k, "r2_phase_random_error_deg"))
        << f;
  }
  // The low-pass is weakest against its noise near 500 Hz, where its coherence is still about
  // 0.024 / (0.024 + 0.09) = 0.21, enough to keep the phase error far below 70 degrees.
  EXPECT_EQ(t.settings.at("adjusted_phase_stops"),
            "r1 none, r2 none, r3 none (where the phase error exceeds 70 degrees; the adjusted phase is raw beyond)");
}

TEST(SpecanFrf, CrossAgainstTheReferenceHasTheOppositePhaseOfTheFrf) {
  TempDir dir;
  writeSystem(dir);
  // A single response has columns without a prefix, such as h1_phase_deg; the run with two
  // responses below names the same channel 3 r1_.
  ASSERT_EQ(runSpecan(frfArgs({"--channels", "3", "-o", "h.csv"}), dir.path()).status, 0);
  std::vector<std::string> cross = frfArgs({"--channels", "3,4", "-o", "c.csv"});
  // Element 6 of frfArgs is the value after --type.
  cross[6] = "cross";
  const testsupport::RunResult r = runSpecan(cross, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const Table h = readTable(dir.file("h.csv")), c = readTable(dir.file("c.csv"));
  EXPECT_EQ(c.settings.at("type"), "cross");
  // Every 17th bin, 15 in all, is enough here: both tables come from the same samples, so they
  // must agree within rounding and not just within random error.
  for (size_t k = 1; k + 1 < h.rows.size(); k += 17) {
    const double f = value(h, k, "frequency_hz");
    if (f < kRate / (2.0 * kDelay)) {
      EXPECT_GT(value(c, k, "r1_phase_deg"), 0.0) << f;  // channel 1 minus channel 2: positive for a lag
    }
    EXPECT_NEAR(value(c, k, "r1_adjusted_phase_deg"), -value(h, k, "h1_adjusted_phase_deg"), 1e-6) << f;
    EXPECT_NEAR(value(c, k, "r1_phase_deg"), -value(h, k, "h1_phase_deg"), 1e-6) << f;
    EXPECT_NEAR(value(c, k, "r1_cross_magnitude_unit2_per_hz"), value(h, k, "gxy_magnitude_unit2_per_hz"), 1e-12);
    // The response's spectrum is |H|^2 times the reference's plus that of the added noise: a
    // variance of 0.09 spread over 0 to 500 Hz is 2 * 0.09 / 1000 = 1.8e-4 per Hz.
    EXPECT_NEAR(value(c, k, "r2_psd_y_unit2_per_hz"),
                std::norm(both(f)) * value(c, k, "psd_x_unit2_per_hz") + 2.0 * kNoise * kNoise / kRate,
                4.5 * value(c, k, "r2_psd_y_random_error") * value(c, k, "r2_psd_y_unit2_per_hz"));
  }
}

TEST(SpecanFrf, SplitOutputsGiveEachResponseItsTableOfTheSameValues) {
  TempDir dir;
  writeSystem(dir);
  ASSERT_EQ(runSpecan(frfArgs({"--channels", "2,4", "-o", "h.csv", "--confidence", "0.9"}), dir.path()).status, 0);
  const testsupport::RunResult r =
      runSpecan(frfArgs({"--channels", "2,4", "-o", "s.csv", "--confidence", "0.9", "--split-outputs"}), dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const Table whole = readTable(dir.file("h.csv"));
  // Each split file is named after the input channel, while the prefix in the joint table counts
  // the responses, so channel 4 pairs with r2_.
  const std::vector<std::pair<std::string, std::string>> parts = {{"s_channel_2.csv", "r1_"},
                                                                  {"s_channel_4.csv", "r2_"}};
  for (const auto& [file, prefix] : parts) {
    SCOPED_TRACE(file);
    const Table part = readTable(dir.file(file));
    EXPECT_EQ(part.settings.count("responses"), 1u);
    ASSERT_EQ(part.rows.size(), whole.rows.size());
    size_t grouped = 0;
    for (size_t c = 0; c < part.names.size(); ++c) {
      const std::string name = part.names[c];
      // The frequency and the reference's own spectrum belong to no single response and have no
      // prefix in the joint table; the other columns are looked up there under the response's
      // prefix.
      const bool shared = name == "frequency_hz" || name.rfind("gxx_", 0) == 0;
      const size_t w = whole.column(shared ? name : prefix + name);
      ASSERT_LT(w, whole.names.size()) << name;
      grouped += shared ? 0 : 1;
      // Exact equality is intended: splitting must change only where the values are written.
      for (size_t k = 0; k < part.rows.size(); ++k) EXPECT_EQ(part.rows[k][c], whole.rows[k][w]) << name;
    }
    EXPECT_EQ(grouped, 25u);  // 13 values and errors, 12 bounds
  }
}

struct ToneCase {
  std::string name;
  std::vector<std::string> args;
  std::vector<std::string> channels;  ///< the channels of the peak table
};

// With bins 1000 / 1024 = 0.977 Hz apart, the tones lie at bins 63.8 and 155.3. The peak table
// must therefore find frequencies between bins, as the largest bin alone would miss by more than
// the limit.
TEST(SpecanFrf, PeaksReadTheFrequencyAndRmsOfTwoTones) {
  // Channel c holds tones of amplitude A1 / (c + 1) at 62.3 Hz and A2 / (c + 1) at 151.7 Hz, and a little noise.
  const double f1 = 62.3, f2 = 151.7, a1 = 1.0, a2 = 0.25;
  std::vector<std::vector<float>> channels(3, std::vector<float>(kFrames));
  const std::vector<double> noise = whiteNoise(5, kFrames);
  for (size_t c = 0; c < 3; ++c)
    for (size_t n = 0; n < kFrames; ++n) {
      const double t = static_cast<double>(n) / kRate;
      // Only the tones are divided by c + 1, giving each channel its own amplitudes, so a row
      // filled from the wrong channel fails the RMS check.
      channels[c][n] = static_cast<float>((a1 * std::sin(2 * kPi * f1 * t) + a2 * std::sin(2 * kPi * f2 * t + 1.0)) /
                                              static_cast<double>(c + 1) +
                                          1e-3 * noise[n]);
    }
  TempDir dir;
  specantest::writeNpy(dir.file("tones.npy"), specantest::frames(channels), 3);
  const std::vector<ToneCase> cases = {
      {"one channel", {"--channels", "1"}, {"channel 1"}},
      {"three channels", {}, {"channel 1", "channel 2", "channel 3"}},
  };
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"tones.npy", "--rate", "1000", "--segment", "1024", "--peaks", "2", "-o", "t.csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const testsupport::RunResult r = runSpecan(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const Table psd = readTable(dir.file("t.csv"));
    if (c.channels.size() > 1) {
      for (const char* name : {"ch1_psd_unit2_per_hz", "ch2_psd_unit2_per_hz", "ch3_psd_unit2_per_hz"})
        EXPECT_LT(psd.column(name), psd.names.size()) << name;
    }
    const std::string peaks = testsupport::readFile(dir.file("t_peaks.csv"));
    std::istringstream in(peaks);
    std::string line;
    std::vector<std::vector<std::string>> rows;
    while (std::getline(in, line)) {
      // The heading starts with "channel," and a data row with "channel 1,", so the comma is what
      // tells them apart.
      if (line.empty() || line[0] == '#' || line.rfind("channel,", 0) == 0) continue;
      std::vector<std::string> fields;
      std::istringstream f(line);
      for (std::string field; std::getline(f, field, ',');) fields.push_back(field);
      rows.push_back(fields);
    }
    ASSERT_EQ(rows.size(), 2 * c.channels.size()) << peaks;
    const double df = kRate / 1024.0;
    for (size_t k = 0; k < rows.size(); ++k) {
      // Rows come channel by channel, two peaks each, the stronger first. Row 3 is thus the second
      // tone of channel 2, with amplitude 0.25 / 2 = 0.125.
      const size_t channel = k / 2;
      const bool first = k % 2 == 0;
      const double amplitude = (first ? a1 : a2) / static_cast<double>(channel + 1);
      EXPECT_EQ(rows[k][0], c.channels[channel]);
      EXPECT_EQ(rows[k][2], first ? "1" : "2");
      EXPECT_NEAR(std::stod(rows[k][3]), first ? f1 : f2, 0.02 * df) << peaks;
      // A sine's RMS value is its amplitude over sqrt(2): 0.707 for the first tone of channel 1,
      // accepted within 0.01.
      EXPECT_NEAR(std::stod(rows[k][5]), amplitude / std::sqrt(2.0), 0.01 * amplitude) << peaks;
    }
  }
}

struct RefusalCase {
  std::vector<std::string> args;
  std::string message;
};

TEST(SpecanFrf, RefusalsNameTheirCauseAndChangeNothing) {
  std::vector<std::string> many{"sys.npy", "--rate", "1000", "--type", "frf", "--ref", "1", "--channels"};
  std::string list;
  // The channels cycle through 2, 3, 4 because the file has no more responses; 33 entries are one
  // over the limit, and repeated channels count.
  for (int k = 0; k < 33; ++k) list += (k ? "," : "") + std::to_string(2 + k % 3);
  many.push_back(list);
  const std::vector<RefusalCase> cases = {
      {{"sys.npy", "--rate", "1000", "--type", "frf", "--channels", "2"}, "--type frf needs --ref A"},
      {{"sys.npy", "--rate", "1000", "--type", "frf", "--ref", "2", "--channels", "2,3"},
       "sys.npy: --ref 2 is also among --channels"},
      {many, "at most 32 responses against one reference, and --channels names 33"},
      {{"sys.npy", "--rate", "1000", "--type", "frf", "--ref", "5"}, "sys.npy: --ref: there is no input channel 5"},
      {{"sys.npy", "--rate", "1000", "--ref", "1"}, "--ref goes with --type frf or cross"},
      {{"sys.npy", "--rate", "1000", "--split-outputs"}, "--split-outputs goes with --ref"},
      {{"sys.npy", "--rate", "1000", "--peaks", "0"}, "--peaks 0 must be 1 or more"},
      {{"sys.npy", "--rate", "1000", "--type", "amplitude", "--peaks", "3"}, "--peaks takes --type psd, cross or frf"},
      {{"sys.npy", "--rate", "1000", "--type", "frf", "--ref", "1", "--average", "median"},
       "--ref takes --average mean"},
      {{"sys.npy", "--rate", "1000", "--type", "amplitude"}, "--type amplitude takes one or two channels"},
      {{"sys.npy", "--rate", "1000", "--average", "max"}, "the psd of more than two channels takes --average mean"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.message);
    // A fresh folder for each case, so that a file left by one refusal cannot hide in the next
    // one's listing.
    TempDir dir;
    writeSystem(dir);
    const std::vector<std::string> before = listDir(dir.path());
    const testsupport::RunResult r = runSpecan(c.args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("specan: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The first newline is also the last character: the refusal is a single line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(listDir(dir.path()), before);
  }
}

}  // namespace
