// The one-channel transform pass as the stream runs it over a data file of
// real samples: which records enter the average (pairs, odd counts, the
// discarded record, the overlapped segments), the scaling of the power and
// amplitude spectra and of the mean, and the normalised random error.
#include "stages/stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "common/console.h"
#include "common/datafile.h"
#include "common/names.h"
#include "engine/spectrum_policy.h"
#include "report/console_record_report.h"
#include "report/transform_driver.h"
#include "run_program.h"
#include "test_bytes.h"

namespace {

using spectrum::FileNames;
using spectrum::TransformInput;

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t N = 32, kHalf = N / 2;
constexpr int32_t kMicros = 15625;
constexpr float kDt = 1.0f / 64.0f;

/// Record r (1-based): a cosine of amplitude 1 at bin r on top of the offset r/2,
/// so that each record's spectrum and mean tell whether it entered the average.
std::vector<float> record(int r) {
  std::vector<float> v(N);
  for (int i = 0; i < N; ++i) v[static_cast<size_t>(i)] = static_cast<float>(0.5 * r + std::cos(2.0 * kPi * r * i / N));
  return v;
}

/// The Min Side Lobe window of 32 points and its WNORM, from the reference
/// weights of tests/data/gen_window_weights.py.
struct Window {
  std::vector<float> WT = std::vector<float>(N);
  float WNORM = 0.0f;
  Window() {
    std::ifstream in(std::string(SUITE_TEST_DATA) + "/window_weights.txt");
    std::string line;
    int found = 0;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      char letter = 0;
      int n = 0, i = 0;
      std::string hex;
      words >> letter >> n >> i >> hex;
      if (letter != 'S' || n != N) continue;
      const uint32_t bits = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
      float v;
      std::memcpy(&v, &bits, 4);
      (i == 0 ? WNORM : WT[static_cast<size_t>(i - 1)]) = v;
      ++found;
    }
    EXPECT_EQ(found, N + 1) << "window_weights.txt lacks S 32";
  }
};

/// What a tapered record of the pass holds, in double: the second half of
/// `first` followed by the first half of `second` (second 0: the whole
/// record `first`), weighted by the window.
std::vector<double> tapered(const Window& w, int first, int second) {
  const std::vector<float> a = record(first), b = record(second == 0 ? first : second);
  std::vector<double> x(N);
  for (int i = 0; i < N; ++i) {
    const float v = second == 0 ? a[static_cast<size_t>(i)]
                    : i < kHalf ? a[static_cast<size_t>(kHalf + i)]
                                : b[static_cast<size_t>(i - kHalf)];
    x[static_cast<size_t>(i)] = double(v) * w.WT[static_cast<size_t>(i)] * w.WNORM;
  }
  return x;
}

std::vector<double> untapered(int r) {
  const std::vector<float> v = record(r);
  return std::vector<double>(v.begin(), v.end());
}

/// |X(k)|² of the discrete transform X(k) = Σ x(n) exp(−2πi nk/N), in double.
double power(const std::vector<double>& x, int k) {
  std::complex<double> s = 0.0;
  for (int n = 0; n < N; ++n) s += x[static_cast<size_t>(n)] * std::polar(1.0, -2.0 * kPi * n * k / N);
  return std::norm(s);
}

/// One data file of `records` records through the stream and the transform
/// stage, as the per-file sequence runs them (without scratch files).
struct Pass {
  testsupport::TempDir dir;
  spectrum::RunOptions options;
  TransformInput in;
  FileNames names;
  std::vector<float> S1 = std::vector<float>(N), S2 = std::vector<float>(N);
  std::string console;
  spectrum::TransformResult result;

  void go(char type, int records, const Window* window, bool overlap, int threads) {
    std::string bytes = testsupport::dataHeader(1, 4 * N, records, kMicros);
    for (int r = 1; r <= records; ++r)
      for (float v : record(r)) bytes += testsupport::f32(v);
    testsupport::writeFile(dir.file("A001.DAT"), bytes);
    options.channels = 1;
    options.spectrumType = spectrum::spectrumTypeOf(type);
    options.taper = window != nullptr;
    options.overlap = overlap;
    spectrum::RecordPassInput pass;
    pass.NUMREC = static_cast<int16_t>(records);
    pass.points = N;
    pass.recordLength = static_cast<float>(N);
    pass.dt = kDt;
    pass.realSamples = true;
    pass.channel[0].conversion = spectrum::Conversion::real;
    pass.channel[0].trend = spectrum::Trend::none;
    pass.channel[0].filter = filter::Kind::none;
    const int16_t inputs = static_cast<int16_t>(overlap ? 2 * records : records);
    in = spectrum::transformInput(options, spectrum::makeConstants(), spectrum::recordLayout(4 * N), kDt, inputs,
                                  static_cast<int16_t>(records));
    names.listing = names::pad(dir.file(std::string("A001") + type + ".PRN"));
    spectrum::resolveHostPaths(names);
    spectrum::StreamTaper taper;
    if (window) taper = spectrum::StreamTaper{true, overlap, window->WT.data(), window->WNORM};
    std::FILE* data = std::fopen(dir.file("A001.DAT").c_str(), "rb");
    ASSERT_NE(data, nullptr);
    datafile::Header header;
    ASSERT_TRUE(datafile::readHeader(data, header));
    spectrum::TransformDriver transform(in, names);
    testing::internal::CaptureStdout();
    {
      spectrum::ConsoleRecordReport report(1, console::out());
      spectrum::RecordPreparer prep(pass, spectrum::streamWorkers(threads), report);
      spectrum::runStream(threads, prep, pass, data, spectrum::StreamFiles{}, taper, transform.engine());
      EXPECT_FALSE(prep.stopped());
    }
    transform.printLines();
    result = transform.finish();
    if (const auto* a = std::get_if<spectrum::AmplitudeSpectra>(&result.outcome.spectra)) S1 = a->amplitude[0];
    if (const auto* p = std::get_if<spectrum::PowerSpectra>(&result.outcome.spectra)) S1 = p->density[0];
    console::out().flush();
    console = testing::internal::GetCapturedStdout();
    std::fclose(data);
  }
};

size_t count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

TEST(Spec1Test, PairsOddCountsOverlapAndTheDiscardedRecord) {
  const Window window;
  struct Case {
    const char* name;
    int records;  ///< records in the data file
    bool overlap;
    std::vector<std::vector<double>> averaged;  ///< the records whose spectra are averaged, in double
    int discarded;                              ///< the record named in the discard line, 0 for none
    const char* lastPair;
    int pairs;
  } cases[] = {
      {"4 records", 4, false, {untapered(1), untapered(2), untapered(3), untapered(4)}, 0, "0003 and 0004", 2},
      {"5 records: record 5 once, as both parts",
       5,
       false,
       {untapered(1), untapered(2), untapered(3), untapered(4), untapered(5)},
       6,
       "0005 and 0006",
       3},
      {"1 record", 1, false, {untapered(1)}, 2, "0001 and 0002", 1},
      // Records 1, (1, 2), 2, (2, 3), 3, (3, 1): the closing segment is dropped.
      {"3 records with overlap: the closing segment is dropped",
       3,
       true,
       {tapered(window, 1, 0), tapered(window, 1, 2), tapered(window, 2, 0), tapered(window, 2, 3),
        tapered(window, 3, 0)},
       6,
       "0005 and 0006",
       3},
  };
  for (const Case& c : cases)
    for (int threads : {1, 3}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      Pass pass;
      pass.go('P', c.records, c.overlap ? &window : nullptr, c.overlap, threads);
      ASSERT_EQ(pass.result.status, 0) << pass.console;
      // G(k) = (2Δt/N)·Σ|X(k)|²/count over the averaged records.
      const double count = static_cast<double>(c.averaged.size());
      std::vector<double> g(kHalf + 1, 0.0);
      double largest = 0.0, mean = 0.0;
      for (int k = 1; k <= kHalf; ++k) {
        for (const std::vector<double>& x : c.averaged) g[static_cast<size_t>(k)] += power(x, k);
        g[static_cast<size_t>(k)] *= 2.0 * kDt / N / count;
        largest = std::max(largest, g[static_cast<size_t>(k)]);
      }
      for (const std::vector<double>& x : c.averaged)
        for (double v : x) mean += v / (count * N);
      for (int k = 1; k <= kHalf; ++k)
        EXPECT_NEAR(pass.S1[static_cast<size_t>(k - 1)], g[static_cast<size_t>(k)], 1e-5 * largest) << "bin " << k;
      EXPECT_NEAR(pass.result.mean[0], mean, 1e-6);
      EXPECT_EQ(::count(pass.console, "was discarded."), c.discarded ? 1u : 0u);
      if (c.discarded) {
        char line[64];
        std::snprintf(line, sizeof line, "\r\n\r\n                        Record %04d was discarded.", c.discarded);
        EXPECT_NE(pass.console.find(line), std::string::npos) << pass.console;
      }
      EXPECT_NE(pass.console.find("Transforming records " + std::string(c.lastPair)), std::string::npos);
      EXPECT_EQ(::count(pass.console, "Transforming records"), static_cast<size_t>(c.pairs));
    }
}

TEST(Spec1Test, AmplitudeScaling) {
  // 3 records: the amplitude at bin r is Δt·|X(r)|/count = Δt·(N/2)/3; the
  // zero-frequency amplitude is Δt × the sum of the record sums / count.
  Pass pass;
  pass.go('A', 3, nullptr, false, 1);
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
