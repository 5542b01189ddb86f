// The two-channel transform pass on records given by the tests, unit after
// unit through the transform stage as the stream drives it: the arrays
// against an emulation of the pass, and the listings, the error listing and
// the console lines against closed forms.
#include "report/transform_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "common/console.h"
#include "common/names.h"
#include "run_program.h"
#include "setup/run.h"

namespace {

using spectrum::Run;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

std::string blanks(int n) { return std::string(n, ' '); }

// The blank-separated values of a listing line; a field of asterisks reads as NaN.
std::vector<double> columns(const std::string& line) {
  // Values are split on blanks alone, so two fields that run together come back as one value. That
  // is why tests check the number of columns where the layout matters.
  std::istringstream in(line);
  std::vector<double> v;
  std::string word;
  while (in >> word) v.push_back(word[0] == '*' ? std::nan("") : std::strtod(word.c_str(), nullptr));
  return v;
}

// Lines of a listing file; every line must end with CR LF.
std::vector<std::string> lines(const std::string& bytes) {
  // Empty lines are kept, so "a", CR LF, CR LF gives "a" and "". The line counts in the tests
  // therefore include the empty line below a heading. A tail without CR LF fails the test and is
  // left out of the result, and empty input gives no lines.
  std::vector<std::string> out;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "line without CR LF";
      break;
    }
    out.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

// One call of the pass on records given by the test, as the per-file
// sequence leaves things: arrays of 2 × NPTS with 3, 4 and 5 cleared in
// 1 … NPTS.
class Pass {
 public:
  Pass(int32_t N, char type, bool coherence) : N_(N) {
    run.options.channels = 2;
    run.options.spectrumType = spectrum::spectrumTypeOf(type);
    run.options.coherence = coherence;
    run.constants = spectrum::makeConstants();
    in.layout = spectrum::recordLayout(4 * N);
    in.dt = 0.001f;
    fileNames.listing = names::pad(dir.file(std::string("A001") + type + ".PRN"));
    fileNames.errorListing = names::pad(dir.file("A001E.PRN"));
    spectrum::resolveHostPaths(fileNames);
    for (int a = 0; a < 5; ++a) {
      // Elements beyond NPTS are never used: NaN there would show.
      w[a].assign(2 * N, kNaN);
      for (int32_t i = 0; i < N; ++i) w[a][i] = a < 2 ? 12345.0f : 0.0f;
    }
  }

  int32_t N() const { return N_; }

  /// Takes both channels' records (one after another); the record count and
  /// the data record count become their count.
  void load(const std::vector<float>& ch1, const std::vector<float>& ch2) {
    channel[0] = ch1;
    channel[1] = ch2;
    in.records = static_cast<int16_t>(ch1.size() / N_);
    in.dataRecords = in.records;
  }

  /// Calls the pass with the choices of run.options and the counts of `in`,
  /// as the stream and the per-file sequence do: every unit (record u of
  /// channel 1 and of channel 2) transformed and added in order, then the
  /// progress lines and the end of the stage. Returns its status and keeps
  /// the console bytes.
  int32_t go() {
    spectrum::TransformInput input =
        spectrum::transformInput(run.options, run.constants, in.layout, in.dt, in.records, in.dataRecords);
    input.records = in.records;
    spectrum::TransformDriver transform(input, fileNames);
    spectrum::TransformSlot slot;
    transform.sizeSlot(slot);
    testing::internal::CaptureStdout();
    for (int32_t u = 0; u < transform.units(); ++u) {
      const auto record = [&](int c) { return channel[c].begin() + static_cast<ptrdiff_t>(u) * N_; };
      std::copy(record(0), record(0) + N_, slot.XR.begin());
      std::copy(record(1), record(1) + N_, slot.XI.begin());
      transform.transform(u, slot.XR.data(), slot.XI.data(), slot);
      transform.add(slot);
    }
    transform.printLines();
    result = transform.finish();
    console::out().flush();
    console = testing::internal::GetCapturedStdout();
    keepArrays(result.outcome.spectra);
    return result.status;
  }

  std::vector<std::string> listing() const { return lines(testsupport::readFile(names::hostPath(fileNames.listing))); }
  std::vector<std::string> errorListing() const {
    return lines(testsupport::readFile(names::hostPath(fileNames.errorListing)));
  }

  testsupport::TempDir dir;
  Run run;
  spectrum::TransformInput in;
  spectrum::FileNames fileNames;
  spectrum::TransformResult result;
  std::vector<float> channel[2];
  std::vector<float> w[5];
  std::string console;

 private:
  /// The results laid out as the emulated pass's five arrays hold them:
  /// 3 and 4 channel 1's and channel 2's spectra (A, P), or |G| and the phase
  /// followed by the adjusted phase (C); 5 γ²; 1 the errors of |G| followed
  /// by the phase deviations; 2 the errors of γ².
  void keepArrays(const spectrum::Spectra& spectra) {
    auto place = [](std::vector<float>& array, size_t at, const std::vector<float>& values) {
      std::copy(values.begin(), values.end(), array.begin() + static_cast<std::ptrdiff_t>(at));
    };
    const size_t half = static_cast<size_t>(N_ / 2);
    if (const auto* a = std::get_if<spectrum::AmplitudeSpectra>(&spectra)) {
      place(w[2], 0, a->amplitude[0]);
      place(w[3], 0, a->amplitude[1]);
    } else if (const auto* p = std::get_if<spectrum::PowerSpectra>(&spectra)) {
      place(w[2], 0, p->density[0]);
      place(w[3], 0, p->density[1]);
    } else if (const auto* c = std::get_if<spectrum::CrossSpectra>(&spectra)) {
      place(w[2], 0, c->magnitude);
      place(w[3], 0, c->phase);
      place(w[3], half, c->coherence ? c->adjustedPhase : c->phase);
      if (!c->coherence) return;
      place(w[4], 0, c->coherenceFunction);
      place(w[0], 0, c->magnitudeError);
      place(w[0], half, c->phaseDeviation);
      place(w[1], 0, c->coherenceError);
    }
  }

  int32_t N_;
};

// Discrete transform in double: X(k) = Σ x(n) exp(−2πi nk/N).
std::complex<double> dft(const float* x, int32_t N, int32_t k) {
  std::complex<double> s = 0.0;
  // A direct sum, slow but independent of the fast transform it checks. The angle is evaluated
  // from the left in double, so n·k is never formed as an integer.
  for (int32_t n = 0; n < N; ++n) s += double(x[n]) * std::polar(1.0, -2.0 * M_PI * n * k / N);
  return s;
}

// One-sided density (2Δt/N) × mean over the records of |X(k)|².
double density(const std::vector<float>& x, int32_t N, int32_t k, double dt) {
  // For a sine of amplitude 2 at bin 5 with N = 32 and Δt = 0.001, |X(5)| is 32 and the density is
  // 2·0.001/32·1024 = 0.064. The factor 2 is applied at the highest bin N/2 as well.
  const size_t R = x.size() / N;
  double s = 0.0;
  for (size_t r = 0; r < R; ++r) s += std::norm(dft(x.data() + r * N, N, k));
  return 2.0 * dt / N * s / R;
}

std::vector<float> noise(size_t n, unsigned seed) {
  // A fixed seed repeats the same values on every run with one library. The standard leaves the
  // distribution's algorithm open, so expected results are computed from the generated values and
  // not written down as constants.
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (float& x : v) x = u(gen);
  return v;
}

// ---------------------------------------------------------------------------
// Against the emulated pass: the arrays bit for bit.

uint32_t bitsOf(float v) {
  // Comparing bit patterns is stricter than comparing floats: +0 and −0 differ, while a NaN equals
  // a NaN with the same bits. memcpy avoids breaking the aliasing rules as a pointer cast would.
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

std::map<std::string, std::vector<float>> reference() {
  // Each line is a name followed by hexadecimal words, each the bit pattern of one float, so
  // 3F800000 reads as 1.0. Lines that repeat a name extend its values. If the file can't be opened
  // the map stays empty and the first ref.at() throws, which fails the test.
  std::ifstream in(std::string(SUITE_TEST_DATA) + "/spec2_pass.txt");
  std::map<std::string, std::vector<float>> m;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name, hex;
    words >> name;
    while (words >> hex) {
      const uint32_t b = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
      float v;
      std::memcpy(&v, &b, 4);
      m[name].push_back(v);
    }
  }
  return m;
}

void expectBits(const std::vector<float>& expected, const float* actual, const std::string& what) {
  // The reference decides how many elements are compared; later ones in `actual` are not looked
  // at. The assertion stops at the first difference but leaves only this helper, so the caller
  // goes on to the next array.
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(bitsOf(actual[i]), bitsOf(expected[i]))
        << what << " element " << i << ": " << actual[i] << " vs " << expected[i];
}

TEST(Spec2ReferenceTest, ArraysMatchTheEmulatedPass) {
  const auto ref = reference();
  ASSERT_EQ(ref.at("in1").size(), 256u);
  for (char kind : {'A', 'P', 'C', 'K'}) {
    SCOPED_TRACE(std::string("kind ") + kind);
    Pass p(64, kind == 'K' ? 'C' : kind, kind == 'K');
    p.in.dt = ref.at("dt")[0];
    p.load(ref.at("in1"), ref.at("in2"));
    ASSERT_EQ(p.go(), 0);
    const std::string k(1, kind);
    expectBits(ref.at(k + ".s3"), p.w[2].data(), "array 3");
    expectBits(ref.at(k + ".s4"), p.w[3].data(), "array 4");
    if (kind == 'K') {
      expectBits(ref.at("K.s5"), p.w[4].data(), "array 5");
      expectBits(ref.at("K.w1"), p.w[0].data(), "array 1");
      expectBits(ref.at("K.w2"), p.w[1].data(), "array 2");
    }
    EXPECT_EQ(bitsOf(p.result.mean[0]), bitsOf(ref.at(k + ".means")[0]));
    EXPECT_EQ(bitsOf(p.result.mean[1]), bitsOf(ref.at(k + ".means")[1]));

    const auto listing = p.listing();
    EXPECT_EQ(listing.size(), kind == 'A' ? 33u : 34u);
    if (kind == 'C' || kind == 'K') {
      const double rxy = ref.at(k + ".rxy")[0];
      EXPECT_NEAR(columns(listing[0]).at(0), rxy, 5e-5 * std::fabs(rxy));  // five digits
      EXPECT_EQ(listing[1], "");
    }
    EXPECT_EQ(testsupport::fileExists(names::hostPath(p.fileNames.errorListing)), kind == 'K');
  }
}

// ---------------------------------------------------------------------------
// Cross spectrum with coherence of a channel with itself.

TEST(Spec2Test, IdenticalChannelsAreFullyCoherent) {
  Pass p(32, 'C', true);
  const std::vector<float> x = noise(3 * 32, 1);
  p.load(x, x);
  ASSERT_EQ(p.go(), 0);
  const double df = 1.0 / (32 * 0.001);

  const auto listing = p.listing();
  ASSERT_EQ(listing.size(), 18u);
  double rxy = 0.0;
  for (int32_t k = 1; k <= 16; ++k) {
    SCOPED_TRACE("bin " + std::to_string(k));
    const double g11 = density(x, 32, k, 0.001);
    rxy += g11 * df;
    const auto c = columns(listing[k + 1]);
    ASSERT_EQ(c.size(), 7u);
    EXPECT_NEAR(c[0], k * df, 1e-6 * k * df);
    EXPECT_NEAR(c[1], std::log10(k * df), 1e-5);
    EXPECT_NEAR(c[2], g11, 1e-4 * g11);  // |G| = G11
    EXPECT_NEAR(c[4], 0.0, 1e-5);        // θ
    EXPECT_NEAR(c[5], 0.0, 1e-5);        // adjusted phase
    EXPECT_NEAR(c[6], 1.0, 1e-5);        // γ²
  }
  EXPECT_NEAR(columns(listing[0]).at(0), rxy, 1e-4 * rxy);

  const auto errors = p.errorListing();
  ASSERT_EQ(errors.size(), 16u);
  for (int32_t k = 1; k <= 16; ++k) {
    const auto c = columns(errors[k - 1]);
    ASSERT_EQ(c.size(), 5u);
    EXPECT_NEAR(c[0], k * df, 1e-6 * k * df);
    EXPECT_EQ(c[2], 0.57735) << "bin " << k;      // 1/√3
    EXPECT_NEAR(c[3], 0.0, 0.05) << "bin " << k;  // √(1 − γ²) magnifies rounding of γ²
    EXPECT_NEAR(c[4], 0.0, 1e-5) << "bin " << k;
    EXPECT_EQ(errors[k - 1].size(), 5u * 13u);  // F11.5 and 2X each
  }

  // The closing console lines, in order: the spectrum listing with an empty
  // line after it, Rxy(0), then the error listing.
  const std::string tail = "\r\n\r\n" + blanks(24) + "Writing " + names::shown(p.fileNames.listing) + " now.\r\n\r\n" +
                           blanks(20) + "Rxy(0) = E [x(t) y(t)] = ";
  const size_t at = p.console.find(tail);
  ASSERT_NE(at, std::string::npos) << p.console;
  const std::string rest = p.console.substr(at + tail.size());
  EXPECT_NEAR(std::strtod(rest.substr(0, 15).c_str(), nullptr), rxy, 1e-4 * rxy);
  EXPECT_EQ(rest.substr(15), "\r\n\r\n" + blanks(24) + "Writing " + names::shown(p.fileNames.errorListing) + " now.");
}

// ---------------------------------------------------------------------------
// Channel 2 delayed circularly by d samples: θ(k) = 2π·k·d/N, wrapped.

TEST(Spec2Test, DelayedChannelGivesALinearPhase) {
  const int32_t N = 64, d = 3;
  Pass p(N, 'C', true);
  const std::vector<float> x = noise(2 * N, 2);
  std::vector<float> y(x.size());
  // The shift wraps around within each record, so sample 0 of y is x[61]. That keeps the phase
  // exactly linear in k; adding N keeps the index from going negative.
  for (int r = 0; r < 2; ++r)
    for (int32_t n = 0; n < N; ++n) y[r * N + n] = x[r * N + (n - d + N) % N];
  p.load(x, y);
  ASSERT_EQ(p.go(), 0);
  const auto listing = p.listing();
  ASSERT_EQ(listing.size(), 34u);
  for (int32_t k = 1; k <= 32; ++k) {
    SCOPED_TRACE("bin " + std::to_string(k));
    const double line = 2.0 * M_PI * k * d / N;
    // For k = 11 the line is 2π·33/64 = 3.240, which wraps to −3.043. At k = 32 it is 3π, on the
    // edge of the range, where remainder may return −π; the next step moves that to the +π the
    // listing uses.
    double wrapped = std::remainder(line, 2.0 * M_PI);
    if (wrapped <= -M_PI + 1e-9) wrapped += 2.0 * M_PI;
    const auto c = columns(listing[k + 1]);
    EXPECT_NEAR(c[4], wrapped, 1e-4);
    // The adjusted phase must follow the unwrapped line all the way to 3π at bin 32, not just
    // agree up to a multiple of 2π.
    EXPECT_NEAR(c[5], line, 1e-4);
  }
}

// ---------------------------------------------------------------------------
// Cross spectrum without coherence: Rxy(0) is the mean of x·y.

TEST(Spec2Test, ZeroLagCrossCorrelationIsTheMeanProduct) {
  const int32_t N = 64;
  Pass p(N, 'C', false);
  // Zero-mean channels without content at the highest bin, sharing bins 3 and 7.
  std::vector<float> x, y;
  double sum = 0.0;
  for (int r = 0; r < 3; ++r)
    for (int32_t n = 0; n < N; ++n) {
      const double t = 2.0 * M_PI * n / N;
      // Only the shared bins add to the mean product: bin 3 gives 0.8/2·cos 0.4 = 0.3684 and bin 7
      // gives −0.5/2·cos 1 = −0.1351, about 0.2333 together. Bins 12 and 20 each occur in one
      // channel and average out.
      const float a = static_cast<float>(std::sin(3 * t + r) + 0.5 * std::cos(7 * t) + 0.3 * std::sin(12 * t));
      const float b =
          static_cast<float>(0.8 * std::sin(3 * t + r + 0.4) - std::cos(7 * t + 1.0) + 0.6 * std::cos(20 * t));
      x.push_back(a);
      y.push_back(b);
      sum += double(a) * double(b);
    }
  p.load(x, y);
  ASSERT_EQ(p.go(), 0);
  // The spectral sum leaves out frequency 0 and gives the highest bin double weight. It equals
  // this time average only because the signals have nothing at either place.
  const double mean = sum / (3 * N);
  const auto listing = p.listing();
  ASSERT_EQ(listing.size(), 34u);
  EXPECT_NEAR(columns(listing[0]).at(0), mean, 1e-4 * std::fabs(mean));
  EXPECT_EQ(listing[1], "");
  EXPECT_EQ(columns(listing[2]).size(), 5u);
  const std::string label = "\r\n" + blanks(20) + "Rxy(0) = E [x(t) y(t)] = ";
  const size_t at = p.console.find(label);
  ASSERT_NE(at, std::string::npos) << p.console;
  EXPECT_NEAR(std::strtod(p.console.substr(at + label.size(), 15).c_str(), nullptr), mean, 1e-5 * std::fabs(mean));
  EXPECT_FALSE(testsupport::fileExists(names::hostPath(p.fileNames.errorListing)));
  EXPECT_EQ(p.console.find("Writing " + names::shown(p.fileNames.errorListing)), std::string::npos);
}

// ---------------------------------------------------------------------------
// Auto spectra of both channels.

// c + A·sin(2π·k·n/N) over R records.
std::vector<float> sine(int32_t N, int R, double c, double A, int32_t k) {
  std::vector<float> v;
  // Every record starts again at n = 0 and holds k whole cycles, so the sine falls into bin k
  // alone and no record cancels another in an average.
  for (int r = 0; r < R; ++r)
    for (int32_t n = 0; n < N; ++n) v.push_back(static_cast<float>(c + A * std::sin(2.0 * M_PI * k * n / N)));
  return v;
}

TEST(Spec2Test, PowerOfASineBesideAChannelOfZeros) {
  struct Case {
    bool taper, overlap;
    const char* error;
  };
  const Case cases[] = {{false, false, ".50000"}, {true, false, ".70711"}, {true, true, ".50000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("taper ") + (c.taper ? "yes" : "no") + ", overlap " + (c.overlap ? "yes" : "no"));
    Pass p(32, 'P', false);
    p.run.options.taper = c.taper;
    p.run.options.overlap = c.overlap;
    p.load(sine(32, 2, 0.5, 2.0, 5), std::vector<float>(64, 0.0f));
    // The random error uses this count and not the 2 records averaged: 1/√4 = .5, and √2/√4 =
    // .70711 for tapering without overlap. The densities stay the same in all three cases, as the
    // options do not make the pass taper the records itself.
    p.in.dataRecords = 4;
    ASSERT_EQ(p.go(), 0);
    const auto listing = p.listing();
    ASSERT_EQ(listing.size(), 18u);
    // Means 0.5 and 0, RMS 2/√2 and 0.
    EXPECT_EQ(listing[0],
              "     .50000  "
              "    1.41421  "
              "     .00000  "
              "     .00000  ");
    EXPECT_EQ(listing[1], "");
    for (int32_t k = 1; k <= 16; ++k) {
      SCOPED_TRACE("bin " + std::to_string(k));
      const auto v = columns(listing[k + 1]);
      // Columns 2 and 4 are the densities of channels 1 and 2; each is followed by its base-ten
      // logarithm.
      ASSERT_EQ(v.size(), 6u);
      EXPECT_NEAR(v[0], k * 31.25, 1e-6 * k * 31.25);
      if (k == 5) {
        EXPECT_NEAR(v[2], 4.0 * 32 * 0.001 / 2, 1e-6);  // A²·N·Δt/2
      }
      // The shared transform leaves only rounding residue of channel 1 in channel 2.
      EXPECT_LT(v[4], 1e-12);
    }
    const std::string expected =
        blanks(28) + "mean" + blanks(10) + "rms" + "\r\n" + blanks(20) + "     .50000    " + "     1.4142    ";
    EXPECT_NE(p.console.find(expected), std::string::npos) << p.console;
    EXPECT_NE(p.console.find("\r\n\r\n" + blanks(24) + "norm. random error = " + c.error), std::string::npos)
        << p.console;
  }
}

TEST(Spec2Test, PowerDensitiesOfZeroAreFloored) {
  // A constant beside zeros: every density is exactly 0 and listed as 1.0E-20.
  Pass p(16, 'P', false);
  // The constant appears only at frequency 0, which this listing shows as a mean and not as a bin.
  // The floor keeps the logarithm finite, at −20 where log10(0) would be minus infinity.
  p.load(std::vector<float>(16, 0.25f), std::vector<float>(16, 0.0f));
  ASSERT_EQ(p.go(), 0);
  const auto listing = p.listing();
  ASSERT_EQ(listing.size(), 10u);
  EXPECT_EQ(listing[0],
            "     .25000  "
            "     .00000  "
            "     .00000  "
            "     .00000  ");
  // Character 23 is where the density columns begin, after frequency and its logarithm.
  for (int32_t k = 1; k <= 8; ++k)
    EXPECT_EQ(listing[k + 1].substr(23), "      .10000E-19   -20.00000      .10000E-19   -20.00000");
}

TEST(Spec2Test, AmplitudeOfBothChannels) {
  Pass p(32, 'A', false);
  p.load(sine(32, 3, 0.5, 2.0, 5), sine(32, 3, -0.25, 0.5, 9));
  ASSERT_EQ(p.go(), 0);
  const auto listing = p.listing();
  ASSERT_EQ(listing.size(), 17u);
  // Frequency 0: 1.0E-20 and −20.0, then Δt·N·c for each channel.
  EXPECT_EQ(listing[0],
            "     .10000E-19  "
            "    -20.000      "
            "     .16000E-01  "
            "    -.80000E-02  ");
  for (int32_t k = 1; k <= 16; ++k) {
    SCOPED_TRACE("bin " + std::to_string(k));
    const auto v = columns(listing[k]);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_NEAR(v[0], k * 31.25, 1e-6 * k * 31.25);
    EXPECT_NEAR(v[1], std::log10(k * 31.25), 6e-5);                // G15.5: five digits
    EXPECT_NEAR(v[2], k == 5 ? 0.001 * 32 * 2.0 / 2 : 0.0, 1e-6);  // Δt·N·A/2
    EXPECT_NEAR(v[3], k == 9 ? 0.001 * 32 * 0.5 / 2 : 0.0, 1e-6);
  }
  EXPECT_EQ(p.console.find("mean"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Records read and the record count of the random errors.

TEST(Spec2Test, OverlapLeavesTheLastRecordOut) {
  Pass p(16, 'C', true);
  p.run.options.taper = true;
  p.run.options.overlap = true;
  std::vector<float> x = noise(6 * 16, 3);
  for (int32_t i = 5 * 16; i < 6 * 16; ++i) x[i] = 1.0e6f;  // would swamp every sum
  p.load(x, x);
  p.in.records = 5;
  p.in.dataRecords = 3;
  ASSERT_EQ(p.go(), 0);

  std::string progress = "\r\n\r\n" + blanks(24) + "Transforming record 0001";
  for (int r = 2; r <= 5; ++r) progress += "\r" + blanks(24) + "Transforming record 000" + std::to_string(r);
  progress += "\r\n\r\n" + blanks(24) + "Record 0006 was discarded for each channel.";
  EXPECT_EQ(p.console.substr(0, progress.size()), progress);
  EXPECT_EQ(p.console.find("NSD"), std::string::npos);  // half = 8 is adjusted

  double sum = 0.0;
  for (int32_t i = 0; i < 5 * 16; ++i) sum += x[i];
  EXPECT_NEAR(p.result.mean[0], sum / 80.0, 1e-6);
  EXPECT_EQ(p.result.mean[1], p.result.mean[0]);
  for (const std::string& line : p.errorListing()) EXPECT_EQ(line.substr(26, 11), "     .57735");
}

TEST(Spec2Test, TaperingWithoutOverlapDoublesTheErrorVariance) {
  struct Case {
    bool taper, overlap;
    const char* magnitude;
  };
  const Case cases[] = {{false, false, "     .57735"}, {true, false, "     .81650"}};  // 1/√3, √2/√3
  for (const Case& c : cases) {
    Pass p(16, 'C', true);
    p.run.options.taper = c.taper;
    p.run.options.overlap = c.overlap;
    const std::vector<float> x = noise(3 * 16, 4);
    p.load(x, x);
    ASSERT_EQ(p.go(), 0);
    const auto errors = p.errorListing();
    ASSERT_EQ(errors.size(), 8u);
    for (const std::string& line : errors) EXPECT_EQ(line.substr(26, 11), c.magnitude) << c.taper;
  }
}

TEST(Spec2Test, ShortRecordsKeepThePhase) {
  Pass p(8, 'C', true);
  const std::vector<float> x = noise(2 * 8, 5);
  std::vector<float> y(x.size());
  for (int r = 0; r < 2; ++r)
    for (int32_t n = 0; n < 8; ++n) y[r * 8 + n] = x[r * 8 + (n + 5) % 8];
  p.load(x, y);
  ASSERT_EQ(p.go(), 0);
  EXPECT_NE(p.console.find("\r\n\r\n" + blanks(20) + "NSD too big or NPTS too small.\r\n" + blanks(20) +
                           "No adjustment of phase angle performed.\r\n\r\n" + blanks(24) + "Writing "),
            std::string::npos)
      << p.console;
  const auto listing = p.listing();
  ASSERT_EQ(listing.size(), 6u);
  // With no adjustment the two phase columns must agree character for character.
  for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(listing[k + 1].substr(52, 11), listing[k + 1].substr(64, 11));
}

// ---------------------------------------------------------------------------
// Failures.

TEST(Spec2Test, ListingThatCannotBeOpenedFails) {
  const std::string ioError = "\r\n\r\n" + blanks(12) + "Run-time I/O error : No such device or out of space !\r\n";
  for (bool errorListingOnly : {false, true}) {
    Pass p(16, 'C', true);
    const std::string missing = names::pad(p.dir.file("NODIR/A001X.PRN"));
    (errorListingOnly ? p.fileNames.errorListing : p.fileNames.listing) = missing;
    spectrum::resolveHostPaths(p.fileNames);
    const std::vector<float> x = noise(2 * 16, 6);
    p.load(x, x);
    EXPECT_EQ(p.go(), 1);
    ASSERT_GE(p.console.size(), ioError.size());
    EXPECT_EQ(p.console.substr(p.console.size() - ioError.size()), ioError);
    // The Rxy line comes only when the listing was written; the listing goes
    // in place only together with its error listing, so neither is there.
    EXPECT_EQ(p.console.find("Rxy(0)") != std::string::npos, errorListingOnly);
    EXPECT_EQ(p.listing().size(), 0u);
  }
}

}  // namespace
