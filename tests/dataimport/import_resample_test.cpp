// --resample: 48 kHz recordings converted to 50 kHz (20 µs) keep the tone's
// frequency and level; the passband is flat to 0.1 dB up to 0.9 × the old
// Nyquist frequency.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>

#include "import_support.h"
#include "run_program.h"
#include "test_bytes.h"

namespace {

using namespace importtest;
using testsupport::TempDir;

constexpr int kOldRate = 48000;
constexpr double kNewRate = 50000;
constexpr double kAmplitude = 0.5;

/// Imports a 2 s float WAV of one tone with the given options and analyses it.
PowerListing importTone(double frequency, const std::vector<std::string>& options, ImportRun& run) {
  TempDir dir;
  writeAudio(dir.file("t.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, kOldRate, 1,
             tone(2 * kOldRate, frequency, kOldRate, kAmplitude));
  std::vector<std::string> args = options;
  args.push_back(dir.file("t.wav"));
  args.push_back(dir.file("A001.DAT"));
  run = runImport(args);
  if (run.status != 0) return {};
  return powerOf(dir.path(), "A001", 'R');
}

TEST(DataImportResample, OneKilohertzAtFiftyKilohertz) {
  ImportRun resampledRun, roundedRun;
  PowerListing resampled = importTone(1000, {"--resample", "50000"}, resampledRun);
  ASSERT_EQ(resampledRun.status, 0) << resampledRun.err;
  EXPECT_TRUE(testsupport::contains(resampledRun.out, "Resampled: 48000 Hz to 50000 Hz"));
  EXPECT_TRUE(testsupport::contains(resampledRun.out, "interval 20 us"));
  // 2 s at 50 kHz are 100000 samples: 97 records of 1024, 672 dropped
  EXPECT_TRUE(testsupport::contains(resampledRun.out, "97 records")) << resampledRun.out;
  EXPECT_TRUE(testsupport::contains(resampledRun.out, "Dropped:  672 samples"));
  // The bin nearest 1 kHz at a spacing of 50000/1024 Hz is bin 20.
  double spacing = kNewRate / 1024;
  EXPECT_NEAR(resampled.peak(), 20 * spacing, 1e-3);
  EXPECT_NEAR(std::fabs(resampled.peak() - 1000), std::fabs(std::round(1000 / spacing) * spacing - 1000), 1e-3);
  EXPECT_NEAR(dB(resampled.rms, kAmplitude / std::sqrt(2.0)), 0.0, 0.1);

  PowerListing kept = importTone(1000, {"--round-interval"}, roundedRun);
  ASSERT_EQ(roundedRun.status, 0) << roundedRun.err;
  EXPECT_NEAR(dB(resampled.rms, kept.rms), 0.0, 0.1);
}

/// The amplitude of the tone of frequency f in the float records of a data
/// file, by a least-squares fit of a·sin + b·cos over the samples away from
/// both ends (where the resampler's filter starts and stops).
double fittedAmplitude(const std::string& dataFile, double f, double rate) {
  std::string bytes = testsupport::readFile(dataFile);
  size_t count = (bytes.size() - 28) / 4;
  double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
  for (size_t n = 2000; n + 2000 < count; ++n) {
    float y;
    std::memcpy(&y, bytes.data() + 28 + 4 * n, 4);
    double s = std::sin(2 * kPi * f * static_cast<double>(n) / rate),
           c = std::cos(2 * kPi * f * static_cast<double>(n) / rate);
    ss += s * s, cc += c * c, sc += s * c, ys += y * s, yc += y * c;
  }
  double det = ss * cc - sc * sc;
  double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  return std::hypot(a, b);
}

TEST(DataImportResample, PassbandFlatToNineTenthsOfTheOldNyquist) {
  for (double frequency : {20.0, 440.0, 5000.0, 12000.0, 18000.0, 20000.0, 21600.0}) {
    SCOPED_TRACE(frequency);
    TempDir dir;
    writeAudio(dir.file("t.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, kOldRate, 1,
               tone(kOldRate, frequency, kOldRate, kAmplitude));
    ImportRun run = runImport({"--resample", "50000", dir.file("t.wav"), dir.file("A001.DAT")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NEAR(dB(fittedAmplitude(dir.file("A001.DAT"), frequency, kNewRate), kAmplitude), 0.0, 0.1);
  }
}

// Downsampling to 1 kHz: a 50 Hz tone read in segments, many of them in
// 8 s at 192 kHz, comes out as the tone itself at every sample away from the
// ends (one continuous converter errs by 3.4e-7), not with glitches of up to
// 2e-3 at the segment boundaries.
TEST(DataImportResample, DownsampledToneHasNoGlitchAtTheCuts) {
  for (int rate : {192000, 48000}) {
    SCOPED_TRACE(rate);
    TempDir dir;
    writeAudio(dir.file("t.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 1,
               tone(static_cast<size_t>(8 * rate), 50, rate, kAmplitude));
    ImportRun run = runImport({"--resample", "1000", dir.file("t.wav"), dir.file("A001.DAT")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string bytes = testsupport::readFile(dir.file("A001.DAT"));
    const size_t count = (bytes.size() - 28) / 4;
    ASSERT_GE(count, 7000U);  // 8000 samples, in whole records of 1024
    double worst = 0;
    size_t at = 0;
    // The tone starts and stops at once: the filter rings for a tenth of a second there.
    for (size_t n = 100; n < count; ++n) {
      float y;
      std::memcpy(&y, bytes.data() + 28 + 4 * n, 4);
      double error = std::fabs(y - kAmplitude * std::sin(2 * kPi * 50 * static_cast<double>(n) / 1000));
      if (error > worst) worst = error, at = n;
    }
    EXPECT_LT(worst, 2e-6) << "at sample " << at;
  }
}

}  // namespace
