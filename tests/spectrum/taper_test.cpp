// TAPER on real scratch files: which prepared records and halves make each
// tapered record, with and without overlap, for one and two channels, and the
// wrap-around segment read after rewinding the prepared files.
#include "taper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "names.h"
#include "run_program.h"
#include "window.h"

namespace {

using spectrum::ScratchFile;
using spectrum::ScratchHeader;

constexpr int32_t N = 8, kHalf = 4;

/// Value i of record r of channel c: it names its channel, record and sample.
float value(int c, int r, int i) { return static_cast<float>(1000 * c + 100 * r + i); }

struct Files {
  testsupport::TempDir dir;
  ScratchFile prepared[2], tapered[2];
  std::vector<float> WT = std::vector<float>(N);
  float WNORM;

  /// Writes `records` prepared records per channel and leaves the files after their headers.
  Files(int channels, int16_t records, bool overlap)
      : WNORM(spectrum::windowWeights(spectrum::Window::hanning, N, spectrum::tukeyLength(N), 3.14159274f, WT.data())) {
    const char* in[2] = {"A001.TRF", "A001.TR2"};
    const char* out[2] = {"A001.TAP", "A001.TP2"};
    for (int c = 0; c < channels; ++c) {
      EXPECT_TRUE(prepared[c].create(dir.file(in[c]), ScratchHeader{2, 4 * N, records, 1000}));
      for (int r = 1; r <= records; ++r) {
        std::vector<float> rec(N);
        for (int i = 0; i < N; ++i) rec[static_cast<size_t>(i)] = value(c, r, i);
        EXPECT_TRUE(prepared[c].append(rec.data(), N));
      }
      ScratchHeader back;
      EXPECT_TRUE(prepared[c].rewindAndReadHeader(back));
      const int16_t written = overlap ? static_cast<int16_t>(2 * records) : records;
      EXPECT_TRUE(tapered[c].create(dir.file(out[c]), ScratchHeader{2, 4 * N, written, 1000}));
    }
  }

  /// Tapered record k (1-based) of channel c, read from the written file.
  std::vector<float> taperedRecord(int c, int k) {
    ScratchHeader back;
    EXPECT_TRUE(tapered[c].rewindAndReadHeader(back));
    std::vector<float> rec(N);
    for (int j = 1; j <= k; ++j) EXPECT_TRUE(tapered[c].read(rec.data(), N));
    return rec;
  }

  /// What record `first`'s second half followed by record `second`'s first half
  /// tapers into (second 0: the whole record `first`).
  std::vector<float> expected(int c, int first, int second) const {
    std::vector<float> rec(N);
    for (int i = 0; i < N; ++i) {
      float x = second == 0 ? value(c, first, i) : i < kHalf ? value(c, first, kHalf + i) : value(c, second, i - kHalf);
      rec[static_cast<size_t>(i)] =
          second == 0 ? WT[static_cast<size_t>(i)] * x * WNORM : x * WT[static_cast<size_t>(i)] * WNORM;
    }
    return rec;
  }
};

TEST(TaperTest, RecordsAndOverlappedSegmentsInTheirOrder) {
  struct Case {
    const char* name;
    int channels;
    bool overlap;
    int threads;
    std::vector<std::pair<int, int>> records;  ///< (first, second) of each tapered record
  } cases[] = {
      {"three records, no overlap", 1, false, 1, {{1, 0}, {2, 0}, {3, 0}}},
      // The sixth joins the second half of record 3 to the first half of record 1.
      {"three records with overlap", 1, true, 1, {{1, 0}, {1, 2}, {2, 0}, {2, 3}, {3, 0}, {3, 1}}},
      {"two channels with overlap", 2, true, 1, {{1, 0}, {1, 2}, {2, 0}, {2, 3}, {3, 0}, {3, 1}}},
      {"two channels with overlap, three threads", 2, true, 3, {{1, 0}, {1, 2}, {2, 0}, {2, 3}, {3, 0}, {3, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Files files(c.channels, 3, c.overlap);
    const spectrum::TaperInput in{c.channels,  c.overlap, spectrum::recordLayout(4 * N), 3, files.WT.data(),
                                  files.WNORM, c.threads};
    testing::internal::CaptureStdout();
    const int32_t status = spectrum::TAPER(in, files.prepared, files.tapered);
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0);
    EXPECT_NE(console.find("Tapering record " + std::string(c.overlap ? "0006" : "0003")), std::string::npos);
    for (int ch = 0; ch < c.channels; ++ch)
      for (size_t k = 0; k < c.records.size(); ++k) {
        SCOPED_TRACE("channel " + std::to_string(ch + 1) + ", tapered record " + std::to_string(k + 1));
        EXPECT_EQ(files.taperedRecord(ch, static_cast<int>(k + 1)),
                  files.expected(ch, c.records[k].first, c.records[k].second));
      }
  }
}

TEST(TaperTest, APreparedFileShorterThanItsHeaderSaysIsAnIoError) {
  Files files(1, 3, false);
  const spectrum::TaperInput in{1, false, spectrum::recordLayout(4 * N), 4, files.WT.data(), files.WNORM, 2};
  testing::internal::CaptureStdout();
  const int32_t status = spectrum::TAPER(in, files.prepared, files.tapered);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 1);
  EXPECT_NE(console.find("Run-time I/O error : No such device or out of space !"), std::string::npos) << console;
}

}  // namespace
