// spectrum end to end as far as its run set-up goes.
//
// The command line, the
// interactive selection of the files, SPECTRUM.CFG, the loop over the data
// files with missing ones skipped, the time lines and the closing lines.
// Expected console bytes are written from the line layouts and the control
// character table; the clock values of the time lines are masked.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"
#include "test_bytes.h"

namespace {

using testsupport::fileExists;
using testsupport::runProgram;
using testsupport::smallCountFile;
using testsupport::TempDir;
using testsupport::writeFile;

// ------------------------------------------------------------ console bytes

/// One console record: the action of its first character, then the rest.
std::string rec(const std::string& record) {
  char control = record.empty() ? ' ' : record[0];
  std::string rest = record.empty() ? "" : record.substr(1);
  switch (control) {
    case '0': return "\r\n\r\n" + rest;
    case '1': return "\r\n\f" + rest;
    case '+': return "\r" + rest;
    default: return "\r\n" + rest;
  }
}
/// A 1X line: the text from column 1.
std::string x1(const std::string& text) { return rec(" " + text); }
/// An nX line: the text from column n.
std::string col(int n, const std::string& text) { return rec(std::string(static_cast<size_t>(n), ' ') + text); }
std::string empty() { return rec(""); }
/// The closing line on a line of its own, the open line ended first.
std::string closing(const std::string& line) { return "\r\n" + line + "\r\n"; }
std::string unsuccessful(int blanks) {
  return closing(std::string(static_cast<size_t>(blanks), ' ') + "Program terminated unsuccessfully.");
}
/// I2, with "**" for what does not fit.
std::string i2(int n) {
  if (n > 99 || n < -9) return "**";
  std::string s = std::to_string(n);
  return std::string(2 - s.size(), ' ') + s;
}

const std::string kReenter = closing("Re-enter the command line correctly");
const std::string kProcessQ = empty() + x1("Process files (C)onsecutively or in an (A)rbitrary order : ") + empty();
const std::string kRangeQ = x1("Enter starting & ending data file # : ");
const std::string kLetterQ = x1("Enter first letter of data file : ");
const std::string kCountQ = x1("Enter number of files to process : ");

/// The time lines and the successful closing line, clock values masked.
const std::string kTimesAndSuccess = empty() + col(25, "Starting time : hh:mm:ss.hh") +
                                     col(25, "Ending time   : hh:mm:ss.hh") + col(25, "Elapsed time  : hh:mm:ss.hh") +
                                     empty() + closing(std::string(24, ' ') + "Program terminated successfully.");

std::string maskTimes(const std::string& out) {
  static const std::regex time("[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{2}");
  return std::regex_replace(out, time, "hh:mm:ss.hh");
}

bool startsWith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
size_t count(const std::string& s, const std::string& part) {
  size_t n = 0;
  for (size_t k = s.find(part); k != std::string::npos; k = s.find(part, k + 1)) ++n;
  return n;
}

/// The announcement of a data file, and the title before the first one.
std::string processing(const std::string& shown) {
  return empty() + col(25, "Processing " + shown + " now.") + empty();
}
const std::string kTitle = col(13, "S P E C T R U M   C A L C U L A T I O N   R O U T I N E");
std::string missing(const std::string& shown) { return col(25, "Cannot find file : " + shown + ".") + empty(); }

// ------------------------------------------------------------ files and runs

/// Volts, no factor, no trend removal, no filter, one channel, power spectrum, no taper.
const std::string kOptions = "v\nn\nn\nn\n1\np\nn\n";

/// Runs with a time limit, so that a program asking again at end of input fails the test instead of hanging.
testsupport::RunResult runGuarded(const std::vector<std::string>& args, const std::string& input,
                                  const std::string& cwd) {
  std::string inPath = cwd + "/.guarded.in", outPath = cwd + "/.guarded.out";
  writeFile(inPath, input);
  std::string bin = std::string(SUITE_BIN_DIR) + "/spectrum";
  pid_t pid = fork();
  if (pid == 0) {
    rlimit size{1 << 20, 1 << 20};
    setrlimit(RLIMIT_FSIZE, &size);
    int in = open(inPath.c_str(), O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (chdir(cwd.c_str()) != 0 || in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    std::vector<char*> argv{const_cast<char*>(bin.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  testsupport::RunResult r;
  int wstatus = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waitpid(pid, &wstatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      ADD_FAILURE() << "spectrum still running after 20 s";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  r.out = testsupport::readFile(outPath);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  unlink(inPath.c_str());
  unlink(outPath.c_str());
  return r;
}

// ------------------------------------------------------------ command line

TEST(SpectrumSetupTest, NonalphabeticCommandLineName) {
  TempDir dir;
  auto r = runProgram("spectrum", {"7A01"}, "", dir.path());
  EXPECT_EQ(r.out, empty() + x1("Filename 1 on the command line began with") + x1("the nonalphabetic character 7.") +
                       empty() + kReenter);
  EXPECT_EQ(r.status, 1);

  // The second name is checked after the first one passed.
  writeFile(dir.file("A001.DAT"), smallCountFile());
  r = runProgram("spectrum", {"a001", "_b02"}, "", dir.path());
  EXPECT_EQ(r.out, empty() + x1("Filename 2 on the command line began with") + x1("the nonalphabetic character _.") +
                       empty() + kReenter);
  EXPECT_EQ(r.status, 1);
}

TEST(SpectrumSetupTest, MissingCommandLineFile) {
  TempDir dir;
  writeFile(dir.file("A001.DAT"), smallCountFile());
  struct Case {
    std::vector<std::string> args;
    std::string shown;
  };
  const Case cases[] = {
      {{"B001"}, "B001.DAT"},
      {{"a7"}, "A7  .DAT"},             // blanks of a short stem kept
      {{"A001", "c0021"}, "C002.DAT"},  // cut after four characters
  };
  for (const Case& c : cases) {
    auto r = runProgram("spectrum", c.args, "", dir.path());
    EXPECT_EQ(r.out, empty() + x1("Cannot find file : " + c.shown) + empty() + kReenter) << c.shown;
    EXPECT_EQ(r.status, 1);
  }
}

TEST(SpectrumSetupTest, CommandLineNamesMatchFilesOfAnyCase) {
  TempDir dir;
  writeFile(dir.file("a007.dat"), smallCountFile());
  auto r = runProgram("spectrum", {"a007"}, kOptions, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  std::string out = maskTimes(r.out);
  EXPECT_EQ(count(out, kTitle), 1u);
  EXPECT_NE(out.find(kTitle + processing("A007.DAT")), std::string::npos);
  EXPECT_TRUE(endsWith(out, kTimesAndSuccess));
  EXPECT_TRUE(fileExists(dir.file("A007P.PRN")));  // a new file gets the name as built
}

TEST(SpectrumSetupTest, SixCommandLineNames) {
  TempDir dir;
  for (const char* f : {"A001.DAT", "A002.DAT", "A003.DAT", "A004.DAT", "A005.DAT"})
    writeFile(dir.file(f), smallCountFile());
  // The sixth name would end the run if it were looked at.
  auto r = runProgram("spectrum", {"A001", "A002", "A003", "A004", "A005", "9BAD"}, kOptions, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string notice = empty() + x1("The routine is currently set to recognize up to ") +
                             x1("5 filenames on the command line and will") + x1("proceed with these filenames only.");
  EXPECT_TRUE(startsWith(r.out, notice)) << r.out.substr(0, 300);
  EXPECT_EQ(r.out.find("\r\nTransform into (V)oltages"), notice.size() + 2);  // the option dialogue follows
  std::string out = maskTimes(r.out);
  size_t at = out.find(kTitle + processing("A001.DAT"));
  ASSERT_NE(at, std::string::npos);
  for (const char* shown : {"A002.DAT", "A003.DAT", "A004.DAT", "A005.DAT"}) {
    size_t next = out.find(processing(shown), at);
    EXPECT_NE(next, std::string::npos) << shown;
    at = next;
  }
  EXPECT_EQ(count(out, kTitle), 1u);
  EXPECT_EQ(count(out, "Processing "), 5u);
  EXPECT_TRUE(endsWith(out, kTimesAndSuccess));
  for (const char* f : {"A001P.PRN", "A002P.PRN", "A003P.PRN", "A004P.PRN", "A005P.PRN"})
    EXPECT_TRUE(fileExists(dir.file(f))) << f;
}

// The coefficient files take the letter of the last name on the command line.
TEST(SpectrumSetupTest, CoefficientFilesNamedAfterTheLastLetter) {
  TempDir dir;
  writeFile(dir.file("A001.DAT"), smallCountFile());
  writeFile(dir.file("B002.DAT"), smallCountFile());
  writeFile(dir.file("ACON.PRN"), "0 1 0 0 0\n");
  // Other quantity, no factor, no trend removal, the ASCII coefficient file.
  auto r = runProgram("spectrum", {"A001", "B002"}, "o\nn\nn\na\n", dir.path());
  EXPECT_NE(r.out.find(x1("Cannot find file : BCON.PRN")), std::string::npos) << r.out;
  EXPECT_TRUE(endsWith(r.out, unsuccessful(19)));
  EXPECT_EQ(r.status, 1);

  writeFile(dir.file("bcon.prn"), "0 1 0 0 0\n");
  r = runProgram("spectrum", {"A001", "B002"}, "o\nn\nn\na\nn\n1\np\nn\n", dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  std::string out = maskTimes(r.out);
  size_t first = out.find(kTitle + processing("A001.DAT"));
  EXPECT_NE(first, std::string::npos);
  EXPECT_GT(out.find(processing("B002.DAT")), first);
  EXPECT_TRUE(endsWith(out, kTimesAndSuccess));
}

// ------------------------------------------------------------ interactive selection

TEST(SpectrumSetupTest, ConsecutiveRangeAskedAgainWhenReversed) {
  TempDir dir;
  writeFile(dir.file("B003.DAT"), smallCountFile());
  auto r = runProgram("spectrum", {}, "x\nc\n5 3\n3,3\n1\nb\n" + kOptions, dir.path());
  const std::string setUp = kProcessQ + kProcessQ + kRangeQ + x1("Ending data file # >= Starting data file #.") +
                            kRangeQ + empty() + kLetterQ + x1("Enter an alphabetic character (A-Z).") + empty() +
                            kLetterQ;
  EXPECT_TRUE(startsWith(r.out, setUp)) << r.out.substr(0, 600);
  EXPECT_EQ(r.out.find("\r\nTransform into (V)oltages"), setUp.size() + 2);
  std::string out = maskTimes(r.out);
  EXPECT_NE(out.find(kTitle + processing("B003.DAT")), std::string::npos);
  EXPECT_EQ(count(out, "Processing "), 1u);  // 3 to 3 is one file
  EXPECT_TRUE(endsWith(out, kTimesAndSuccess));
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fileExists(dir.file("B003P.PRN")));
}

TEST(SpectrumSetupTest, MissingFileInTheMiddleOfARange) {
  TempDir dir;
  writeFile(dir.file("B003.DAT"), smallCountFile());
  writeFile(dir.file("B005.DAT"), smallCountFile());
  auto r = runProgram("spectrum", {}, "c\n3 5\nb\n" + kOptions, dir.path());
  EXPECT_EQ(r.status, 2) << r.out;  // done, with missing files skipped
  std::string out = maskTimes(r.out);
  size_t first = out.find(kTitle + processing("B003.DAT"));
  ASSERT_NE(first, std::string::npos);
  size_t gap = out.find(missing("B004.DAT") + processing("B005.DAT"), first);
  EXPECT_NE(gap, std::string::npos);
  EXPECT_EQ(count(out, kTitle), 1u);
  EXPECT_TRUE(endsWith(out, kTimesAndSuccess));
  EXPECT_TRUE(fileExists(dir.file("B003P.PRN")));
  EXPECT_TRUE(fileExists(dir.file("B005P.PRN")));
  EXPECT_FALSE(fileExists(dir.file("B004P.PRN")));
}

// When the first file of the range is missing, no later file counts as the first: no title.
TEST(SpectrumSetupTest, MissingFirstFileOfARange) {
  TempDir dir;
  writeFile(dir.file("B003.DAT"), smallCountFile());
  auto r = runProgram("spectrum", {}, "c\n2 4\nb\n" + kOptions, dir.path());
  EXPECT_EQ(r.status, 2) << r.out;  // done, with missing files skipped
  std::string out = maskTimes(r.out);
  EXPECT_EQ(count(out, "S P E C T R U M"), 0u);
  size_t gap = out.find(missing("B002.DAT") + processing("B003.DAT"));
  EXPECT_NE(gap, std::string::npos);
  EXPECT_TRUE(endsWith(out, missing("B004.DAT") + kTimesAndSuccess));
}

TEST(SpectrumSetupTest, ArbitraryListOfFiles) {
  TempDir dir;
  writeFile(dir.file("B007.DAT"), smallCountFile());
  const std::vector<int> numbers = {3, 150, 7, 1, 2, 4, 5, 6, 8, 9, 11, 10};
  std::string input = "A\n12\n";
  for (int n : numbers) input += std::to_string(n) + "\n";
  auto r = runProgram("spectrum", {}, input + "b\n" + kOptions, dir.path());

  std::string setUp = kProcessQ + kCountQ + empty();
  for (int i = 1; i <= 12; ++i) setUp += x1("Enter last digits of file " + i2(i) + " : ");
  setUp += empty();
  // "Files are : " on its own line; ten numbers on a line after 13X, under
  // the end of that text; the next line starts with the I2 field of 11, whose
  // "1" acts as the control character.
  std::string first(13, ' '), second;
  for (size_t k = 0; k < numbers.size(); ++k) (k < 10 ? first : second) += i2(numbers[k]) + "  ";
  EXPECT_EQ(rec(first), "\r\n             3  **   7   1   2   4   5   6   8   9  ");
  EXPECT_EQ(rec(second), "\r\n\f1  10  ");
  setUp += x1("Files are : ") + rec(first) + rec(second) + empty() + kLetterQ;
  EXPECT_TRUE(startsWith(r.out, setUp)) << r.out.substr(0, 1200);
  EXPECT_EQ(r.out.find("\r\nTransform into (V)oltages"), setUp.size() + 2);

  // The files in the order entered; the name of 150 carries all three digits.
  std::string out = maskTimes(r.out);
  std::string loop = missing("B003.DAT") + missing("B150.DAT") + processing("B007.DAT");
  size_t at = out.find(loop);
  ASSERT_NE(at, std::string::npos) << out;
  for (const char* shown :
       {"B001.DAT", "B002.DAT", "B004.DAT", "B005.DAT", "B006.DAT", "B008.DAT", "B009.DAT", "B011.DAT", "B010.DAT"}) {
    size_t next = out.find(missing(shown), at);
    EXPECT_NE(next, std::string::npos) << shown;
    at = next;
  }
  EXPECT_TRUE(endsWith(out, missing("B010.DAT") + kTimesAndSuccess));
  EXPECT_EQ(count(out, "S P E C T R U M"), 0u);  // the first entry is missing
  EXPECT_EQ(r.status, 2);                        // done, with missing files skipped
  EXPECT_TRUE(fileExists(dir.file("B007P.PRN")));
}

TEST(SpectrumSetupTest, ArbitraryModeWithoutFiles) {
  TempDir dir;
  const std::string aborting = closing("Problem allocating storage for IFIL.  Aborting ...");
  auto r = runProgram("spectrum", {}, "a\n101\n0\n", dir.path());
  EXPECT_EQ(r.out, kProcessQ + kCountQ + empty() + x1("# files must be .LE. 100.") + empty() + empty() + kCountQ +
                       empty() + aborting);
  EXPECT_EQ(r.status, 1);

  r = runProgram("spectrum", {}, "a\n-3\n", dir.path());
  EXPECT_EQ(r.out, kProcessQ + kCountQ + empty() + aborting);
  EXPECT_EQ(r.status, 1);
}

// A hundred files pass; the hundredth question shows ** for its index.
TEST(SpectrumSetupTest, HundredFiles) {
  TempDir dir;
  std::string input = "a\n100\n";
  for (int i = 1; i <= 100; ++i) input += "1\n";
  auto r = runGuarded({}, input, dir.path());  // the input ends at the letter question
  EXPECT_NE(r.out.find(x1("Enter last digits of file 99 : ") + x1("Enter last digits of file ** : ")),
            std::string::npos);
  std::string ten;
  for (int k = 0; k < 10; ++k) ten += " 1  ";
  std::string list = x1("Files are : ") + rec(std::string(13, ' ') + ten);
  for (int line = 2; line <= 10; ++line) list += rec(ten);
  list += empty() + kLetterQ;
  EXPECT_NE(r.out.find(list), std::string::npos);
  EXPECT_EQ(r.status, 1);
}

// ------------------------------------------------------------ SPECTRUM.CFG

TEST(SpectrumSetupTest, ConfiguredDataDirectoryAndListingExtension) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("Data").c_str(), 0755), 0);
  writeFile(dir.file("Data/a001.dat"), smallCountFile());
  writeFile(dir.file("spectrum.cfg"), "* data below, scratch here, listings .LST\r\ndata\\\r\nROOT\r\n.lst\r\n");
  auto r = runProgram("spectrum", {"A001"}, kOptions, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  std::string out = maskTimes(r.out);
  EXPECT_NE(out.find(kTitle + processing("DATA\\A001.DAT")), std::string::npos) << out;
  EXPECT_TRUE(endsWith(out, kTimesAndSuccess));
  EXPECT_TRUE(fileExists(dir.file("Data/A001P.LST")));
  EXPECT_FALSE(fileExists(dir.file("Data/A001P.PRN")));
  EXPECT_EQ(testsupport::listDir(dir.path()), (std::vector<std::string>{"Data", "spectrum.cfg"}));

  // Missing names show the directory as built.
  r = runProgram("spectrum", {"A002"}, "", dir.path());
  EXPECT_EQ(r.out, empty() + x1("Cannot find file : DATA\\A002.DAT") + empty() + kReenter);
  r = runProgram("spectrum", {}, "c\n1 2\na\n" + kOptions, dir.path());
  std::string loop = maskTimes(r.out);
  EXPECT_NE(loop.find(kTitle + processing("DATA\\A001.DAT")), std::string::npos);
  EXPECT_TRUE(endsWith(loop, missing("DATA\\A002.DAT") + kTimesAndSuccess));

  // The coefficient files lie in the data directory too.
  writeFile(dir.file("Data/Acon.prn"), "0\n1\n0\n0\n0\n");
  r = runProgram("spectrum", {"A001"}, "o\nn\nn\na\nn\n1\np\nn\n", dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST(SpectrumSetupTest, ConfiguredLinuxDirectory) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("run1").c_str(), 0755), 0);
  writeFile(dir.file("run1/A001.DAT"), smallCountFile());
  std::string directory = dir.path() + "/run1/";
  if (directory.size() + 9 > 72) GTEST_SKIP() << "temporary directory too long for a name";
  writeFile(dir.file("SPECTRUM.CFG"), directory + "\nroot\n");
  auto r = runProgram("spectrum", {"a001"}, kOptions, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  std::string upper = directory;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  EXPECT_NE(maskTimes(r.out).find(processing(upper + "A001.DAT")), std::string::npos) << r.out;
  EXPECT_TRUE(fileExists(dir.file("run1/A001P.PRN")));
}

// Comments only keep the defaults; a third line of blanks makes the
// extension four blanks, which the host name drops.
TEST(SpectrumSetupTest, ConfiguredListingExtension) {
  const struct {
    const char* config;
    const char* listing;
    const char* notThere;
  } cases[] = {
      {"* nothing set\n* here\n", "A001P.PRN", "A001P"},
      {"ROOT\nROOT\n\n", "A001P", "A001P.PRN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    TempDir dir;
    writeFile(dir.file("A001.DAT"), smallCountFile());
    writeFile(dir.file("SPECTRUM.CFG"), c.config);
    auto r = runProgram("spectrum", {"A001"}, kOptions, dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fileExists(dir.file(c.listing)));
    EXPECT_FALSE(fileExists(dir.file(c.notThere)));
  }
}

// An answers file written with CR LF line ends drives the run like one with LF.
TEST(SpectrumSetupTest, AnswersWithDosLineEnds) {
  TempDir dir;
  writeFile(dir.file("B003.DAT"), smallCountFile());
  auto r = runProgram("spectrum", {}, "c\r\n3 3\r\nb\r\nv\r\nn\r\nn\r\nn\r\n1\r\np\r\nn\r\n", dir.path());
  EXPECT_TRUE(startsWith(r.out, kProcessQ + kRangeQ + empty() + kLetterQ)) << r.out;
  EXPECT_TRUE(endsWith(maskTimes(r.out), kTimesAndSuccess));
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fileExists(dir.file("B003P.PRN")));
}

// ------------------------------------------------------------ end of input

TEST(SpectrumSetupTest, TooShortAnswersEndTheRun) {
  TempDir dir;
  writeFile(dir.file("A001.DAT"), smallCountFile());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string before;  ///< the console bytes up to the message
  };
  const Case cases[] = {
      {"no answers", {}, "", empty() + x1("Process files (C)onsecutively or in an (A)rbitrary order : ")},
      {"letter asked again",
       {},
       "x\n",
       kProcessQ + empty() + x1("Process files (C)onsecutively or in an (A)rbitrary order : ")},
      {"range", {}, "c\n", kProcessQ + kRangeQ},
      {"first letter asked again",
       {},
       "c\n1 1\n7\n",
       kProcessQ + kRangeQ + empty() + kLetterQ + x1("Enter an alphabetic character (A-Z).") + empty() + kLetterQ},
      {"file numbers",
       {},
       "a\n3\n1\n",
       kProcessQ + kCountQ + empty() + x1("Enter last digits of file  1 : ") + x1("Enter last digits of file  2 : ")},
      {"option dialogue", {"A001"}, "v\n", ""},
  };
  for (const Case& c : cases) {
    auto r = runGuarded(c.args, c.input, dir.path());
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_TRUE(startsWith(r.out, c.before)) << c.name << "\n" << r.out;
    EXPECT_TRUE(endsWith(r.out, unsuccessful(22))) << c.name << "\n" << r.out;
    // The waiting prompt is ended, an empty line, the message naming the end of input.
    std::string rest = r.out.substr(c.before.size());
    EXPECT_NE(rest.find("\r\n\r\n"), std::string::npos) << c.name;
    EXPECT_NE(rest.find("end of input"), std::string::npos) << c.name << "\n" << rest;
  }
}

TEST(SpectrumSetupTest, MalformedNumberEndsTheRun) {
  TempDir dir;
  auto r = runGuarded({}, "c\n3 x\n", dir.path());
  EXPECT_TRUE(startsWith(r.out, kProcessQ + kRangeQ + empty() + "\r\n")) << r.out;
  EXPECT_NE(r.out.find("\"x\""), std::string::npos) << r.out;
  EXPECT_TRUE(endsWith(r.out, unsuccessful(22)));
  EXPECT_EQ(r.status, 1);

  r = runGuarded({}, "a\n2.5\n", dir.path());
  EXPECT_TRUE(startsWith(r.out, kProcessQ + kCountQ + empty() + "\r\n")) << r.out;
  EXPECT_TRUE(endsWith(r.out, unsuccessful(22)));
  EXPECT_EQ(r.status, 1);
}

}  // namespace
