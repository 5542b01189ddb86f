// dataimport against odd and hostile input: recordings cut short, intervals
// that no data file holds, many split files, very wide arrays, arrays stored
// channels by samples, 64-bit integers, and refusals that name every problem
// at once.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <thread>

#include "import_support.h"
#include "run_program.h"
#include "test_bytes.h"

namespace {

using namespace importtest;
using testsupport::contains;
using testsupport::le16;
using testsupport::le32;
using testsupport::TempDir;
using testsupport::writeFile;

/// The float32 values of a data file, after its 28-byte header.
std::vector<float> floatsOf(const std::string& bytes) {
  std::vector<float> values((bytes.size() - 28) / 4);
  if (!values.empty()) std::memcpy(values.data(), bytes.data() + 28, values.size() * 4);
  return values;
}

int recordsOf(const std::string& bytes) {
  return static_cast<int>(static_cast<uint8_t>(bytes[6]) | static_cast<uint8_t>(bytes[7]) << 8);
}

int32_t intervalOf(const std::string& bytes) {
  int32_t v;
  std::memcpy(&v, bytes.data() + 8, 4);
  return v;
}

TEST(DataImportCutShort, RefusedUnlessAcceptedForEveryReaderThatKnowsItsLength) {
  TempDir dir;
  // 5000 frames of two 16-bit channels, cut off inside the data chunk: 44 + 9979 bytes hold 2494 whole frames.
  std::vector<double> values;
  for (int n = 0; n < 5000; ++n) {
    values.push_back((n % 100) / 32768.0);
    values.push_back(-(n % 100) / 32768.0);
  }
  writeAudio(dir.file("whole.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2, values);
  std::string wav = testsupport::readFile(dir.file("whole.wav"));
  ASSERT_EQ(wav.size(), 44u + 20000u);
  writeFile(dir.file("cut.wav"), wav.substr(0, 10023));
  // A .npy of 100 float32 values declared, 40 bytes held.
  writeNpy(dir.file("cut.npy"), "<f4", false, "(100,)", std::string(40, '\0'));

  struct Case {
    const char* input;
    std::vector<std::string> options;
    int held, declared;
  };
  for (const Case& c : {Case{"cut.wav", {"--points", "256"}, 2494, 5000},
                        Case{"cut.npy", {"--rate", "1000", "--points", "2"}, 10, 100}}) {
    SCOPED_TRACE(c.input);
    std::vector<std::string> args = c.options;
    args.push_back(dir.file(c.input));
    args.push_back(dir.file("A001.DAT"));
    ImportRun refused = runImport(args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.err, std::string(c.input) + ": is cut short: it holds " + std::to_string(c.held) +
                                          " of the " + std::to_string(c.declared) + " frames its header declares"))
        << refused.err;
    EXPECT_FALSE(testsupport::fileExists(dir.file("A001.DAT")));

    args.insert(args.begin(), "--accept-truncated");
    ImportRun accepted = runImport(args);
    ASSERT_EQ(accepted.status, 0) << accepted.err;
    EXPECT_TRUE(contains(accepted.out, "Truncated: the input holds " + std::to_string(c.held) + " of the " +
                                           std::to_string(c.declared) + " frames"))
        << accepted.out;
    std::string file = testsupport::readFile(dir.file("A001.DAT"));
    const int points = std::stoi(c.options[c.options.size() - 1]);
    EXPECT_EQ(recordsOf(file), c.held / points);
    ASSERT_EQ(unlink(dir.file("A001.DAT").c_str()), 0);
  }
  // The frames held are the recording's own: frame n is (n % 100, -(n % 100)) counts.
  ImportRun kept = runImport({"--accept-truncated", "--points", "256", dir.file("cut.wav"), dir.file("B001.DAT")});
  ASSERT_EQ(kept.status, 0) << kept.err;
  std::vector<float> got = floatsOf(testsupport::readFile(dir.file("B001.DAT")));
  ASSERT_EQ(got.size(), 9u * 256u * 2u);
  for (size_t n = 0; n < got.size() / 2; ++n) {
    ASSERT_EQ(got[2 * n], static_cast<float>((n % 100) / 32768.0)) << n;
    ASSERT_EQ(got[2 * n + 1], static_cast<float>(-((n % 100) / 32768.0))) << n;
  }
}

TEST(DataImportInterval, AnIntervalBeyondTheHeaderFieldIsRefusedBeforeRounding) {
  TempDir dir;
  std::string text;
  for (int n = 0; n < 2048; ++n) text += "1\n";
  writeFile(dir.file("p.csv"), text);
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--rate", "0.0001", "--round-interval"},
       "the interval 1e+10 us does not fit a data file: at most 2147483647 us"},
      {{"--rate", "0.0001"}, "the interval 1e+10 us does not fit a data file: at most 2147483647 us"},
      {{"--rate", "1e-300", "--round-interval"}, "the interval 1e+306 us does not fit a data file"},
      {{"--rate", "0.00046566", "--round-interval"}, "the interval 2.14749e+09 us does not fit a data file"},
      {{"--rate", "1e7", "--round-interval"}, "the interval 0.1 us is shorter than the 1 us a data file holds"},
      {{"--rate", "1000", "--resample", "0.0001"}, "--resample 0.0001 Hz: the interval 1e+10 us does not fit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = c.options;
    args.push_back(dir.file("p.csv"));
    args.push_back(dir.file("A001.DAT"));
    ImportRun run = runImport(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    EXPECT_FALSE(testsupport::fileExists(dir.file("A001.DAT")));
  }
  // A long interval that fits is stored as it is: 2000000000 us.
  ImportRun longest = runImport({"--rate", "0.0005", "--points", "1024", dir.file("p.csv"), dir.file("A001.DAT")});
  ASSERT_EQ(longest.status, 0) << longest.err;
  EXPECT_EQ(intervalOf(testsupport::readFile(dir.file("A001.DAT"))), 2000000000);
}

TEST(DataImportSplit, ManyFilesEachCommittedWhenFullAndRecordsPerFile) {
  // 20 × 32767 one-point records: twenty files, more than files that may be open or tracked at once.
  TempDir dir;
  const size_t frames = 20 * 32767;
  std::string bytes(frames, '\0');
  for (size_t n = 0; n < frames; ++n) bytes[n] = static_cast<char>(n / 32767);  // file k holds k
  writeNpy(dir.file("s20.npy"), "|i1", false, "(" + std::to_string(frames) + ",)", bytes);
  ImportRun run = runImport({"--rate", "1000", "--points", "1", "--split", dir.file("s20.npy"), dir.file("A001.DAT")});
  ASSERT_EQ(run.status, 0) << run.err;
  for (int k = 0; k < 20; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "A%03d.DAT", k + 1);
    std::string file = testsupport::readFile(dir.file(name));
    ASSERT_EQ(file.size(), 28u + 32767u * 4u) << name;
    EXPECT_EQ(recordsOf(file), 32767) << name;
    std::vector<float> values = floatsOf(file);
    EXPECT_EQ(values.front(), static_cast<float>(k)) << name;
    EXPECT_EQ(values.back(), static_cast<float>(k)) << name;
  }
  EXPECT_EQ(testsupport::listDir(dir.path()).size(), 21u) << "no temporary file left";

  // Files that spectrum can overlap: 16383 records each, the last one the rest.
  ImportRun overlap = runImport({"--rate", "1000", "--points", "1", "--split", "--records-per-file", "16383",
                                 dir.file("s20.npy"), dir.file("B001.DAT")});
  ASSERT_EQ(overlap.status, 0) << overlap.err;
  const int files = static_cast<int>((frames + 16382) / 16383);
  for (int k = 0; k < files; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "B%03d.DAT", k + 1);
    int expected = k + 1 < files ? 16383 : static_cast<int>(frames - 16383 * static_cast<size_t>(files - 1));
    EXPECT_EQ(recordsOf(testsupport::readFile(dir.file(name))), expected) << name;
  }
  EXPECT_FALSE(contains(overlap.out, "Overlap:")) << overlap.out;
  // Without it, the summary names the overlap limit of files that exceed it.
  EXPECT_TRUE(contains(run.out, "holds 32767 records, and spectrum overlaps at most 16383 of a file")) << run.out;

  ImportRun alone =
      runImport({"--rate", "1000", "--records-per-file", "100", dir.file("s20.npy"), dir.file("C001.DAT")});
  EXPECT_EQ(alone.status, 1);
  EXPECT_TRUE(contains(alone.err, "--records-per-file needs --split")) << alone.err;
}

TEST(DataImportWide, MemoryFollowsTheChannelsPickedNotTheWidth) {
  // 1024 frames × 65536 uint8 columns (64 MiB, sparse on disk); one column picked.
  TempDir dir;
  const size_t rows = 1024, columns = 65536;
  writeNpy(dir.file("wide.npy"), "|u1", false, "(1024, 65536)", "");
  std::string header = testsupport::readFile(dir.file("wide.npy"));
  ASSERT_EQ(truncate(dir.file("wide.npy").c_str(), static_cast<off_t>(header.size() + rows * columns)), 0);
  ImportRun run =
      runImport({"--rate", "1000", "--points", "256", "--channels", "3", dir.file("wide.npy"), dir.file("A001.DAT")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(recordsOf(testsupport::readFile(dir.file("A001.DAT"))), 4);
  // A block of every column as doubles would be 512 MiB.
  EXPECT_LT(run.peakKib, 200 * 1024) << run.peakKib << " KiB";
}

TEST(DataImportTranspose, ChannelsBySamplesSuggestedAndRead) {
  TempDir dir;
  // Two rows of 70000 samples: row 0 holds n, row 1 holds -n (int32, C order).
  const size_t n = 70000;
  std::vector<double> values;
  for (size_t k = 0; k < n; ++k) values.push_back(static_cast<double>(k));
  for (size_t k = 0; k < n; ++k) values.push_back(-static_cast<double>(k));
  writeNpy(dir.file("rows.npy"), "<i4", false, "(2, 70000)", rawBytes(values, 'i', 4, false));
  // The same samples stored channels by samples in Fortran order: row r, column k at k * 2 + r.
  std::vector<double> fortran;
  for (size_t k = 0; k < 1024; ++k) {
    fortran.push_back(static_cast<double>(k));
    fortran.push_back(-static_cast<double>(k));
  }
  writeNpy(dir.file("rowsf.npy"), "<i4", true, "(2, 1024)", rawBytes(fortran, 'i', 4, false));

  ImportRun wide = runImport({"--rate", "1000", dir.file("rows.npy"), dir.file("A001.DAT")});
  EXPECT_EQ(wide.status, 1);
  EXPECT_TRUE(contains(wide.err,
                       "has 70000 channels and a data file holds one or two: --channels picks them, e.g. "
                       "--channels 1,2; the array is 2x70000: if its rows are the channels, --transpose "
                       "reads it as 70000 samples of 2 channels"))
      << wide.err;
  ImportRun narrow = runImport({"--rate", "1000", dir.file("rowsf.npy"), dir.file("A001.DAT")});
  EXPECT_EQ(narrow.status, 1);
  EXPECT_TRUE(contains(narrow.err, "--transpose reads it as 1024 samples of 2 channels")) << narrow.err;

  for (const char* input : {"rows.npy", "rowsf.npy"}) {
    SCOPED_TRACE(input);
    ImportRun run = runImport({"--rate", "1000", "--transpose", dir.file(input), dir.file("B001.DAT")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<float> got = floatsOf(testsupport::readFile(dir.file("B001.DAT")));
    ASSERT_GE(got.size(), 2048u);
    for (size_t k = 0; k < got.size() / 2; ++k) {
      ASSERT_EQ(got[2 * k], static_cast<float>(k)) << k;
      ASSERT_EQ(got[2 * k + 1], -static_cast<float>(k)) << k;
    }
  }
}

TEST(DataImportValues, SixtyFourBitIntegersRoundOnceToTheNearestFloat) {
  // 2^62 + 2^38 + 1 lies just above the midpoint of the floats 2^62 and
  // 2^62 + 2^39: rounded once it is 2^62 + 2^39. Through double it first
  // becomes 2^62 + 2^38 (doubles there are 2^10 apart), the midpoint exactly,
  // which rounds to even: 2^62. The negative value alike, and for uint64
  // 2^63 + 2^39 + 1 (floats 2^40 apart there) rounds up to 2^63 + 2^40.
  const int64_t v = (int64_t(1) << 62) + (int64_t(1) << 38) + 1;
  const uint64_t u = (uint64_t(1) << 63) + (uint64_t(1) << 39) + 1;
  std::string signedBytes(16, '\0'), unsignedBytes(8, '\0');
  const int64_t negative = -v;
  std::memcpy(&signedBytes[0], &v, 8);
  std::memcpy(&signedBytes[8], &negative, 8);
  std::memcpy(&unsignedBytes[0], &u, 8);
  TempDir dir;
  writeNpy(dir.file("i8.npy"), "<i8", false, "(2,)", signedBytes);
  writeNpy(dir.file("u8.npy"), "<u8", false, "(1,)", unsignedBytes);
  ImportRun s = runImport({"--rate", "1000", "--points", "1", dir.file("i8.npy"), dir.file("A001.DAT")});
  ASSERT_EQ(s.status, 0) << s.err;
  const float up = std::ldexp(1.0f, 62) + std::ldexp(1.0f, 39);
  EXPECT_EQ(floatsOf(testsupport::readFile(dir.file("A001.DAT"))), (std::vector<float>{up, -up}));
  ImportRun t = runImport({"--rate", "1000", "--points", "1", dir.file("u8.npy"), dir.file("B001.DAT")});
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(floatsOf(testsupport::readFile(dir.file("B001.DAT"))),
            (std::vector<float>{std::ldexp(1.0f, 63) + std::ldexp(1.0f, 40)}));
}

TEST(DataImportRefusals, EveryProblemOfTheHeaderNamedAtOnce) {
  // Four channels, no rate, and --points beyond two channels' limit: one line names them all.
  TempDir dir;
  writeNpy(dir.file("accel4ch.npy"), "<f4", false, "(4096, 4)", std::string(4096 * 4 * 4, '\0'));
  ImportRun run = runImport({"--type", "int16", dir.file("accel4ch.npy"), dir.file("A001.DAT")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  EXPECT_TRUE(contains(run.err, "accel4ch.npy: 3 problems: 1) has 4 channels and a data file holds one or two"))
      << run.err;
  EXPECT_TRUE(contains(run.err, "2) the rate is missing: give --rate HZ")) << run.err;
  EXPECT_TRUE(contains(run.err, "3) --type int16 refused")) << run.err;
  EXPECT_FALSE(testsupport::fileExists(dir.file("A001.DAT")));
}

TEST(DataImportRefusals, TooManyRecordsNamesBothLimitsFromTheHeader) {
  // 60000 samples of one channel: --points 1 makes 60000 records; --points 2
  // (30000) fits a file, --points 4 (15000) one that spectrum also overlaps.
  TempDir dir;
  writeNpy(dir.file("long.npy"), "|i1", false, "(60000,)", std::string(60000, '\1'));
  ImportRun run = runImport({"--rate", "1000", "--points", "1", dir.file("long.npy"), dir.file("A001.DAT")});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.err,
                       "60000 records of 1 points are more than the 32767 a data file holds (16383 for "
                       "spectrum's overlap); --points 2 (30000 records) fits one file, --points 4 (15000) "
                       "one that spectrum can also overlap"))
      << run.err;
  ImportRun fits = runImport({"--rate", "1000", "--points", "2", dir.file("long.npy"), dir.file("A001.DAT")});
  ASSERT_EQ(fits.status, 0) << fits.err;
  EXPECT_TRUE(contains(fits.out, "Overlap:  " + dir.file("A001.DAT") +
                                     " holds 30000 records, and spectrum overlaps at most 16383 of a file: --points 4, "
                                     "or --split --records-per-file 16383 makes files it can overlap"))
      << fits.out;
}

TEST(DataImportPipes, AFifoIsOpenedOnceSoItsWriterLosesNothing) {
  // The writer opens the FIFO, writes every row and closes it. An input
  // opened and closed once before the reading would take the rows with it,
  // and the reading's own open would then wait for a writer that never comes.
  TempDir dir;
  const std::string fifo = dir.file("rows.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string rows;
  for (int n = 0; n < 64; ++n) rows += std::to_string(n) + "\n";
  std::thread writer([&] {
    int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    (void)!write(fd, rows.data(), rows.size());
    close(fd);
  });
  testsupport::RunControl control;
  control.timeoutSeconds = 20;
  testsupport::RunResult run = testsupport::runProgramControlled(
      "dataimport", {"--format", "text", "--rate", "1000", "--points", "64", fifo, dir.file("A001.DAT")}, "",
      dir.path(), control);
  if (run.status == -1) {  // killed for the timeout: free the writer, still blocked in its open
    int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  }
  writer.join();
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<float> values = floatsOf(testsupport::readFile(dir.file("A001.DAT")));
  ASSERT_EQ(values.size(), 64u);
  for (int n = 0; n < 64; ++n) EXPECT_EQ(values[static_cast<size_t>(n)], static_cast<float>(n));
}

TEST(DataImportPipes, TextOptionsMakeAnInputWithoutExtensionAText) {
  // /dev/stdin, a pipe, has no extension: --time-column says it is a text, and a pipe cannot be read twice.
  TempDir dir;
  testsupport::RunControl control;
  testsupport::RunResult run =
      testsupport::runProgramControlled("dataimport", {"--time-column", "t", "/dev/stdin", dir.file("A001.DAT")},
                                        "t,x\n0,1\n0.001,2\n", dir.path(), control);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.err, "--time-column reads the input twice and a pipe cannot be read again")) << run.err;
  testsupport::RunResult rated = testsupport::runProgramControlled(
      "dataimport", {"--columns", "x", "--rate", "1000", "--points", "2", "/dev/stdin", dir.file("A001.DAT")},
      "t,x\n0,1\n0.001,2\n", dir.path(), control);
  ASSERT_EQ(rated.status, 0) << rated.err;
  EXPECT_EQ(floatsOf(testsupport::readFile(dir.file("A001.DAT"))), (std::vector<float>{1, 2}));
}

}  // namespace
