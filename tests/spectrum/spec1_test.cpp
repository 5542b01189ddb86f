// The one-channel transform pass on scratch files made by the test: which
// records enter the average (pairs, odd counts, the discarded record), the
// scaling of the power and amplitude spectra and of the mean, and the
// normalised random error.
#include "transform_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "names.h"
#include "run_program.h"
#include "spectrum_policy.h"

namespace {

using spectrum::FileNames;
using spectrum::ScratchFile;
using spectrum::ScratchHeader;
using spectrum::TransformInput;

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t N = 16;
constexpr float kDt = 1.0f / 64.0f;  // 15625 microseconds

/// Record r (1-based): a cosine of amplitude 1 at bin r on top of the offset r/2,
/// so that each record's spectrum and mean tell whether it entered the average.
std::vector<float> record(int r) {
  std::vector<float> v(N);
  for (int i = 0; i < N; ++i) v[static_cast<size_t>(i)] = static_cast<float>(0.5 * r + std::cos(2.0 * kPi * r * i / N));
  return v;
}

/// The one-channel transform stage over `input`; S1 gets the channel's
/// amplitudes or densities (bin k at k - 1), S2 stays as it is.
spectrum::TransformResult transformOneChannel(const TransformInput& in, const FileNames& names, ScratchFile input[2],
                                              std::vector<float>& S1, std::vector<float>&) {
  spectrum::TransformDriver transform(in, names);
  spectrum::TransformResult result = spectrum::transformFiles(transform, input, 1);
  if (const auto* a = std::get_if<spectrum::AmplitudeSpectra>(&result.outcome.spectra)) S1 = a->amplitude[0];
  if (const auto* p = std::get_if<spectrum::PowerSpectra>(&result.outcome.spectra)) S1 = p->density[0];
  return result;
}

struct Pass {
  testsupport::TempDir dir;
  spectrum::RunOptions options;
  TransformInput in;
  FileNames names;
  std::vector<float> S1 = std::vector<float>(N), S2 = std::vector<float>(N);
  std::string console;
  spectrum::TransformResult result;

  /// Writes `records` records to the input file and runs SPEC1 with the
  /// transform input the per-file sequence would build.
  void go(char type, int records, bool taper, bool overlap, int dataRecords) {
    options.channels = 1;
    options.spectrumType = spectrum::spectrumTypeOf(type);
    options.taper = taper;
    options.overlap = overlap;
    ScratchFile input[2];  // the one channel's file is input[0]
    ASSERT_TRUE(input[0].create(dir.file("A001.TAP"), ScratchHeader{1, 4 * N, static_cast<int16_t>(records), 15625}));
    for (int r = 1; r <= records; ++r) ASSERT_TRUE(input[0].append(record(r).data(), N));
    ScratchHeader back;
    ASSERT_TRUE(input[0].rewindAndReadHeader(back));
    in = spectrum::transformInput(options, spectrum::makeConstants(), spectrum::recordLayout(back.recordBytes), kDt,
                                  back.NUMREC, static_cast<int16_t>(dataRecords));
    EXPECT_EQ(in.layout.exponent, 4);
    names.listing = names::pad(dir.file(std::string("A001") + type + ".PRN"));
    spectrum::resolveHostPaths(names);
    testing::internal::CaptureStdout();
    result = transformOneChannel(in, names, input, S1, S2);
    console = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(testsupport::fileExists(dir.file("A001.TAP")));
    EXPECT_FALSE(input[0].isOpen());
  }
};

size_t count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

TEST(Spec1Test, PairsOddCountsAndTheDiscardedRecord) {
  struct Case {
    const char* name;
    int records;  ///< records in the input file
    bool overlap;
    int averageCount;  ///< records whose spectra are averaged
    int discarded;     ///< the record named in the discard line, 0 for none
    const char* lastPair;
  } cases[] = {
      {"4 records", 4, false, 4, 0, "0003 and 0004"},
      {"5 records: record 5 once, from XI = XR", 5, false, 5, 6, "0005 and 0006"},
      {"1 record", 1, false, 1, 2, "0001 and 0002"},
      {"6 tapered records of 3 with overlap: record 6 is dropped", 6, true, 5, 6, "0005 and 0006"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pass pass;
    pass.go('P', c.records, c.overlap, c.overlap, c.overlap ? c.records / 2 : c.records);
    ASSERT_EQ(pass.result.status, 0);
    // G(k) = (2Δt/N)·|X(k)|²/count with |X(r)| = N/2 for the one record at bin r.
    const double g = 2.0 * kDt / N * (N / 2.0) * (N / 2.0) / c.averageCount;
    for (int k = 1; k <= N / 2; ++k) {
      SCOPED_TRACE("bin " + std::to_string(k));
      if (k <= c.averageCount)
        EXPECT_NEAR(pass.S1[static_cast<size_t>(k - 1)], g, 1e-5 * g);
      else
        EXPECT_LT(pass.S1[static_cast<size_t>(k - 1)], 1e-10 * g);
    }
    // The mean over the averaged records: offsets 0.5, 1.0, … of records 1 … count.
    const double mean = 0.5 * (c.averageCount + 1) / 2.0;
    EXPECT_NEAR(pass.result.mean[0], mean, 1e-6);
    EXPECT_EQ(count(pass.console, "was discarded."), c.discarded ? 1u : 0u);
    if (c.discarded) {
      char line[64];
      std::snprintf(line, sizeof line, "\r\n\r\n                        Record %04d was discarded.", c.discarded);
      EXPECT_NE(pass.console.find(line), std::string::npos) << pass.console;
    }
    EXPECT_NE(pass.console.find("Transforming records " + std::string(c.lastPair)), std::string::npos);
    EXPECT_EQ(count(pass.console, "Transforming records"), static_cast<size_t>((c.records + 1) / 2));
  }
}

TEST(Spec1Test, AmplitudeScaling) {
  // 3 records: the amplitude at bin r is Δt·|X(r)|/count = Δt·(N/2)/3; the
  // zero-frequency amplitude is Δt × the sum of the record sums / count.
  Pass pass;
  pass.go('A', 3, false, false, 3);
  ASSERT_EQ(pass.result.status, 0);
  const double a = kDt * (N / 2.0) / 3;
  for (int k = 1; k <= N / 2; ++k) {
    SCOPED_TRACE("bin " + std::to_string(k));
    if (k <= 3)
      EXPECT_NEAR(pass.S1[static_cast<size_t>(k - 1)], a, 1e-5 * a);
    else
      EXPECT_LT(pass.S1[static_cast<size_t>(k - 1)], 1e-5 * a);
  }
  EXPECT_NEAR(pass.result.mean[0], kDt * N * (0.5 + 1.0 + 1.5) / 3, 1e-6);
  EXPECT_EQ(pass.console.find("random error"), std::string::npos);
}

TEST(Spec1Test, RandomError) {
  struct Case {
    int16_t records;
    bool taperWithoutOverlap;
    double expected;
  } cases[] = {
      {3, false, 1 / std::sqrt(3.0)},  // .57735
      {4, false, 0.5},
      {4, true, std::sqrt(2.0) / 2},  // .70711
      {1, false, 1.0},
      {2, true, 1.0},
      {16383, false, 1 / std::sqrt(16383.0)},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(spectrum::randomError(c.records, c.taperWithoutOverlap), c.expected, 1e-6)
        << c.records << " records, tapered without overlap " << c.taperWithoutOverlap;
}

}  // namespace

TEST(Spec1Test, AScratchFileShorterThanItsHeaderSaysIsAnIoError) {
  // The header promises 4 records, the file holds 3: the pass must not reuse
  // record 3 as record 4 and list a spectrum.
  testsupport::TempDir dir;
  spectrum::RunOptions options;
  options.channels = 1;
  options.spectrumType = spectrum::SpectrumType::power;
  ScratchFile input[2];  // the one channel's file is input[0]
  ASSERT_TRUE(input[0].create(dir.file("A001.TRF"), ScratchHeader{1, 4 * N, 4, 15625}));
  for (int r = 1; r <= 3; ++r) ASSERT_TRUE(input[0].append(record(r).data(), N));
  ScratchHeader back;
  ASSERT_TRUE(input[0].rewindAndReadHeader(back));
  const TransformInput in =
      spectrum::transformInput(options, spectrum::makeConstants(), spectrum::recordLayout(4 * N), kDt, 4, 4);
  FileNames names;
  names.listing = names::pad(dir.file("A001P.PRN"));
  spectrum::resolveHostPaths(names);
  std::vector<float> S1(N), S2(N);
  testing::internal::CaptureStdout();
  const spectrum::TransformResult result = transformOneChannel(in, names, input, S1, S2);
  std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(console.find("Transforming records 0003 and 0004\r\n\r\n            Run-time I/O error : No such device"
                         " or out of space !"),
            std::string::npos)
      << console;
  EXPECT_FALSE(testsupport::fileExists(dir.file("A001P.PRN")));
}
