// The bytes of spectrum's tapered-record files against the reference records
// of tests/data/gen_tapered_records.py: every record and overlapped segment,
// the closing segment (n, 1) of record n's second half and record 1's first
// half among them, for one and two channels and any thread count.
//
// The files are kept by the preloaded library of tests/support/disk_shim.cpp,
// which links each scratch file into a folder of its own before it is deleted.
#include "disk_shim.h"
#include "run_program.h"
#include "test_bytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace testsupport;

constexpr int kMicros = 15625;

/// The reference file: the counts of the data file and the tapered records.
struct Reference {
  int points = 0, records = 0;
  int gains[2] = {0, 0};
  std::map<std::pair<int, int>, std::vector<int>> counts;  ///< by (channel, record)
  std::map<int, std::string> taperedBytes;                 ///< by channel: records 1 ... 2n, little-endian

  Reference() {
    std::ifstream in(std::string(SUITE_TEST_DATA) + "/tapered_records.txt");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string kind;
      words >> kind;
      if (kind == "points") words >> points;
      if (kind == "records") words >> records;
      if (kind == "gains") words >> gains[0] >> gains[1];
      int c = 0, r = 0;
      if (kind == "count") {
        words >> c >> r;
        std::vector<int>& v = counts[{c, r}];
        for (int value; words >> value;) v.push_back(value);
      }
      if (kind == "tapered") {
        words >> c >> r;
        for (std::string hex; words >> hex;)
          taperedBytes[c] += le32(static_cast<int64_t>(std::stoul(hex, nullptr, 16)));
      }
    }
  }

  /// The data file of channels 1 ... channels, their samples interleaved.
  std::string dataFile(int channels) const {
    std::string s = dataHeader(channels, 2 * channels * points, records, kMicros, gains[0], gains[1]);
    for (int r = 1; r <= records; ++r)
      for (int i = 0; i < points; ++i)
        for (int c = 1; c <= channels; ++c) s += le16(counts.at({c, r})[static_cast<size_t>(i)]);
    return s;
  }

  /// Channel c's tapered-record file of a run on `channels` channels: its header and the records.
  std::string taperedFile(int channels, int c) const {
    return le16(channels) + le32(4 * points) + le16(2 * records) + le32(kMicros) + taperedBytes.at(c);
  }
};

/// "" when `got` is `expected`, else where they first differ: the header, or
/// value i of tapered record j (both 1-based), or the size.
std::string firstDifference(const std::string& got, const std::string& expected, int points) {
  if (got.compare(0, 12, expected, 0, 12) != 0) return "the header differs";
  for (size_t at = 12; at < got.size() && at < expected.size(); ++at)
    if (got[at] != expected[at]) {
      const size_t value = (at - 12) / 4;
      return "tapered record " + std::to_string(value / static_cast<size_t>(points) + 1) + ", value " +
             std::to_string(value % static_cast<size_t>(points) + 1) + " differs";
    }
  if (got.size() != expected.size())
    return std::to_string(got.size()) + " bytes instead of " + std::to_string(expected.size());
  return "";
}

/// The kept file whose name ends with `name` ("" when there is none).
std::string kept(const TempDir& dir, const std::string& name) {
  for (const std::string& entry : listDir(dir.path()))
    if (entry.size() > name.size() && entry.compare(entry.size() - name.size(), name.size(), name) == 0)
      return readFile(dir.file(entry));
  return "";
}

TEST(SpectrumTaperedFile, HoldsEveryRecordAndSegmentOfTheReference) {
  if (!kPreloadWorks) GTEST_SKIP() << "no preloaded library under a sanitizer";
  const Reference ref;
  ASSERT_EQ(ref.taperedBytes.size(), 2u) << "tapered_records.txt not read";
  ASSERT_EQ(ref.taperedBytes.at(1).size(), static_cast<size_t>(2 * ref.records * 4 * ref.points));
  // Volts, mean removed, no filter; power; Hanning window with overlap.
  const std::string channel = "V\nN\nM\nN\n", taper = "P\nY\nH\nY\n";
  for (const int channels : {1, 2})
    for (const char* threads : {"1", "3"}) {
      SCOPED_TRACE("channels " + std::to_string(channels) + ", threads " + threads);
      TempDir dir, keep;
      writeFile(dir.file("A001.DAT"), ref.dataFile(channels));
      RunControl control;
      control.environment = {{"SPECTRUM_THREADS", threads},
                             {"SPECTRUM_SCRATCH", "files"},
                             {"LD_PRELOAD", kShim},
                             {"DISK_SHIM_KEEP_DIR", keep.path()}};
      const std::string answers = channel + (channels == 1 ? "1\n" : "2\n" + channel) + taper;
      const RunResult run = runProgramControlled("spectrum", {"A001"}, answers, dir.path(), control);
      ASSERT_EQ(run.status, 0) << crlfToLf(run.out);
      EXPECT_EQ(firstDifference(kept(keep, "-A001.TAP"), ref.taperedFile(channels, 1), ref.points), "");
      if (channels == 2) {
        EXPECT_EQ(firstDifference(kept(keep, "-A001.TP2"), ref.taperedFile(channels, 2), ref.points), "");
      }
    }
}

}  // namespace
