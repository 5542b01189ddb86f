// Everyday use of the programs end to end.
//
// --help and --version, numeric
// answers asked again at a terminal (next to the unchanged end from a file
// or pipe), the exit status of a run that skipped missing data files, and
// eight spectrum runs at once in one folder.
// Expected console bytes are written from the line layouts; the clock values
// of spectrum's time lines are masked.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pty_program.h"
#include "run_program.h"
#include "test_bytes.h"

namespace {

using testsupport::at;
using testsupport::blanks;
using testsupport::contains;
using testsupport::dataHeader;
using testsupport::E;
using testsupport::le16;
using testsupport::listDir;
using testsupport::readFile;
using testsupport::runOnTerminal;
using testsupport::runProgram;
using testsupport::RunResult;
using testsupport::smallCountFile;
using testsupport::TempDir;
using testsupport::writeFile;

/// A 1X line: its text from column 1.
std::string x1(const std::string& text) { return at(1, text); }
/// The closing line on a line of its own, the open line ended first.
std::string closing(int blanks, const std::string& text) { return "\r\n" + std::string(blanks, ' ') + text + "\r\n"; }

std::string maskTimes(const std::string& out) {
  static const std::regex time("[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{2}");
  return std::regex_replace(out, time, "hh:mm:ss.hh");
}

/// The suite's version as project() in the top-level CMakeLists.txt states it.
std::string projectVersion() {
  std::ifstream f(std::string(SUITE_TEST_DATA) + "/../../CMakeLists.txt");
  std::stringstream text;
  text << f.rdbuf();
  std::smatch m;
  std::string s = text.str();
  if (!std::regex_search(s, m, std::regex("project\\(spectral_suite VERSION ([0-9]+\\.[0-9]+\\.[0-9]+)")))
    return "(no version in CMakeLists.txt)";
  return m[1];
}

// ------------------------------------------------------------ help, version

TEST(Usage, HelpAndVersionAnswerWithoutDialogue) {
  const std::string version = projectVersion();
  for (const char* program : {"spectrum", "datagen", "noisegen", "coefgen"}) {
    for (const char* option : {"--help", "-h", "--version"}) {
      SCOPED_TRACE(std::string(program) + " " + option);
      TempDir dir;
      // Answers that would start a dialogue (and make files) if they were read.
      RunResult r = runProgram(program, {option}, "V\nN\nN\nN\n1\nP\nN\nA001\n", dir.path());
      EXPECT_EQ(r.status, 0);
      EXPECT_FALSE(contains(r.out, "\r")) << "console bytes of a dialogue: " << r.out;
      EXPECT_TRUE(listDir(dir.path()).empty());
      if (std::string(option) == "--version") {
        EXPECT_EQ(r.out, std::string(program) + " (spectral analysis suite) " + version + "\n");
        continue;
      }
      EXPECT_EQ(r.out.rfind(std::string("Usage: ") + program, 0), 0u) << r.out;
      EXPECT_TRUE(contains(r.out, "Exit status:\n  0 ")) << r.out;
      EXPECT_TRUE(contains(r.out, "\n  1      failed")) << r.out;
      EXPECT_TRUE(contains(r.out, "\n  128+N  ended by signal N\n")) << r.out;
      EXPECT_TRUE(contains(r.out, std::string("man ") + program + "\n")) << r.out;
      EXPECT_EQ(contains(r.out, "\n  2      done, but some selected data files were missing and skipped\n"),
                std::string(program) == "spectrum")
          << r.out;
    }
  }
}

TEST(Usage, SpectrumKeepsRefusingOtherDashArguments) {
  // An argument beginning with "-" is a stem that does not begin with a letter.
  for (const char* arg : {"-x", "-help", "--helpme", "--"}) {
    SCOPED_TRACE(arg);
    TempDir dir;
    RunResult r = runProgram("spectrum", {arg}, "", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, E() + x1("Filename 1 on the command line began with") + x1("the nonalphabetic character -.") +
                         E() + closing(0, "Re-enter the command line correctly"));
  }
  {
    SCOPED_TRACE("--version after a stem still answers");
    TempDir dir;
    RunResult r = runProgram("spectrum", {"A001", "--version"}, "", dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("spectrum (spectral analysis suite) ", 0), 0u) << r.out;
  }
}

// ------------------------------------------- numeric answers at a terminal

/// One unusable numeric answer: the run with good answers, where the bad line goes, what is asked again.
struct ReaskCase {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> files;  ///< input files of the folder
  std::string goodAnswers;
  std::string badAnswers;            ///< goodAnswers with the unusable line inserted before its good answer
  std::string prompt;                ///< the console bytes of the question answered badly (its first showing)
  std::string message;               ///< the line naming the problem
  std::string reasked;               ///< the console bytes shown again at a terminal after the message
  std::vector<std::string> outputs;  ///< files the run writes
  int failureBlanks;                 ///< blanks of the closing line when a pipe ends the run
};

std::vector<ReaskCase> reaskCases() {
  const std::string options = "V\nN\nN\nN\n1\nP\nN\n";
  const std::string order = E() + x1("The order of the filter will be twice") +
                            at(5, "the number of cascaded sections.") + x1("Enter # of filter sections to cascade : ");
  const std::pair<std::string, std::string> a001 = {"A001.DAT", smallCountFile()};
  return {
      {"spectrum: channel count not a number",
       "spectrum",
       {"A001"},
       {a001},
       options,
       "V\nN\nN\nN\nabc\n1\nP\nN\n",
       E() + x1("How many channels of data (1 or 2) : "),
       "Input error: \"abc\" is not an integer.",
       E() + x1("How many channels of data (1 or 2) : "),
       {"A001P.PRN"},
       22},
      {"spectrum: empty answer to the voltage factor",
       "spectrum",
       {"A001"},
       {a001},
       "V\nY\n0.5\nN\nN\n1\nP\nN\n",
       "V\nY\n\n0.5\nN\nN\n1\nP\nN\n",
       E() + x1("Enter voltage transformation factor : "),
       "Input error: expected 1 number, found 0 in the answer \"\".",
       E() + x1("Enter voltage transformation factor : "),
       {"A001P.PRN"},
       22},
      {"spectrum: section count out of range asks the whole question 9 again",
       "spectrum",
       {"A001"},
       {a001},
       "V\nN\nN\nL\n100\n3\n1\nP\nN\n",
       "V\nN\nN\nL\n100\n40000\n3\n1\nP\nN\n",
       order,
       "Input error: 40000 lies outside -32768 ... 32767.",
       order,
       {"A001P.PRN"},
       22},
      {"spectrum: one number where the range needs two",
       "spectrum",
       {},
       {a001},
       "C\n1 1\nA\n" + options,
       "C\n1\n1 1\nA\n" + options,
       x1("Enter starting & ending data file # : "),
       "Input error: expected 2 integers, found 1 in the answer \"1\".",
       E() + x1("Enter starting & ending data file # : "),
       {"A001P.PRN"},
       22},
      {"datagen: sampling interval not a number",
       "datagen",
       {},
       {{"A001.ASC", "1 2 3 4\n5 6 7 8\n"}},
       "I\n1\n4\n2\n0.001\n0\nA001\n",
       "I\n1\n4\n2\n1..0\n0.001\n0\nA001\n",
       E() + x1("Enter sampling interval delta t (secs) : "),
       "Input error: \"1..0\" is not a number.",
       E() + x1("Enter sampling interval delta t (secs) : "),
       {"A001.DAT"},
       23},
      {"noisegen: seed with a fraction",
       "noisegen",
       {},
       {},
       "50\n150\n100\n200\n0.001\n4\n64\n2\n-1\nN001\n",
       "50\n150\n100\n200\n0.001\n4\n64\n2\n-1.5\n-1\nN001\n",
       E() + x1("Enter a negative integer : "),
       "Input error: \"-1.5\" is not an integer.",
       E() + x1("Enter a negative integer : "),
       {"N001.DAT"},
       23},
      {"coefgen: set count spelled out",
       "coefgen",
       {},
       {{"COEF.ASC", "1 2 3 4 5\n6 7 8 9 10\n11 12 13 14 15\n"}},
       "A\n1\n3\n5\nCOEF\n",
       "A\n1\nthree\n3\n5\nCOEF\n",
       E() + x1("Enter # of sets of coefficients : "),
       "Input error: \"three\" is not an integer.",
       E() + x1("Enter # of sets of coefficients : "),
       {"ACON.DAT"},
       23},
  };
}

TEST(Usage, TerminalAsksAgainWherePipeEnds) {
  for (const ReaskCase& c : reaskCases()) {
    SCOPED_TRACE(c.name);
    TempDir good, typed, piped;
    for (const auto& f : c.files) {
      writeFile(good.file(f.first), f.second);
      writeFile(typed.file(f.first), f.second);
      writeFile(piped.file(f.first), f.second);
    }
    RunResult plain = runProgram(c.program, c.args, c.goodAnswers, good.path());
    ASSERT_EQ(plain.status, 0) << plain.out;
    const std::string plainOut = maskTimes(plain.out);
    const size_t asked = plainOut.find(c.prompt);
    ASSERT_NE(asked, std::string::npos) << plainOut;
    const size_t answered = asked + c.prompt.size();

    // At a terminal: the message, the question again, and then the run of the good answers.
    RunResult terminal = runOnTerminal(c.program, c.args, c.badAnswers, typed.path());
    EXPECT_EQ(terminal.status, 0);
    EXPECT_EQ(maskTimes(terminal.out),
              plainOut.substr(0, answered) + E() + x1(c.message) + c.reasked + plainOut.substr(answered));
    for (const std::string& name : c.outputs) EXPECT_EQ(readFile(typed.file(name)), readFile(good.file(name))) << name;

    // From a file: the message and the unsuccessful closing line, as ever; nothing written.
    RunResult pipe = runProgram(c.program, c.args, c.badAnswers, piped.path());
    EXPECT_EQ(pipe.status, 1);
    EXPECT_EQ(pipe.out, plain.out.substr(0, answered) + E() + x1(c.message) +
                            closing(c.failureBlanks, "Program terminated unsuccessfully."));
    for (const std::string& name : c.outputs) EXPECT_FALSE(testsupport::fileExists(piped.file(name))) << name;
  }
}

TEST(Usage, TerminalEndOfInputStillEnds) {
  // The terminal's end-of-file character while a numeric answer waits ends the run as from a file.
  TempDir dir;
  writeFile(dir.file("A001.DAT"), smallCountFile());
  RunResult r = runOnTerminal("spectrum", {"A001"}, "V\nN\nN\nN\n\x04", dir.path());
  EXPECT_EQ(r.status, 1);
  const std::string tail = x1("How many channels of data (1 or 2) : ") + E() +
                           x1("Input error: end of input while an answer was expected.") +
                           closing(22, "Program terminated unsuccessfully.");
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

// ------------------------------------- noisegen: the cutoffs asked again

TEST(Usage, NoisegenAsksTheCutoffsAgainWhenAHighCutoffRulesOutTheInterval) {
  // A high cutoff of 10 kHz needs an interval below 50 µs, which the amplitude
  // check refuses (at most 58.6 µs pass it): no interval passes both checks.
  // After the refusal both channels' cutoffs come again, then the interval.
  const std::string rest = "4\n256\n2\n-3\nN001\n";
  const std::string refusal = "The high cutoff of channel 2 is not below half the sampling rate.";
  TempDir direct, typed, piped;
  RunResult plain = runProgram("noisegen", {}, "50\n150\n100\n200\n0.001\n" + rest, direct.path());
  ASSERT_EQ(plain.status, 0) << plain.out;
  const std::string interval = E() + x1("Enter delta T secs. (1.0/Sample Rate) : ");
  const size_t end = plain.out.find(interval) + interval.size();
  ASSERT_GT(end, interval.size());
  const std::string cutoffsAndInterval = plain.out.substr(0, end);  // both channels' cutoffs, the interval

  const std::string answers = "50\n150\n100\n10000\n0.0001\n50\n150\n100\n200\n0.001\n" + rest;
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "at a terminal" : "from a pipe");
    TempDir& dir = terminal ? typed : piped;
    RunResult r =
        terminal ? runOnTerminal("noisegen", {}, answers, dir.path()) : runProgram("noisegen", {}, answers, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, cutoffsAndInterval + x1(refusal) + plain.out);
    EXPECT_EQ(readFile(dir.file("N001.DAT")), readFile(direct.file("N001.DAT")));
  }
}

// ------------------------------------------------- skipped files: status 2

TEST(Usage, SkippedMissingFilesEndWithStatusTwo) {
  const std::string answers = "C\n1 3\nA\nV\nN\nN\nN\n1\nP\nN\n";
  TempDir complete, gap;
  for (int k = 1; k <= 3; ++k) {
    const std::string name = "A00" + std::to_string(k) + ".DAT";
    writeFile(complete.file(name), smallCountFile(k));
    if (k != 2) writeFile(gap.file(name), smallCountFile(k));
  }
  RunResult all = runProgram("spectrum", {}, answers, complete.path());
  RunResult skipped = runProgram("spectrum", {}, answers, gap.path());
  const std::string success = E() + closing(24, "Program terminated successfully.");
  EXPECT_EQ(all.status, 0) << all.out;
  EXPECT_EQ(skipped.status, 2) << skipped.out;
  EXPECT_FALSE(contains(all.out, "Cannot find file"));
  EXPECT_TRUE(contains(skipped.out, at(25, "Cannot find file : A002.DAT.") + E()));
  for (const RunResult* r : {&all, &skipped}) {
    ASSERT_GE(r->out.size(), success.size());
    EXPECT_EQ(r->out.substr(r->out.size() - success.size()), success);
  }
  for (const char* listing : {"A001P.PRN", "A003P.PRN"})
    EXPECT_EQ(readFile(gap.file(listing)), readFile(complete.file(listing))) << listing;
  {
    SCOPED_TRACE("a missing file named on the command line still fails");
    RunResult named = runProgram("spectrum", {"A002"}, "", gap.path());
    EXPECT_EQ(named.status, 1);
  }
}

// --------------------------------------------- eight runs in one folder

/// Two channels of 4096 points, 16 records, 1000 µs: two sines and a noise of
/// file-specific frequencies and seed, so that every file has its own spectra.
std::string twoChannelFile(int k) {
  const int points = 4096, records = 16;
  std::string b = dataHeader(2, 2 * 2 * points, records, 1000);
  uint32_t state = 12345u + 977u * static_cast<uint32_t>(k);
  for (int n = 0; n < points * records; ++n) {
    state = state * 1664525u + 1013904223u;
    int noise = static_cast<int>((state >> 16) % 201) - 100;
    double t = n * 0.001;
    int a = static_cast<int>(std::lround(800 * std::sin(2 * M_PI * (20 + 7 * k) * t))) + noise;
    int c = static_cast<int>(std::lround(600 * std::sin(2 * M_PI * (20 + 7 * k) * t + 0.3 * k))) - noise / 2;
    b += le16(a) + le16(c);
  }
  return b;
}

/// Forks bin/spectrum on one stem in cwd, stdin from the file `answers`, stdout to the
/// file `out`. The child waits until the read end `start` of a pipe sees its end (every
/// write end closed), so that children forked one by one start their runs at once.
pid_t startSpectrum(const std::string& stem, const std::string& cwd, const std::string& answers, const std::string& out,
                    const int start[2]) {
  const std::string bin = std::string(SUITE_BIN_DIR) + "/spectrum";
  pid_t pid = fork();
  if (pid == 0) {
    close(start[1]);
    char c;
    while (read(start[0], &c, 1) > 0) {
    }
    close(start[0]);
    int in = open(answers.c_str(), O_RDONLY);
    int to = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || to < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(to, 1);
    execl(bin.c_str(), bin.c_str(), stem.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

TEST(Usage, EightRunsAtOnceGiveTheListingsOfEightLoneRuns) {
  // Both channels lowpass filtered, cross spectrum with coherence, Hanning window with overlap.
  const std::string options = "V\nN\nM\nL\n100\n4\n2\nV\nN\nM\nL\n100\n4\nC\nY\nY\nH\nY\n";
  const int runs = 8;
  TempDir lone, together, side;
  writeFile(side.file("answers"), options);
  std::vector<std::string> stems;
  for (int k = 1; k <= runs; ++k) {
    stems.push_back("A00" + std::to_string(k));
    writeFile(together.file(stems.back() + ".DAT"), twoChannelFile(k));
  }
  // Lone runs, one after another, each in a folder of its own.
  std::vector<std::string> loneC, loneE;
  for (const std::string& stem : stems) {
    TempDir own;
    writeFile(own.file(stem + ".DAT"), readFile(together.file(stem + ".DAT")));
    RunResult r = runProgram("spectrum", {stem}, options, own.path());
    ASSERT_EQ(r.status, 0) << r.out;
    loneC.push_back(readFile(own.file(stem + "C.PRN")));
    loneE.push_back(readFile(own.file(stem + "E.PRN")));
    ASSERT_FALSE(loneC.back().empty());
  }
  // Eight runs started together in the one folder.
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> pids;
  for (const std::string& stem : stems)
    pids.push_back(startSpectrum(stem, together.path(), side.file("answers"), side.file(stem + ".out"), start));
  close(start[0]);
  close(start[1]);  // the start: every child sees the end of the pipe
  for (size_t k = 0; k < pids.size(); ++k) {
    int wstatus = 0;
    ASSERT_GT(pids[k], 0);
    waitpid(pids[k], &wstatus, 0);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)
        << stems[k] << ": " << readFile(side.file(stems[k] + ".out"));
  }
  for (size_t k = 0; k < stems.size(); ++k) {
    SCOPED_TRACE(stems[k]);
    EXPECT_EQ(readFile(together.file(stems[k] + "C.PRN")), loneC[k]);
    EXPECT_EQ(readFile(together.file(stems[k] + "E.PRN")), loneE[k]);
  }
  // Nothing else is left in the folder: no scratch files, no lock files.
  std::vector<std::string> expected;
  for (const std::string& stem : stems) {
    expected.push_back(stem + ".DAT");
    expected.push_back(stem + "C.PRN");
    expected.push_back(stem + "E.PRN");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listDir(together.path()), expected);
}

}  // namespace
