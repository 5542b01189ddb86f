// spectrum's one stream over a data file: where a full device stops the run
// (a prepared-record write at record k, a tapered-record write at tapered
// record j), what the scratch files hold, and runs without scratch files
// (SPECTRUM_SCRATCH=none) that print and list exactly what runs with them do.
//
// The full device is the preloaded library of tests/support/disk_shim.cpp:
// writes to one named file stop at a byte count.
#include "disk_shim.h"
#include "run_program.h"
#include "test_bytes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

constexpr int kPoints = 256;  // values per record and channel
constexpr int kRecords = 6;
constexpr int kMicros = 15625;
constexpr int kRecordBytes = 4 * kPoints;  // of one channel's scratch record

/// Counts of channel c at sample i of record r: every record different.
int count(int c, int r, int i) {
  return static_cast<int>(1500 * std::sin(0.21 * i + r + 2 * c)) + ((i * 31 + r * 7 + c) % 17) - 8;
}

/// The data file: one or two channels, gain codes 0 and 1.
std::string dataFile(int channels) {
  std::string s = dataHeader(channels, 2 * channels * kPoints, kRecords, kMicros, 0, 1);
  for (int r = 1; r <= kRecords; ++r)
    for (int i = 0; i < kPoints; ++i)
      for (int c = 0; c < channels; ++c) s += le16(count(c, r, i));
  return s;
}

/// The scratch header of the data file's records.
std::string scratchHeader(int channels, int records) {
  return le16(channels) + le32(kRecordBytes) + le16(records) + le32(kMicros);
}

/// Prepared record r of channel c without mean removal or filter: counts times
/// the volts per count 0.0048828125 / 2^gain, exact in single precision.
std::string preparedRecord(int c, int r) {
  const float factor = c == 0 ? 0.0048828125f : 0.0048828125f / 2.0f;
  std::string s;
  for (int i = 0; i < kPoints; ++i) s += f32(static_cast<float>(count(c, r, i)) * factor);
  return s;
}

/// The prepared-record file of channel c holding records 1 ... records.
std::string preparedFile(int channels, int c, int records) {
  std::string s = scratchHeader(channels, kRecords);
  for (int r = 1; r <= records; ++r) s += preparedRecord(c, r);
  return s;
}

/// Answers: volts, no mean removal, no filter, power spectrum; the taper part as given.
std::string answers(int channels, const std::string& taper) {
  const std::string channel = "V\nN\nN\nN\n";
  return channel + (channels == 1 ? "1\n" : "2\n" + channel) + "P\n" + taper;
}
const std::string kNoTaper = "N\n", kOverlap = "Y\nH\nY\n", kNoOverlap = "Y\nP\nN\n";

struct StreamRun {
  TempDir dir;
  RunResult result;
  /// With scratch files unless env names SPECTRUM_SCRATCH itself (set after them, it wins).
  StreamRun(int channels, const std::string& taper, const Environment& env) {
    writeFile(dir.file("A001.DAT"), dataFile(channels));
    RunControl control;
    control.environment = kScratchFiles;
    control.environment.insert(control.environment.end(), env.begin(), env.end());
    result = runProgramControlled("spectrum", {"A001"}, answers(channels, taper), dir.path(), control);
  }
  size_t size(const std::string& name) const { return readFile(dir.file(name)).size(); }
};

/// The number in the last progress line that starts with `label`, or 0.
int lastCounter(const std::string& out, const std::string& label) {
  const size_t at = out.rfind(label);
  return at == std::string::npos ? 0 : std::stoi(out.substr(at + label.size(), 4));
}

const std::string kIoEnd = "\r\n" + at(13, "Run-time I/O error : No such device or out of space !") + E() + "\r\n" +
                           blanks(22) + "Program terminated unsuccessfully.\r\n";

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(SpectrumStream, AFullDeviceAtTheSecondChannelsFilesLeavesTheFirstChannelsOneRecordAhead) {
  if (!kPreloadWorks) GTEST_SKIP() << "no preloaded library under a sanitizer";
  // Record after record, channel 1's file is written before channel 2's: a
  // failed .TR2 write at record k leaves .TRF with k records, a failed .TP2
  // write at tapered record j leaves .TAP with j.
  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(threads);
    const int k = 4, j = 7;
    StreamRun prepared(2, kNoTaper,
                       {{"LD_PRELOAD", kShim},
                        {"DISK_SHIM_FULL_NAME", "A001.TR2"},
                        {"DISK_SHIM_FULL_BYTES", std::to_string(12 + (k - 1) * kRecordBytes + 100)},
                        {"SPECTRUM_THREADS", threads}});
    EXPECT_EQ(prepared.result.status, 1);
    EXPECT_EQ(lastCounter(prepared.result.out, "Rec "), k);
    EXPECT_TRUE(endsWith(prepared.result.out, kIoEnd));
    EXPECT_EQ(readFile(prepared.dir.file("A001.TRF")), preparedFile(2, 0, k));
    EXPECT_EQ(readFile(prepared.dir.file("A001.TR2")),
              (preparedFile(2, 1, k - 1) + preparedRecord(1, k)).substr(0, 12 + (k - 1) * kRecordBytes + 100));

    StreamRun tapered(2, kOverlap,
                      {{"LD_PRELOAD", kShim},
                       {"DISK_SHIM_FULL_NAME", "A001.TP2"},
                       {"DISK_SHIM_FULL_BYTES", std::to_string(12 + (j - 1) * kRecordBytes + 100)},
                       {"SPECTRUM_THREADS", threads}});
    EXPECT_EQ(tapered.result.status, 1);
    EXPECT_EQ(lastCounter(tapered.result.out, "Tapering record "), j);
    EXPECT_TRUE(endsWith(tapered.result.out, kIoEnd));
    EXPECT_EQ(tapered.size("A001.TAP"), static_cast<size_t>(12 + j * kRecordBytes));
    EXPECT_EQ(tapered.size("A001.TP2"), static_cast<size_t>(12 + (j - 1) * kRecordBytes + 100));
    EXPECT_EQ(readFile(tapered.dir.file("A001.TR2")), preparedFile(2, 1, kRecords));
  }
}

TEST(SpectrumStream, AFullDeviceAtTheSecondChannelInALaterBatchCutsTheFirstChannelBack) {
  if (!kPreloadWorks) GTEST_SKIP() << "no preloaded library under a sanitizer";
  // Records of 4096 points per channel travel eight to a batch, and channel
  // 1's files are written by a step of their own, which may be batches ahead
  // when channel 2's write fails. What is left must still be what record
  // after record, channel 1 first, leaves: .TRF with k records, .TAP with j.
  constexpr int kBatchedPoints = 4096, kBatchedRecords = 20, kBatchedBytes = 4 * kBatchedPoints;
  std::string data = dataHeader(2, 4 * kBatchedPoints, kBatchedRecords, kMicros, 0, 1);
  for (int r = 1; r <= kBatchedRecords; ++r)
    for (int i = 0; i < kBatchedPoints; ++i)
      for (int c = 0; c < 2; ++c) data += le16(count(c, r, i));
  struct Case {
    const char *second, *first;  // the channels' files of the stage
    int at;                      // the record of the second one whose write fails
    std::string taper;
  } cases[] = {{"A001.TR2", "A001.TRF", 12, kNoTaper}, {"A001.TP2", "A001.TAP", 21, kOverlap}};
  for (const Case& c : cases)
    for (const char* threads : {"1", "4"}) {
      SCOPED_TRACE(std::string(c.second) + " threads " + threads);
      TempDir dir;
      writeFile(dir.file("A001.DAT"), data);
      RunControl control;
      control.environment = {{"LD_PRELOAD", kShim},
                             {"DISK_SHIM_FULL_NAME", c.second},
                             {"DISK_SHIM_FULL_BYTES", std::to_string(12 + (c.at - 1) * kBatchedBytes + 100)},
                             {"SPECTRUM_THREADS", threads},
                             {"SPECTRUM_SCRATCH", "files"}};
      const RunResult run = runProgramControlled("spectrum", {"A001"}, answers(2, c.taper), dir.path(), control);
      EXPECT_EQ(run.status, 1);
      EXPECT_TRUE(endsWith(run.out, kIoEnd));
      EXPECT_EQ(readFile(dir.file(c.second)).size(), static_cast<size_t>(12 + (c.at - 1) * kBatchedBytes + 100));
      EXPECT_EQ(readFile(dir.file(c.first)).size(), static_cast<size_t>(12 + c.at * kBatchedBytes));
      if (c.taper == kNoTaper) {
        EXPECT_EQ(lastCounter(run.out, "Rec "), c.at);
      } else {
        EXPECT_EQ(lastCounter(run.out, "Tapering record "), c.at);
        EXPECT_EQ(readFile(dir.file("A001.TR2")).size(), static_cast<size_t>(12 + kBatchedRecords * kBatchedBytes));
      }
    }
}

TEST(SpectrumStream, AFullDeviceAtAPreparedRecordStopsTheRecordPassThere) {
  if (!kPreloadWorks) GTEST_SKIP() << "no preloaded library under a sanitizer";
  struct Case {
    int channels;
    std::string taper;
    int k;  // the record whose .TRF write fails, after 100 of its bytes
  } cases[] = {
      {1, kNoTaper, 3}, {2, kNoTaper, 4}, {1, kOverlap, 2}, {2, kNoOverlap, 5}, {1, kNoOverlap, 1}, {2, kOverlap, 6},
  };
  for (const Case& c : cases)
    for (const char* threads : {"1", "3"}) {
      SCOPED_TRACE("channels " + std::to_string(c.channels) + " taper " + c.taper + " k " + std::to_string(c.k) +
                   " threads " + threads);
      const long long limit = 12 + (c.k - 1) * kRecordBytes + 100;
      StreamRun run(c.channels, c.taper,
                    {{"LD_PRELOAD", kShim},
                     {"DISK_SHIM_FULL_NAME", "A001.TRF"},
                     {"DISK_SHIM_FULL_BYTES", std::to_string(limit)},
                     {"SPECTRUM_THREADS", threads}});
      const std::string& out = run.result.out;
      EXPECT_EQ(run.result.status, 1);
      // The record pass's lines through record k, then the I/O error lines.
      EXPECT_EQ(lastCounter(out, c.channels == 1 ? "Record " : "Rec "), c.k) << crlfToLf(out);
      EXPECT_TRUE(endsWith(out, kIoEnd)) << crlfToLf(out);
      EXPECT_EQ(out.find("File"), std::string::npos);
      EXPECT_EQ(out.find("Taper applied"), std::string::npos);
      EXPECT_EQ(out.find("Tapering record"), std::string::npos);
      // .TRF holds records 1 ... k-1 and what the device took of record k; no tapered file exists yet.
      const std::string trf = readFile(run.dir.file("A001.TRF"));
      ASSERT_EQ(trf.size(), static_cast<size_t>(limit));
      EXPECT_EQ(trf, (preparedFile(c.channels, 0, c.k - 1) + preparedRecord(0, c.k)).substr(0, trf.size()));
      std::vector<std::string> left{"A001.DAT", "A001.TRF"};
      if (c.channels == 2) {
        left = {"A001.DAT", "A001.TR2", "A001.TRF"};
        EXPECT_EQ(readFile(run.dir.file("A001.TR2")), preparedFile(2, 1, c.k - 1));
      }
      EXPECT_EQ(listDir(run.dir.path()), left);
    }
}

TEST(SpectrumStream, AFullDeviceAtATaperedRecordStopsTheTaperingPassThere) {
  if (!kPreloadWorks) GTEST_SKIP() << "no preloaded library under a sanitizer";
  struct Case {
    int channels;
    std::string taper;
    int j;  // the tapered record whose .TAP write fails, after 100 of its bytes
  } cases[] = {
      {1, kNoOverlap, 3}, {1, kOverlap, 8}, {1, kOverlap, 1}, {1, kOverlap, 12}, {2, kOverlap, 5}, {2, kNoOverlap, 6},
  };
  for (const Case& c : cases)
    for (const char* threads : {"1", "3"}) {
      SCOPED_TRACE("channels " + std::to_string(c.channels) + " taper " + c.taper + " j " + std::to_string(c.j) +
                   " threads " + threads);
      const bool overlap = c.taper == kOverlap;
      const long long limit = 12 + (c.j - 1) * kRecordBytes + 100;
      StreamRun run(c.channels, c.taper,
                    {{"LD_PRELOAD", kShim},
                     {"DISK_SHIM_FULL_NAME", "A001.TAP"},
                     {"DISK_SHIM_FULL_BYTES", std::to_string(limit)},
                     {"SPECTRUM_THREADS", threads}});
      const std::string& out = run.result.out;
      EXPECT_EQ(run.result.status, 1);
      // Every line of the record pass, its totals, the tapering lines, its
      // progress through j, then the I/O error lines.
      EXPECT_EQ(lastCounter(out, c.channels == 1 ? "Record " : "Rec "), kRecords);
      EXPECT_NE(out.find(c.channels == 1 ? "File Totals : " : "File :    "), std::string::npos);
      EXPECT_NE(out.find(overlap ? at(25, "50% overlap used.") + at(25, "0012 records will be written.")
                                 : at(25, "No overlap used.") + at(25, "0006 records will be written.")),
                std::string::npos);
      EXPECT_EQ(lastCounter(out, "Tapering record "), c.j);
      EXPECT_TRUE(
          endsWith(out, "Tapering record " + std::string(c.j < 10 ? "000" : "00") + std::to_string(c.j) + kIoEnd))
          << crlfToLf(out);
      // .TRF (and .TR2) whole; .TAP with j - 1 tapered records and part of record j.
      EXPECT_EQ(readFile(run.dir.file("A001.TRF")), preparedFile(c.channels, 0, kRecords));
      const std::string tap = readFile(run.dir.file("A001.TAP"));
      ASSERT_EQ(tap.size(), static_cast<size_t>(limit));
      EXPECT_EQ(tap.substr(0, 12), scratchHeader(c.channels, overlap ? 2 * kRecords : kRecords));
      std::vector<std::string> left{"A001.DAT", "A001.TAP", "A001.TRF"};
      if (c.channels == 2) {
        EXPECT_EQ(readFile(run.dir.file("A001.TR2")), preparedFile(2, 1, kRecords));
        EXPECT_EQ(run.size("A001.TP2"), static_cast<size_t>(12 + (c.j - 1) * kRecordBytes));
        left = {"A001.DAT", "A001.TAP", "A001.TP2", "A001.TR2", "A001.TRF"};
      }
      EXPECT_EQ(listDir(run.dir.path()), left);
    }
}

std::string masked(const std::string& out) {
  static const std::regex clock("(time +: )[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{2}");
  return std::regex_replace(out, clock, "$1hh:mm:ss.cc");
}

TEST(SpectrumStream, TheScratchFilesHoldThePreparedRecordsAndAreDeletedAfterUse) {
  if (!kPreloadWorks) GTEST_SKIP() << "no preloaded library under a sanitizer";
  for (const int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    TempDir kept;
    StreamRun run(channels, kNoTaper, {{"LD_PRELOAD", kShim}, {"DISK_SHIM_KEEP_DIR", kept.path()}});
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(listDir(run.dir.path()), (std::vector<std::string>{"A001.DAT", "A001P.PRN"}));
    // The probe at the .TRF name first, then the prepared-record files.
    std::vector<std::string> names{"001-A001.TRF", "002-A001.TRF"};
    if (channels == 2) names.push_back("003-A001.TR2");
    ASSERT_EQ(listDir(kept.path()), names);
    EXPECT_EQ(readFile(kept.file("002-A001.TRF")), preparedFile(channels, 0, kRecords));
    if (channels == 2) {
      EXPECT_EQ(readFile(kept.file("003-A001.TR2")), preparedFile(2, 1, kRecords));
    }
  }
}

TEST(SpectrumStream, WithoutScratchFilesTheConsoleAndListingsAreTheSame) {
  for (const int channels : {1, 2})
    for (const std::string& taper : {kNoTaper, kOverlap, kNoOverlap})
      for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE("channels " + std::to_string(channels) + " taper " + taper + " threads " + threads);
        StreamRun with(channels, taper, {{"SPECTRUM_THREADS", threads}});
        StreamRun without(channels, taper, {{"SPECTRUM_THREADS", threads}, {"SPECTRUM_SCRATCH", "none"}});
        ASSERT_EQ(with.result.status, 0);
        EXPECT_EQ(without.result.status, 0);
        EXPECT_EQ(masked(without.result.out), masked(with.result.out));
        EXPECT_EQ(without.result.err, "");
        EXPECT_EQ(listDir(without.dir.path()), listDir(with.dir.path()));
        for (const std::string& name : listDir(with.dir.path()))
          EXPECT_EQ(readFile(without.dir.file(name)), readFile(with.dir.file(name))) << name;
      }
}

TEST(SpectrumStream, WithoutScratchFilesNoSpaceIsNeededAndNoneIsWritten) {
  if (!kPreloadWorks) GTEST_SKIP() << "no preloaded library under a sanitizer";
  // A file-size limit below the probe's offset: the space check refuses the
  // default run; without scratch files there is nothing to check, and no
  // scratch file is ever written (the device is full at each of their names).
  const long long probeNeeds = 18432 + 58;  // 6 records of 256 counts: 6144 bytes prepared, twice that tapered
  RunControl control;
  control.fileSizeLimit = probeNeeds - 100;
  control.environment = kScratchFiles;
  TempDir refused;
  writeFile(refused.file("A001.DAT"), dataFile(1));
  const RunResult r = runProgramControlled("spectrum", {"A001"}, answers(1, kOverlap), refused.path(), control);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Not enough space available for temporary files."), std::string::npos);

  for (const char* name : {".TRF", ".TAP"}) {
    SCOPED_TRACE(name);
    StreamRun run(1, kOverlap,
                  {{"SPECTRUM_SCRATCH", "none"},
                   {"LD_PRELOAD", kShim},
                   {"DISK_SHIM_FULL_NAME", name},
                   {"DISK_SHIM_FULL_BYTES", "0"}});
    EXPECT_EQ(run.result.status, 0) << crlfToLf(run.result.out);
    EXPECT_NE(run.result.out.find(at(13, "Temporary space required =    18432 bytes (   .02 Mb).")), std::string::npos);
    EXPECT_EQ(listDir(run.dir.path()), (std::vector<std::string>{"A001.DAT", "A001P.PRN"}));
  }
}

TEST(SpectrumStream, AnUnusableScratchSettingIsToldAndTheFilesAreWritten) {
  if (!kPreloadWorks) GTEST_SKIP() << "no preloaded library under a sanitizer";
  for (const char* text : {"NONE", "off", "none "}) {
    SCOPED_TRACE(text);
    TempDir kept;
    StreamRun run(1, kNoTaper,
                  {{"SPECTRUM_SCRATCH", text}, {"LD_PRELOAD", kShim}, {"DISK_SHIM_KEEP_DIR", kept.path()}});
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.result.err,
              "spectrum: warning: SPECTRUM_SCRATCH=" + std::string(text) + " is neither none nor files; using files\n");
    EXPECT_EQ(listDir(kept.path()), (std::vector<std::string>{"001-A001.TRF", "002-A001.TRF"}));
  }
}

}  // namespace
