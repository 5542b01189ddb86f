// spectrum end to end under faults and hostile input.
//
// Damaged and hostile data files,
// non-finite values, two runs on one scratch set, symbolic links at the names
// it writes, interrupts in each pass, a full disk, unwritable folders and
// configured folders too long for their names. For each: the exit status, the
// message, and that no existing good file was lost or changed.
#include "run_program.h"
#include "test_bytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

// ------------------------------------------------------------------ harness

/// How a run is watched: a file-size limit, a signal sent when a text first
/// appears on standard output, another user.
struct Launch {
  // A limit in bytes. launch copies it to the RunControl whether or not a test set it, so -1 has
  // to go on meaning no limit there.
  long long fileSizeLimit = -1;
  std::string signalAfter;  ///< empty: no signal
  // Reaches the run only together with a non-empty signalAfter; launch leaves the control's own
  // signal untouched otherwise.
  int signal = 0;
  int runAsUid = -1;
  Environment environment;
};

// Translates a Launch into the RunControl that runProgramControlled takes. Limit, user and
// environment are copied as they are, while the signal is passed on only with a text to wait for,
// since the predicate decides from the output when the run is far enough along.
RunResult launch(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                 const std::string& cwd, const Launch& how = Launch()) {
  RunControl control;
  control.fileSizeLimit = how.fileSizeLimit;
  control.runAsUid = how.runAsUid;
  control.environment = how.environment;
  if (!how.signalAfter.empty()) {
    control.signal = how.signal;
    // The predicate captures its own copy of the text, so it does not depend on the lifetime of
    // how, which may be the temporary default argument.
    const std::string marker = how.signalAfter;
    control.ready = [marker](const std::string& out) { return out.find(marker) != std::string::npos; };
  }
  return runProgramControlled(program, args, input, cwd, control);
}

/// A launch whose run writes scratch files: for the tests of those files.
Launch withScratchFiles() {
  // Starts from the defaults and sets nothing but the environment, so a caller can still add a
  // size limit or a user to the returned value.
  Launch how;
  how.environment = kScratchFiles;
  return how;
}

/// A run folder inside a parent folder (the parent holds the answers file and other victims).
struct Session {
  // Must stay declared before dir: members are initialised in declaration order, and dir is
  // computed from parent.file.
  TempDir parent;
  std::string dir = parent.file("run");
  RunResult result;

  // The parent is given mode 0755 explicitly because the read-only folder test may run the program
  // as another user, who has to be able to pass through the parent to reach dir.
  Session() {
    mkdir(dir.c_str(), 0755);
    chmod(parent.path().c_str(), 0755);
  }
  std::string file(const std::string& name) const { return dir + "/" + name; }
  // Runs spectrum inside dir and overwrites result. The folder is kept between calls, so a second
  // go on the same Session meets whatever the first run left there.
  void go(const std::vector<std::string>& args, const std::string& answers, const Launch& how = Launch()) {
    result = launch("spectrum", args, answers, dir, how);
  }
  // Tests compare the whole list with the expected names in sorted order, so a forgotten scratch
  // or lock file fails them just as a missing listing does.
  std::vector<std::string> files() const { return listDir(dir); }
};

// --------------------------------------------------------------- data files

/// 1/64 second: the sampling interval of the data files here.
constexpr int32_t kMicros = 15625;

/// A record of n counts of a slow sine with some noise: something to analyse.
std::vector<int> wave(int n) {
  // The period is 2 pi / 0.3, about 21 samples, and the added noise runs from 0 to 10, so values
  // stay between -1000 and 1010 and fit 16-bit counts. For i = 1 the sine gives 295 after
  // truncation and 37 % 11 adds 4, making 299.
  std::vector<int> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<int>(1000 * std::sin(0.3 * i)) + (i * 37) % 11;
  return v;
}

// One answer per line, in the order of the questions. The first N declines another voltage factor
// and the second N declines a filter.
const std::string kOneChannel = "V\nN\nM\nN\n1\nP\nN\n";     // volts, mean removed, power, no taper
// R skips the voltage factor question, so this text is one line shorter than the one for counts; a
// stray extra N would shift the later answers.
const std::string kOneChannelReal = "R\nN\nN\n1\nP\nN\n";    // real samples, power, no taper
const std::string kTapered = "V\nN\nM\nN\n1\nP\nY\nH\nY\n";  // Hanning with overlap
// After the 2 come the four answers for channel 2, then C with Y for the coherence function, and
// Y, H, N for a Hanning taper without overlap.
const std::string kTwoChannelCross = "V\nN\nM\nN\n2\nV\nN\nM\nN\nC\nY\nY\nH\nN\n";
// With real samples channel 2 is asked just for trend and filter, hence N and N after the 2. The
// last two N answers decline coherence and tapering.
const std::string kTwoChannelRealCross = "R\nN\nN\n2\nN\nN\nC\nN\nN\n";

// The number of blanks differs with the place where the run gives up (19, 22 and 23 occur here),
// so it also tells which exit was taken.
std::string unsuccessful(int n) { return "\r\n" + blanks(n) + "Program terminated unsuccessfully.\r\n"; }
// The same text is expected for a file-size limit, for a folder in the listing's place and for a
// data file shorter than its header.
const std::string kIoError = at(13, "Run-time I/O error : No such device or out of space !") + E();

// ------------------------------------------------------ refused data files

TEST(SpectrumFaults, RecordsThatAreNotWholeSamplesOrTooShortAreRefused) {
  // A count takes 2 bytes and a real 4, times the number of channels, and the record size must be
  // a multiple of that: 17 % 2 = 1, 34 % 4 = 2, 33 % 4 = 1 and 66 % 8 = 2 are refused. The last
  // two cases pass this test (4 / 4 and 2 / 2) but leave one point per channel, which is below the
  // minimum of 2. The bodies have the full announced length, for example 3 x 17 = 51 bytes, so a
  // short file cannot be the cause.
  struct Case {
    const char* name;
    std::string file;
    std::string answers;
    std::string message;
  } cases[] = {
      // 17 bytes hold 8 counts and one byte more: record 2 would start a byte early.
      {"one channel of counts, one byte over", dataHeader(1, 17, 3, 100) + std::string(51, '\x01'), kOneChannel,
       at(15, "This data file has records of          17 bytes.") +
           at(15, "The record size must be a multiple of 2 bytes.")},
      {"one channel of reals, two bytes over", dataHeader(1, 34, 2, 100) + std::string(68, '\0'), kOneChannelReal,
       at(15, "This data file has records of          34 bytes.") +
           at(15, "The record size must be a multiple of 4 bytes.")},
      {"two channels of counts, one byte over", dataHeader(2, 33, 2, 100) + std::string(66, '\0'), kTwoChannelCross,
       at(15, "This data file has records of          33 bytes.") +
           at(15, "The record size must be a multiple of 4 bytes.")},
      {"two channels of reals, two bytes over", dataHeader(2, 66, 2, 100) + std::string(132, '\0'),
       kTwoChannelRealCross,
       at(15, "This data file has records of          66 bytes.") +
           at(15, "The record size must be a multiple of 8 bytes.")},
      {"two channels, one count per record", dataHeader(2, 2, 2, 100) + std::string(4, '\0'), kTwoChannelCross,
       at(15, "This data file has records of           2 bytes.") +
           at(15, "The record size must be a multiple of 4 bytes.")},
      {"two channels, one real per record", dataHeader(2, 4, 2, 100) + std::string(8, '\0'), kTwoChannelRealCross,
       at(15, "This data file has records of           4 bytes.") +
           at(15, "The record size must be a multiple of 8 bytes.")},
      {"two channels, one count pair per record", dataHeader(2, 4, 2, 100) + std::string(8, '\0'), kTwoChannelCross,
       at(15, "This data file contains     1 data points per channel.") +
           at(15, "# data points per channel must be at least 2.")},
      {"one channel, one count per record", dataHeader(1, 2, 2, 100) + std::string(4, '\0'), kOneChannel,
       at(15, "This data file contains     1 data points per channel.") +
           at(15, "# data points per channel must be at least 2.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session run;
    writeFile(run.file("A001.DAT"), c.file);
    run.go({"A001"}, c.answers);
    EXPECT_EQ(run.result.status, 1);
    // The refusal text, an empty line and the closing line must follow one another directly; only
    // the dialogue before them is left unchecked.
    EXPECT_TRUE(contains(run.result.out, c.message + E() + unsuccessful(19))) << crlfToLf(run.result.out);
    EXPECT_EQ(run.files(), (std::vector<std::string>{"A001.DAT"}));
  }
}

// 0x7FFFFFFE is even, so it passes the whole-sample rule and gives 1073741823 points. The file
// holds a header and no samples, so the refusal has to come from the header alone.
TEST(SpectrumFaults, HugeRecordSizeIsRefusedByThePointLimit) {
  // 0x7FFFFFFE bytes: the prepared record length would overflow a 32-bit product.
  Session run;
  writeFile(run.file("A001.DAT"), dataHeader(1, 0x7FFFFFFE, 1, 100));
  run.go({"A001"}, kOneChannel);
  EXPECT_EQ(run.result.status, 1);
  // The count has ten digits and the message gives it a field of five, which is then filled with
  // asterisks.
  EXPECT_TRUE(contains(run.result.out, at(15, "This data file contains ***** data points.")));
  EXPECT_EQ(run.files(), (std::vector<std::string>{"A001.DAT"}));
}

// The one-channel answers meet headers with 0, 3 and -1 channels. For these the refusal gains a
// line quoting the header's value, because neither of the usual two descriptions of the file would
// be true.
TEST(SpectrumFaults, ChannelCountsOtherThanOneOrTwoAreNamed) {
  for (int count : {0, 3, -1}) {
    SCOPED_TRACE(count);
    Session run;
    writeFile(run.file("A001.DAT"), dataHeader(count, 16, 1, 100) + std::string(16, '\0'));
    run.go({"A001"}, kOneChannel);
    EXPECT_EQ(run.result.status, 1);
    char expected[64];
    // The number is right-aligned in six places, so 3 is printed after five blanks and -1 after
    // four. The finished text has 45 characters and fits the buffer.
    std::snprintf(expected, sizeof expected, "(The header gives a channel count of %6d.)", count);
    EXPECT_TRUE(contains(run.result.out, at(13, "You have specified one channel.  Please correct problem.") +
                                             at(13, expected) + unsuccessful(23)))
        << crlfToLf(run.result.out);
  }
  Session two;  // a true one-channel file keeps the two lines alone
  writeFile(two.file("A001.DAT"), dataHeader(1, 16, 1, 100) + std::string(16, '\0'));
  two.go({"A001"}, kTwoChannelCross);
  // The closing line must come directly after the refusal here, so a line about the channel count
  // between them would fail the match.
  EXPECT_TRUE(
      contains(two.result.out, at(13, "You have specified two channels.  Please correct problem.") + unsuccessful(23)));
}

// ------------------------------------------------------- non-finite values

TEST(SpectrumFaults, NonFiniteSamplesAreRefusedNamingRecordAndChannel) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The refusal covers finite values too when their square leaves single precision, whose largest
  // value is about 3.4028e38. A count of 1000 at the factor 1e30 is 1e33, and its square 1e66 does
  // not fit. In the two-channel case samples alternate between channels, so {1, 1, 2, -inf} puts
  // the infinity in channel 2.
  struct Case {
    const char* name;
    std::string file;
    std::string answers;
    std::string where;
  } cases[] = {
      {"NaN in record 2", realFile(1, {1, 2, 3, 4}, 1, kMicros) + f32(1) + f32(nan) + f32(0) + f32(0), kOneChannelReal,
       "Record 0002 of channel 1"},
      {"infinity in record 1", realFile(1, {1, inf, 3, 4}, 1, kMicros), kOneChannelReal, "Record 0001 of channel 1"},
      {"3.4e38: its square overflows", realFile(1, {3.4e38f, 0, 0, 0}, 1, kMicros), kOneChannelReal,
       "Record 0001 of channel 1"},
      {"channel 2 of a pair", realFile(2, {1, 1, 2, -inf}, 1, kMicros), kTwoChannelRealCross,
       "Record 0001 of channel 2"},
      {"a factor of 1e30 makes the squares overflow", countFile(1, {1000, 0, 0, 0}, 1, kMicros),
       "V\nY\n1e30\nN\nN\n1\nP\nN\n", "Record 0001 of channel 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session run;
    std::string file = c.file;
    // realFile wrote a header for one record, and the second record was appended by hand. Bytes 6
    // and 7 hold the record count and must become 2, or the NaN would lie beyond the announced
    // data. The case is picked by its name, so renaming it in the table means renaming it here.
    if (std::string(c.name) == "NaN in record 2") file.replace(6, 2, le16(2));  // two records
    writeFile(run.file("A001.DAT"), file);
    run.go({"A001"}, c.answers);
    EXPECT_EQ(run.result.status, 1) << crlfToLf(run.result.out);
    EXPECT_TRUE(contains(run.result.out, at(13, c.where + " holds a value that is not finite,") +
                                             at(13, "or whose square or sum overflows single precision.") + E() +
                                             unsuccessful(22)))
        << crlfToLf(run.result.out);
    // The refusal has to come before the listing is begun.
    EXPECT_FALSE(contains(run.result.out, "Writing"));
  }
}

TEST(SpectrumFaults, NonFiniteCoefficientsAreRefusedWhereTheyAreRead) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // A binary coefficient file holds the number of sets, the number of the first data file, then
  // five reals per set; the 20 zero bytes are one set of zeros. One case puts the bad value in the
  // first set and one in the last, so checking a single set would not be enough. In the text cases
  // 1e39 fails because it exceeds the single precision maximum of about 3.4e38.
  struct Case {
    const char* name;
    const char* fileName;
    std::string contents;
    std::string answers;
    std::string message;
  } cases[] = {
      // The free-form reader takes no "nan" or "inf", and nothing beyond single precision.
      {"ASCII NaN", "ACON.PRN", "1 nan 0 0 0\n", "O\nN\nN\nA\nN\n1\nP\nN\n",
       at(1, "Problem reading coefficient file : ACON.PRN") + E() + unsuccessful(22)},
      {"ASCII beyond single precision", "ACON.PRN", "0 1 1e39 0 0\n", "O\nN\nN\nA\nN\n1\nP\nN\n",
       at(1, "Problem reading coefficient file : ACON.PRN") + E() + unsuccessful(22)},
      {"binary NaN", "ACON.DAT",
       le16(2) + le16(1) + f32(0) + f32(nan) + f32(0) + f32(0) + f32(0) + std::string(20, '\0'),
       "O\nN\nN\nB\nN\n1\nP\nN\n",
       at(1, "Coefficient file ACON.DAT holds a coefficient that is not a finite number.") + E() + unsuccessful(19)},
      {"binary infinity in the last set", "ACON.DAT",
       le16(2) + le16(1) + std::string(20, '\0') + f32(0) + f32(0) + f32(0) + f32(0) + f32(-inf),
       "O\nN\nN\nB\nN\n1\nP\nN\n",
       at(1, "Coefficient file ACON.DAT holds a coefficient that is not a finite number.") + E() + unsuccessful(19)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session run;
    writeFile(run.file("A001.DAT"), countFile(1, {1, 2, 3, 4}, 1, kMicros));
    // The second data file makes the run cover files 1 and 2, matching the binary headers that
    // announce two sets starting at 1. Otherwise the header would be refused before a coefficient
    // is looked at.
    writeFile(run.file("A002.DAT"), countFile(1, {1, 2, 3, 4}, 1, kMicros));
    writeFile(run.file(c.fileName), c.contents);
    run.go({"A001", "A002"}, c.answers);
    EXPECT_EQ(run.result.status, 1) << crlfToLf(run.result.out);
    EXPECT_TRUE(contains(run.result.out, c.message)) << crlfToLf(run.result.out);
  }
  // A finite coefficient of 1e38 passes, but the values it makes overflow: the record is refused.
  Session big;
  writeFile(big.file("A001.DAT"), countFile(1, {1, 2, 3, 4}, 1, kMicros));
  // The first coefficient is the constant term, so every count becomes 1e38. That is finite, but
  // its square is 1e76.
  writeFile(big.file("ACON.PRN"), "1e38 0 0 0 0\n");
  big.go({"A001"}, "O\nN\nN\nA\nN\n1\nP\nN\n");
  EXPECT_EQ(big.result.status, 1);
  EXPECT_TRUE(contains(big.result.out, at(13, "Record 0001 of channel 1 holds a value that is not finite,")));
}

// ------------------------------------------------------------ cross listing

TEST(SpectrumFaults, CrossListingShowsTinyMagnitudesAsComputed) {
  // Both channels A sin(2 pi 2 n / 8), A = 1e-12, dt = 1/64 s: |G| at bin 2 is
  // G11 = A^2 N dt / 2 = 6.25E-26, far below the power listing's floor.
  std::vector<float> rec;
  for (int i = 0; i < 8; ++i) {
    float v = static_cast<float>(1e-12 * std::sin(2.0 * 3.14159265358979 * 2 * i / 8));
    // The same value goes in twice because the channels alternate in the file; identical channels
    // make the cross spectrum equal to the power spectrum of either.
    rec.push_back(v);
    rec.push_back(v);
  }
  Session run;
  writeFile(run.file("A001.DAT"), realFile(2, rec, 1, kMicros));
  run.go({"A001"}, kTwoChannelRealCross);
  ASSERT_EQ(run.result.status, 0) << crlfToLf(run.result.out);
  std::vector<std::string> lines = listingLines(readFile(run.file("A001C.PRN")));
  // Two heading lines, then N / 2 = 4 bins, so bin 2 is at index 3.
  ASSERT_EQ(lines.size(), 2u + 4u);
  std::vector<double> bin2 = numbers(lines[3]);
  // Column 2 is the magnitude and column 3 its logarithm, about -25.2. A value raised to the floor
  // of 1.0E-20 would miss both by far.
  EXPECT_NEAR(bin2[2], 6.25e-26, 1e-30) << lines[3];
  EXPECT_NEAR(bin2[3], std::log10(6.25e-26), 1e-4) << lines[3];

  // Channels of zeros give |G| = 0 exactly, whose logarithm does not exist:
  // listed as 1.0E-20 with -20.0, as the power listing does.
  Session zeros;
  writeFile(zeros.file("A001.DAT"), realFile(2, std::vector<float>(16, 0.0f), 1, kMicros));
  zeros.go({"A001"}, kTwoChannelRealCross);
  ASSERT_EQ(zeros.result.status, 0);
  std::vector<std::string> z = listingLines(readFile(zeros.file("A001C.PRN")));
  // Compared exactly, since the floor is a fixed value and not the result of a calculation.
  EXPECT_EQ(numbers(z[3])[2], 1.0e-20) << z[3];
  EXPECT_EQ(numbers(z[3])[3], -20.0) << z[3];
}

// ---------------------------------------------------------- two runs at once

/// Holds the lock of a scratch set as a running spectrum would.
struct HeldLock {
  int fd;
  // Opened without truncation, then locked exclusively. A flock lock belongs to the open file
  // description, so another open of the same path meets it even in a process started by this one.
  explicit HeldLock(const std::string& path) : fd(open(path.c_str(), O_RDWR | O_CREAT, 0644)) { flock(fd, LOCK_EX); }
  // Closing the descriptor gives up the lock but leaves the lock file in the folder.
  ~HeldLock() { close(fd); }
  // A copy would close the same descriptor a second time and could end the lock while the original
  // still counts on it.
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
};

TEST(SpectrumFaults, ASecondRunOnTheSameScratchSetLeavesTheFirstRunsFilesAlone) {
  Session run;
  writeFile(run.file("A001.DAT"), countFile(1, wave(64), 4, kMicros));
  writeFile(run.file("B001.DAT"), countFile(1, wave(64), 4, kMicros));
  // The first run's scratch file and listing, as it left them so far.
  writeFile(run.file("A001.TRF"), "first run's prepared records");
  writeFile(run.file("A001P.PRN"), "first run's listing");
  // Taken before the run starts and held to the end of the test, so it is still in force during
  // the run on B001 below.
  HeldLock first(run.file("A001.LCK"));
  run.go({"A001"}, kOneChannel);
  EXPECT_EQ(run.result.status, 1);
  EXPECT_TRUE(
      contains(run.result.out, at(13, "Another run is using the scratch files of A001.DAT.") +
                                   at(13, "Wait until it has finished, or give this run its own scratch directory.") +
                                   E() + unsuccessful(22)))
      << crlfToLf(run.result.out);
  EXPECT_EQ(readFile(run.file("A001.TRF")), "first run's prepared records");
  EXPECT_EQ(readFile(run.file("A001P.PRN")), "first run's listing");
  // The refused run must not remove a lock file that belongs to another run.
  EXPECT_TRUE(fileExists(run.file("A001.LCK")));

  // Another data file of the same folder goes ahead beside it.
  run.go({"B001"}, kOneChannel);
  EXPECT_EQ(run.result.status, 0) << crlfToLf(run.result.out);
  // B001 leaves nothing but its listing, while the three files of the supposed first run on A001
  // are still there.
  EXPECT_EQ(run.files(),
            (std::vector<std::string>{"A001.DAT", "A001.LCK", "A001.TRF", "A001P.PRN", "B001.DAT", "B001P.PRN"}));
}

TEST(SpectrumFaults, TwoRealRunsOnOneFileNeverGiveAWrongListing) {
  // Started together, either one run finishes and the other is refused, or
  // they follow one another; every listing written equals a lone run's.
  Session lone;
  std::vector<int> rec = wave(1024);
  // 200 records of 1024 counts are about 400 KB, which gives the two runs time to overlap.
  std::string data = countFile(1, rec, 200, kMicros);
  writeFile(lone.file("A001.DAT"), data);
  lone.go({"A001"}, kTapered);
  ASSERT_EQ(lone.result.status, 0);
  const std::string expected = readFile(lone.file("A001P.PRN"));

  Session run;
  writeFile(run.file("A001.DAT"), data);
  // Kept in the parent so that it does not show up in the list of the run folder at the end.
  writeFile(run.parent.file("answers"), kTapered);
  std::string bin = std::string(SUITE_BIN_DIR) + "/spectrum";
  pid_t pids[2];
  for (pid_t& pid : pids) {
    pid = fork();
    // The child leaves through _exit if something fails, so that it does not go on running tests
    // as a second copy of this process. The codes 126 and 127 are outside the 0 and 1 accepted
    // below.
    if (pid == 0) {
      if (chdir(run.dir.c_str()) != 0) _exit(126);
      // Opened in the child and not before the fork: a shared descriptor has one read position,
      // and each run would swallow answers meant for the other.
      int in = open(run.parent.file("answers").c_str(), O_RDONLY);
      int out = open("/dev/null", O_WRONLY);
      dup2(in, 0);
      dup2(out, 1);
      execl(bin.c_str(), bin.c_str(), "A001", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  int succeeded = 0;
  for (pid_t pid : pids) {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // A run killed by a signal has no exit status, so this is settled before WEXITSTATUS is used.
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_TRUE(WEXITSTATUS(wstatus) == 0 || WEXITSTATUS(wstatus) == 1);
    if (WEXITSTATUS(wstatus) == 0) ++succeeded;
  }
  // Both may succeed if one finishes before the other reaches the lock, so the count is a lower
  // bound.
  EXPECT_GE(succeeded, 1);
  EXPECT_EQ(readFile(run.file("A001P.PRN")), expected);
  EXPECT_EQ(run.files(), (std::vector<std::string>{"A001.DAT", "A001P.PRN"}));
}

// ------------------------------------------------------------ symbolic links

TEST(SpectrumFaults, SymbolicLinksAtWrittenNamesAreReplacedNotFollowed) {
  // These are the two scratch files, the listing and the lock file. The tapered run with scratch
  // files on disk is used so that the .TRF and .TAP names are really written.
  for (const char* linked : {"A001.TRF", "A001.TAP", "A001P.PRN", "A001.LCK"}) {
    SCOPED_TRACE(linked);
    Session run;
    writeFile(run.file("A001.DAT"), countFile(1, wave(64), 3, kMicros));
    const std::string victim = run.parent.file("victim");
    writeFile(victim, "precious");
    ASSERT_EQ(symlink(victim.c_str(), run.file(linked).c_str()), 0);
    run.go({"A001"}, kTapered, withScratchFiles());
    EXPECT_EQ(run.result.status, 0) << crlfToLf(run.result.out);
    EXPECT_EQ(run.files(), (std::vector<std::string>{"A001.DAT", "A001P.PRN"}));
    struct stat st;
    // lstat looks at the name itself; stat would follow a remaining link and report the victim,
    // which is a regular file too.
    ASSERT_EQ(lstat(run.file("A001P.PRN").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(readFile(victim), "precious");
  }
}

// ----------------------------------------------------------------- interrupts

TEST(SpectrumFaults, AnInterruptInEachPassRemovesTheRunsFilesAndKeepsTheOldListing) {
  // Each marker is printed while its pass is under way. With 600 records of 16384 counts, nearly
  // 20 MB, much work remains when the signal arrives.
  struct Case {
    const char* pass;
    std::string marker;
    int signal;
  } cases[] = {
      {"record pass, SIGINT", "Record 0002", SIGINT},
      {"tapering pass, SIGTERM", "Tapering record 0002", SIGTERM},
      {"transform pass, SIGHUP", "Transforming records 0001", SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pass);
    Session run;
    writeFile(run.file("A001.DAT"), countFile(1, wave(16384), 600, kMicros));
    writeFile(run.file("A001P.PRN"), "the previous listing");
    Launch how;
    how.signalAfter = c.marker;
    how.signal = c.signal;
    run.go({"A001"}, kTapered, how);
    // The status follows the shell's convention: 130 for SIGINT (2), 143 for SIGTERM (15) and 129
    // for SIGHUP (1).
    EXPECT_EQ(run.result.status, 128 + c.signal) << crlfToLf(run.result.out).substr(0, 2000);
    EXPECT_EQ(run.files(), (std::vector<std::string>{"A001.DAT", "A001P.PRN"}));
    EXPECT_EQ(readFile(run.file("A001P.PRN")), "the previous listing");
  }
}

// ------------------------------------------------- full disk, unwritable folders

TEST(SpectrumFaults, AFullDiskAtTheListingKeepsThePreviousListing) {
  // One record of 4096 counts: the scratch files hold 16 KiB each, the
  // listing 2048 lines of about 70 bytes; a 64 KiB file-size limit fails the listing only.
  Session run;
  writeFile(run.file("A001.DAT"), countFile(1, wave(4096), 1, kMicros));
  writeFile(run.file("A001P.PRN"), "the previous listing");
  Launch how;
  // The listing needs roughly 140 KiB, more than twice this limit, so writing fails part way
  // through and not at the first byte.
  how.fileSizeLimit = 64 * 1024;
  run.go({"A001"}, kOneChannel, how);
  EXPECT_EQ(run.result.status, 1);
  EXPECT_TRUE(contains(run.result.out, at(25, "Writing A001P.PRN now.") + E() + kIoError + unsuccessful(22)))
      << crlfToLf(run.result.out);
  EXPECT_EQ(readFile(run.file("A001P.PRN")), "the previous listing");
  EXPECT_EQ(run.files(), (std::vector<std::string>{"A001.DAT", "A001P.PRN"}));
}

TEST(SpectrumFaults, AFullDiskAtTheScratchFilesEndsWithTheIoErrorLines) {
  Session run;
  // A prepared value takes 4 bytes, so the scratch space is 64 x 1024 x 4 = 262144 bytes.
  writeFile(run.file("A001.DAT"), countFile(1, wave(1024), 64, kMicros));
  writeFile(run.file("A001P.PRN"), "the previous listing");
  Launch how = withScratchFiles();
  how.fileSizeLimit = 100 * 1024;  // the probe needs 256 KiB
  run.go({"A001"}, kOneChannel, how);
  EXPECT_EQ(run.result.status, 1);
  // The text in brackets is the system's description of the error, here for a write beyond the
  // size limit.
  EXPECT_TRUE(contains(run.result.out, at(17, "Not enough space available for temporary files.") +
                                           at(17, "(File too large.)") + E() + unsuccessful(22)))
      << crlfToLf(run.result.out);
  EXPECT_EQ(readFile(run.file("A001P.PRN")), "the previous listing");
}

TEST(SpectrumFaults, AReadOnlyFolderSaysWhyAndKeepsThePreviousListing) {
  Session run;
  writeFile(run.file("A001.DAT"), countFile(1, wave(64), 2, kMicros));
  writeFile(run.file("A001P.PRN"), "the previous listing");
  chmod(run.parent.path().c_str(), 0755);
  chmod(run.file("A001.DAT").c_str(), 0644);
  // Both files are left accessible to the other user, so the folder's mode is the one thing that
  // can stop the run.
  chmod(run.file("A001P.PRN").c_str(), 0666);
  // Set last, because the files above could not be created once the folder refuses new entries.
  chmod(run.dir.c_str(), 0555);
  Launch how = withScratchFiles();
  if (geteuid() == 0) how.runAsUid = 65534;  // an unprivileged user feels the folder's mode
  run.go({"A001"}, kOneChannel, how);
  // Write permission is needed again before the entries of the folder can be deleted.
  chmod(run.dir.c_str(), 0755);
  EXPECT_EQ(run.result.status, 1);
  EXPECT_TRUE(contains(run.result.out, at(17, "Not enough space available for temporary files.") +
                                           at(17, "(Permission denied.)") + E() + unsuccessful(22)))
      << crlfToLf(run.result.out);
  EXPECT_EQ(readFile(run.file("A001P.PRN")), "the previous listing");
  EXPECT_EQ(run.files(), (std::vector<std::string>{"A001.DAT", "A001P.PRN"}));
}

TEST(SpectrumFaults, AListingThatCannotBeReplacedEndsWithTheIoErrorLines) {
  // A folder where the listing would go: the run ends after the transform
  // pass, with the I/O error lines, and the folder is left alone.
  Session run;
  writeFile(run.file("A001.DAT"), countFile(1, wave(64), 2, kMicros));
  // A regular file cannot be renamed over a folder, so putting the finished listing in place
  // fails.
  mkdir(run.file("A001P.PRN").c_str(), 0755);
  run.go({"A001"}, kOneChannel);
  EXPECT_EQ(run.result.status, 1);
  EXPECT_TRUE(contains(run.result.out, at(25, "Writing A001P.PRN now.") + E() + kIoError + unsuccessful(22)))
      << crlfToLf(run.result.out);
  EXPECT_EQ(run.files(), (std::vector<std::string>{"A001.DAT", "A001P.PRN"}));
}

TEST(SpectrumFaults, AScratchNameThatIsAFolderSaysWhy) {
  Session run;
  writeFile(run.file("A001.DAT"), countFile(1, wave(64), 2, kMicros));
  // Opening a folder for writing fails with the system's "Is a directory", which the message must
  // pass on.
  mkdir(run.file("A001.TRF").c_str(), 0755);
  run.go({"A001"}, kOneChannel, withScratchFiles());
  EXPECT_EQ(run.result.status, 1);
  EXPECT_TRUE(contains(run.result.out, at(17, "Not enough space available for temporary files.") +
                                           at(17, "(Is a directory.)") + E() + unsuccessful(22)))
      << crlfToLf(run.result.out);
}

// ------------------------------------------------------- configured folders

TEST(SpectrumFaults, FoldersTooLongForTheirNamesAreRefused) {
  // The closing separator counts: 63 letters and a backslash make 64 characters against a limit of
  // 63, and 64 with a backslash make 65 against 64. The third line has 40 + 1 + 40 + 1 = 82
  // characters and is refused for its length as a line.
  struct Case {
    const char* name;
    std::string config;
    std::string message;
  } cases[] = {
      {"data folder of 64 characters", std::string(63, 'D') + "\\\nROOT\n",
       "The data directory of SPECTRUM.CFG is too long: at most 63 characters fit."},
      {"scratch folder of 65 characters", "ROOT\n" + std::string(64, 'S') + "\\\n",
       "The scratch directory of SPECTRUM.CFG is too long: at most 64 characters fit."},
      {"a directory line beyond 72 characters", std::string(40, 'D') + "\\" + std::string(40, 'E') + "\\\nROOT\n",
       "The data directory line of SPECTRUM.CFG is longer than 72 characters."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session run;
    writeFile(run.file("SPECTRUM.CFG"), c.config);
    run.go({"A001"}, kOneChannel);
    EXPECT_EQ(run.result.status, 1);
    // The whole console is compared, so the refusal must come before the first question is asked.
    EXPECT_EQ(run.result.out, at(1, c.message) + E() + unsuccessful(22));
  }
  Session fits;  // 63 and 64 characters still hold every name
  // The longest lengths that pass: 62 letters and a slash are 63 characters, 63 and a slash are
  // 64.
  mkdir(fits.file(std::string(62, 'D')).c_str(), 0755);
  mkdir(fits.file(std::string(63, 'S')).c_str(), 0755);
  writeFile(fits.file("SPECTRUM.CFG"), std::string(62, 'D') + "/\n" + std::string(63, 'S') + "/\n");
  writeFile(fits.file(std::string(62, 'D') + "/A001.DAT"), countFile(1, wave(64), 2, kMicros));
  fits.go({"A001"}, kOneChannel);
  EXPECT_EQ(fits.result.status, 0) << crlfToLf(fits.result.out);
  EXPECT_TRUE(fileExists(fits.file(std::string(62, 'D') + "/A001P.PRN")));
}

// ------------------------------------------------------ damaged data files

TEST(SpectrumFaults, ADataFileCutAtEveryLengthNeverSucceedsWithAWrongListing) {
  const std::string whole = countFile(1, wave(8), 3, kMicros);
  Session lone;
  writeFile(lone.file("A001.DAT"), whole);
  lone.go({"A001"}, kOneChannel);
  ASSERT_EQ(lone.result.status, 0);
  // The file has a header of 28 bytes and three records of 16, so this tries 0 to 75 bytes,
  // including cuts exactly between records.
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    Session run;
    writeFile(run.file("A001.DAT"), whole.substr(0, length));
    run.go({"A001"}, kOneChannel);
    EXPECT_EQ(run.result.status, 1);
    // Below 28 bytes the header itself is incomplete. From there the record is (length - 28) / 16
    // + 1: a length of 43 still ends in record 1, 44 leaves record 2 without a byte, and 75 gives
    // 47 / 16 + 1 = 3.
    std::string expected =
        length < 28 ? kIoError
                    : at(13, "Data file ends inside record 000" + std::to_string((length - 28) / 16 + 1) + ".") + E();
    EXPECT_TRUE(contains(run.result.out, expected + unsuccessful(22))) << crlfToLf(run.result.out);
    EXPECT_FALSE(fileExists(run.file("A001P.PRN")));
  }
}

TEST(SpectrumFaults, ADataFileShrunkWhileItIsReadEndsInsideARecord) {
  Session run;
  const std::vector<int> rec = wave(16384);
  writeFile(run.file("A001.DAT"), countFile(1, rec, 800, kMicros));
  // The child shrinks the file while the parent runs spectrum, so the two act at the same time.
  pid_t pid = fork();
  if (pid == 0) {
    // Shrink the file as soon as the record pass has begun.
    for (int k = 0; k < 20000; ++k) {
      struct stat st;
      // 12 bytes of header and four prepared records of 16384 values at 4 bytes make 262156. The
      // wait gives up after about 20000 x 0.5 ms = 10 s, and the file is then cut anyway.
      if (stat((run.dir + "/A001.TRF").c_str(), &st) == 0 && st.st_size > 12 + 4 * 16384 * 4) break;
      usleep(500);
    }
    // Keeps the header, ten whole records and 100 bytes of the eleventh, 327808 bytes in all.
    truncate((run.dir + "/A001.DAT").c_str(), 28 + 2 * 16384 * 10 + 100);
    _exit(0);
  }
  // The scratch files must be on disk, because the child watches A001.TRF to choose its moment.
  run.go({"A001"}, kOneChannel, withScratchFiles());
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(run.result.status, 1);
  // The record number is left open, since it depends on how far the run had read when the file
  // shrank.
  EXPECT_TRUE(contains(run.result.out, at(13, "Data file ends inside record ")));
  EXPECT_FALSE(fileExists(run.file("A001P.PRN")));
}

// ---------------------------------------------------------------- selection

TEST(SpectrumFaults, ARangeOfMoreThan32767FilesIsAskedAgain) {
  Session run;
  writeFile(run.file("A001.DAT"), countFile(1, wave(64), 2, kMicros));
  run.go({}, "C\n-32768 32767\n1 1\nA\n" + kOneChannel);
  EXPECT_TRUE(contains(run.result.out, at(1, "At most 32767 data files in one run.")))
      << crlfToLf(run.result.out).substr(0, 1500);
  EXPECT_EQ(run.result.status, 0);
  EXPECT_TRUE(fileExists(run.file("A001P.PRN")));
}

}  // namespace
