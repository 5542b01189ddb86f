// Every program under a hostile start: standard descriptors closed, standard
// output on a full disk, too little address space for its threads, interrupts
// at random moments of multi-threaded runs, temporary files left by killed runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_bytes.h"

// A sanitizer that reserves address space of its own, as g++ (__SANITIZE_ADDRESS__,
// __SANITIZE_THREAD__) and clang++ (__has_feature) tell it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SUITE_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The call stands in an #if of its own, since a preprocessor that lacks __has_feature could not
// parse it on the same line as the defined() test.
#define SUITE_UNDER_SANITIZER 1
#endif
#endif
#ifndef SUITE_UNDER_SANITIZER
// With the macro defined in every build, tests can ask for its value with #if instead of asking
// whether it exists.
#define SUITE_UNDER_SANITIZER 0
#endif

namespace {

using namespace testsupport;

// 15625 microseconds are exactly 64 Hz, so a record of 1024 points lasts 16 s.
constexpr int32_t kMicros = 15625;

// A repeatable signal: a sine cut to whole numbers plus a small pattern from 0 to 10. At i = 5 it
// is 997 + 9 = 1006. Values stay within about -1000 to 1010, far inside a 16-bit count, so no
// result depends on clipping.
std::vector<int> wave(int n) {
  std::vector<int> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<int>(1000 * std::sin(0.3 * i)) + (i * 37) % 11;
  return v;
}

const std::string kTapered = "V\nN\nM\nN\n1\nP\nY\nH\nY\n";  // Hanning with overlap: every pass runs
// What a run of mean removal with overlap, as kTapered, says on standard error before its files.
const std::string kOverlapNote =
    "spectrum: note: overlap joins halves of records that were filtered, or freed of their mean or trend, one by one "
    "(see man spectrum); for one continuous recording, specan filters and detrends it as one series\n";
// Answers to noisegen's prompts, one to a line: bands of 10-20 and 30-40 Hz for two channels,
// 0.001 s, 1 filter section, then 1024 points and 4 records. The name n009 given at the end
// becomes N009.DAT.
const std::string kNoise = "10\n20\n30\n40\n0.001\n1\n1024\n4\n-1\nn009\n";

/// A run in a fresh folder with the data file A001.DAT of `records` records of 1024 counts.
struct SpectrumRun {
  TempDir dir;
  // The records count sets how long a run works; tests that compare two runs must build both with
  // the same count.
  explicit SpectrumRun(int records) { writeFile(dir.file("A001.DAT"), countFile(1, wave(1024), records, kMicros)); }
  // Feeds the answers of kTapered on standard input and runs inside the folder, so listings, locks
  // and temporary files all appear where the tests list them.
  RunResult go(const RunControl& control) {
    return runProgramControlled("spectrum", {"A001"}, kTapered, dir.path(), control);
  }
};

TEST(Hardening, ClosedStandardOutputLeavesTheFilesAsAnOrdinaryRunMakesThem) {
  // Today's console buffer would land in the first file opened on descriptor 1.
  SpectrumRun normal(8), closed(8);
  // The reference comes first and is asserted, because comparing against the listing of a failed
  // run would prove nothing.
  ASSERT_EQ(normal.go({}).status, 0);
  RunControl noStdout;
  noStdout.stdoutTo = "closed";
  // A descriptor closed from the start counts as no wish for console text, so the status stays 0,
  // unlike the full disk in the next test.
  EXPECT_EQ(closed.go(noStdout).status, 0);
  EXPECT_EQ(readFile(closed.dir.file("A001P.PRN")), readFile(normal.dir.file("A001P.PRN")));
  // The exact list of names also shows that no lock, scratch or temporary file was left.
  EXPECT_EQ(listDir(closed.dir.path()), (std::vector<std::string>{"A001.DAT", "A001P.PRN"}));

  // 512 records: their progress lines fill the console buffer while the output file is open.
  const std::string manyRecords = "10\n20\n30\n40\n0.001\n1\n4\n512\n-1\nn009\n";
  TempDir noiseNormal, noiseClosed;
  ASSERT_EQ(runProgramControlled("noisegen", {}, manyRecords, noiseNormal.path(), {}).status, 0);
  EXPECT_EQ(runProgramControlled("noisegen", {}, manyRecords, noiseClosed.path(), noStdout).status, 0);
  const std::string made = readFile(noiseClosed.file("N009.DAT"));
  // A 28-byte header and 512 records of 16 bytes (2 channels of 4 points, 2 bytes each) make 8220
  // bytes. Console text that strayed into the file would add to that.
  EXPECT_EQ(made.size(), 28u + 512u * 16u);
  EXPECT_EQ(made, readFile(noiseNormal.file("N009.DAT")));
}

TEST(Hardening, ConsoleTextLostOnAFullDiskEndsWithStatusOneAndTheFilesWritten) {
  // Linux lets /dev/full be opened and then fails writes to it with "No space left on device",
  // which stands in for a full disk without filling one.
  RunControl full;
  full.stdoutTo = "/dev/full";
  SpectrumRun normal(8), lost(8);
  ASSERT_EQ(normal.go({}).status, 0);
  const RunResult r = lost.go(full);
  EXPECT_EQ(r.status, 1);
  // The whole of standard error is compared: the overlap note first, then a single line on the
  // loss, however many writes failed.
  EXPECT_EQ(r.err, kOverlapNote + "spectrum: write error on standard output: No space left on device\n");
  EXPECT_EQ(readFile(lost.dir.file("A001P.PRN")), readFile(normal.dir.file("A001P.PRN")));

  TempDir noise;
  const RunResult n = runProgramControlled("noisegen", {}, kNoise, noise.path(), full);
  EXPECT_EQ(n.status, 1);
  EXPECT_EQ(n.err, "noisegen: write error on standard output: No space left on device\n");
  // The data file is complete although the console text was lost: 28 bytes and 4 records of 4096
  // (2 channels of 1024 points, 2 bytes each).
  EXPECT_EQ(readFile(noise.file("N009.DAT")).size(), 28u + 4u * 4096u);
}

TEST(Hardening, ImportAndPlotTellALostStandardOutput) {
  RunControl full;
  full.stdoutTo = "/dev/full";
  TempDir normal, lost;
  // Both folders get the same eight samples, which --points 4 turns into two records.
  for (TempDir* dir : {&normal, &lost}) writeFile(dir->file("in.csv"), "1\n2\n3\n4\n5\n6\n7\n8\n");
  const std::vector<std::string> args{"--rate", "1000", "--points", "4", "in.csv", "I001.DAT"};
  ASSERT_EQ(runProgramControlled("dataimport", args, "", normal.path(), {}).status, 0);
  const RunResult r = runProgramControlled("dataimport", args, "", lost.path(), full);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "dataimport: write error on standard output: No space left on device\n");
  EXPECT_EQ(readFile(lost.file("I001.DAT")), readFile(normal.file("I001.DAT")));

  // With --version the text on standard output is all the run has to deliver, so its loss alone
  // must set the status.
  const RunResult p = runProgramControlled("specplot", {"--version"}, "", lost.path(), full);
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.err, "specplot: write error on standard output: No space left on device\n");
}

TEST(Hardening, UnusableThreadSettingsAreNamedOnStandardError) {
  // One value below the range 1 to 256, one above it, one that is no number, and one that starts
  // as a number but doesn't end as one.
  for (const char* value : {"0", "300", "abc", "4x"}) {
    SCOPED_TRACE(value);
    SpectrumRun reference(4), run(4);
    RunControl one;
    // The reference uses one thread while the other run picks its own number, so the comparisons
    // below also require results that don't depend on the thread count.
    one.environment = {{"SPECTRUM_THREADS", "1"}};
    const RunResult expected = reference.go(one);
    RunControl bad;
    bad.environment = {{"SPECTRUM_THREADS", value}};
    const RunResult r = run.go(bad);
    EXPECT_EQ(r.status, 0);
    const std::string start =
        std::string("spectrum: warning: SPECTRUM_THREADS=") + value + " is not a whole number from 1 to 256; using ";
    // Only the start is compared; the text after "using" is left open.
    EXPECT_EQ(r.err.substr(0, start.size()), start) << r.err;
    // Two line ends: one for the warning and one for the overlap note, which is a single line
    // despite its length.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), kOverlapNote) << r.err;
    EXPECT_EQ(r.out.size(), expected.out.size());  // the same console bytes but for the time lines
    EXPECT_EQ(readFile(run.dir.file("A001P.PRN")), readFile(reference.dir.file("A001P.PRN")));
  }
}

TEST(Hardening, TooLittleAddressSpaceForEightThreadsFallsBackAndNeverAborts) {
  // Today: "terminate called ... pthread_create has failed", status 134, the lock left behind.
#if SUITE_UNDER_SANITIZER
  GTEST_SKIP() << "the sanitizers reserve far more address space than these limits";
#endif
  SpectrumRun reference(8);
  ASSERT_EQ(reference.go({}).status, 0);
  // Limits in KiB, multiplied by 1024 for the run: 30000 gives 30720000 bytes. Several sizes are
  // tried so that the shortage can strike at different points of the start.
  for (long long kib : {30000LL, 45000LL, 60000LL}) {
    SCOPED_TRACE(kib);
    SpectrumRun run(8);
    RunControl tight;
    tight.addressSpaceLimit = kib * 1024;
    tight.environment = {{"SPECTRUM_THREADS", "8"}};
    const RunResult r = run.go(tight);
    // Either outcome is right: the run manages within the limit, or it gives up in order with
    // status 1. An abort would show as 134, which is 128 + SIGABRT (6).
    ASSERT_TRUE(r.status == 0 || r.status == 1) << r.err;
    // The C++ runtime prints this word when an exception goes uncaught, as one thrown for a failed
    // thread start would.
    EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
    if (r.status == 1) {
      EXPECT_TRUE(contains(r.out, "Not enough storage for data.  Aborting ...\r\n"));
    }
    // A listing there is the complete one (a helper thread may fail after it was written).
    if (r.status == 0 || fileExists(run.dir.file("A001P.PRN"))) {
      EXPECT_EQ(readFile(run.dir.file("A001P.PRN")), readFile(reference.dir.file("A001P.PRN")));
      EXPECT_EQ(listDir(run.dir.path()), (std::vector<std::string>{"A001.DAT", "A001P.PRN"}));
    } else {
      // A run that gave up before its listing must have cleared its lock and scratch files too,
      // leaving the input alone.
      EXPECT_EQ(listDir(run.dir.path()), (std::vector<std::string>{"A001.DAT"}));
    }
  }
}

TEST(Hardening, InterruptsAtRandomMomentsOfMultiThreadedRunsLeaveNothingBehind) {
  // Today about 1 run in 200 at four threads left a scratch file, the lock or a temporary listing.
  std::mt19937 random(14);
  // Supplies the complete listing that a run may leave behind; its 64 records must match those of
  // the interrupted runs.
  SpectrumRun reference(64);
  ASSERT_EQ(reference.go({}).status, 0);
  const std::string complete = readFile(reference.dir.file("A001P.PRN"));
  // The loop is bounded by time, not by a number of runs, so the test takes about 15 s on a slow
  // machine as on a fast one.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  int runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    SpectrumRun run(64);
    // With an older listing in place, a half-written replacement or a deleted file can be told
    // from an untouched one.
    writeFile(run.dir.file("A001P.PRN"), "the previous listing");
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    const int sig = signals[random() % 3];
    // From 0 to just under 40 ms, drawn anew for each run, so that signals fall at the program's
    // start as well as in its later passes.
    const auto delay = std::chrono::microseconds(random() % 40000);
    const auto start = std::chrono::steady_clock::now();
    RunControl control;
    control.environment = {{"SPECTRUM_THREADS", "4"}};
    control.signal = sig;
    // Becomes true once the delay has passed and ignores its argument. The clock starts before the
    // program is launched, so the launch itself uses up part of the delay.
    control.ready = [start, delay](const std::string&) { return std::chrono::steady_clock::now() - start >= delay; };
    const RunResult r = run.go(control);
    ++runs;
    SCOPED_TRACE("run " + std::to_string(runs));
    // The run finished in spite of the signal, so it must look like an ordinary one: both files
    // there and nothing else.
    if (r.status == 0) {
      EXPECT_EQ(listDir(run.dir.path()), (std::vector<std::string>{"A001.DAT", "A001P.PRN"}));
      continue;
    }
    // Before the handler is installed the signal's default action ends the run (-1): nothing exists yet.
    EXPECT_TRUE(r.status == 128 + sig || r.status == -1) << r.status << "\n" << r.err;
    EXPECT_EQ(listDir(run.dir.path()), (std::vector<std::string>{"A001.DAT", "A001P.PRN"}));
    const std::string listing = readFile(run.dir.file("A001P.PRN"));  // the old one, or the new one complete
    EXPECT_TRUE(listing == "the previous listing" || listing == complete);
    // Ends the loop at the first failing run, since further ones would only bury its messages.
    if (::testing::Test::HasFailure()) break;
  }
  // Guards against a loop that hardly ran: fewer than 21 random moments in the time given would
  // say little.
  EXPECT_GT(runs, 20);
}

TEST(Hardening, TemporaryListingsOfAKilledRunAreRemovedByTheNextRun) {
  SpectrumRun run(4);
  // Six characters after ".tmp" make this a temporary name of this listing, so it must go. The
  // next has only four, and the one after belongs to B001P.PRN; both must stay, as they may be
  // someone else's files.
  writeFile(run.dir.file("A001P.PRN.tmpAb12Z9"), "left by a run killed while writing");
  writeFile(run.dir.file("A001P.PRN.tmpAb12"), "not of the pattern");
  writeFile(run.dir.file("B001P.PRN.tmpAb12Z9"), "another listing's");
  EXPECT_EQ(run.go({}).status, 0);
  EXPECT_EQ(listDir(run.dir.path()),
            (std::vector<std::string>{"A001.DAT", "A001P.PRN", "A001P.PRN.tmpAb12", "B001P.PRN.tmpAb12Z9"}));
}

}  // namespace

namespace {

TEST(Hardening, LinesBeyondTheLongestAreRefusedNamingFileAndLine) {
  // Today a stream without line ends (/dev/zero) grows memory until the machine runs out.
  const std::string longest(65536, ' ');
  // One character over the limit, while longest is exactly at it. The last case builds its line
  // from "3 4" and longest without its first 3 characters, 3 + 65533 = 65536, and must succeed.
  // The line end doesn't count towards the length.
  const std::string tooLong(65537, '0');
  struct Case {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    std::string answers;
    // Names and contents of the files put into the folder before the run.
    std::vector<std::pair<std::string, std::string>> files;
    int status;
    std::string expected;  // the end of the console output
  } cases[] = {
      {"an answer",
       "spectrum",
       {},
       "C\n" + tooLong,
       {},
       1,
       line("Input error: line 2 of standard input is longer than 65536 characters.") +
           closing(22, "Program terminated unsuccessfully.")},
      {"a SPECTRUM.CFG line",
       "spectrum",
       {"A001"},
       "",
       {{"SPECTRUM.CFG", "* a comment\nROOT\n" + tooLong + "\n"}},
       1,
       line("Line 3 of SPECTRUM.CFG is longer than 65536 characters.") + E() +
           closing(22, "Program terminated unsuccessfully.")},
      {"a line of samples",
       "datagen",
       {},
       "i\n1\n4\n1\n0.001\n0\ndata\n",
       {{"DATA.ASC", "1 2\n" + tooLong}},
       1,
       E() + at(25, "Problem reading input ASCII file.") +
           at(25, "Line 2 of DATA.ASC is longer than 65536 characters.") + E() +
           closing(23, "Program terminated unsuccessfully.")},
      {"a line of coefficients",
       "coefgen",
       {},
       "B\n1\n1\n1\ncoef\n",
       {{"COEF.ASC", tooLong + "\n"}},
       1,
       E() + at(25, "Problem reading input ASCII file.") +
           at(25, "Line 1 of COEF.ASC is longer than 65536 characters.") + E() +
           closing(23, "Program terminated unsuccessfully.")},
      {"the longest line of samples",
       "datagen",
       {},
       "i\n1\n4\n1\n0.001\n0\ndata\n",
       {{"DATA.ASC", "1 2\n3 4" + longest.substr(3) + "\n"}},
       0,
       success(24)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const auto& [name, bytes] : c.files) writeFile(dir.file(name), bytes);
    // Only the SPECTRUM.CFG case names a data file as its argument, so only that one needs
    // A001.DAT.
    if (c.args.size() == 1) writeFile(dir.file("A001.DAT"), countFile(1, wave(1024), 1, kMicros));
    const RunResult r = runProgramControlled(c.program, c.args, c.answers, dir.path(), {});
    EXPECT_EQ(r.status, c.status);
    // Keeps the subtraction below from wrapping around when the console output is shorter than the
    // expected ending.
    ASSERT_GE(r.out.size(), c.expected.size());
    EXPECT_EQ(r.out.substr(r.out.size() - c.expected.size()), c.expected) << crlfToLf(r.out.substr(r.out.size() - 400));
    // A refusal in the middle of reading must not leave a half-made output under a temporary name.
    for (const std::string& name : listDir(dir.path())) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
}

TEST(Hardening, ALockThatCannotBeMadeRefusesTheRunWithTheReason) {
  // Today a folder at the lock's name lets every run on the file go on at once.
  SpectrumRun run(4);
  // A folder under the lock's name can't be opened for writing as a file, which makes locking fail
  // even for a user whom permissions would not stop.
  ASSERT_EQ(mkdir(run.dir.file("A001.LCK").c_str(), 0755), 0);
  const RunResult r = run.go({});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.out, at(25, "Processing A001.DAT now.") + E() + E() +
                                  at(13, "Cannot lock the scratch files of A001.DAT with A001.LCK.") +
                                  at(13, "(Is a directory.)") + E() +
                                  closing(22, "Program terminated unsuccessfully.")))
      << crlfToLf(r.out);
  // The folder is still there and no listing was made: the run may remove only a lock that it made
  // itself.
  EXPECT_EQ(listDir(run.dir.path()), (std::vector<std::string>{"A001.DAT", "A001.LCK"}));
}

}  // namespace

namespace {

TEST(Hardening, UnstableFiltersAndOverflowingSpectraAreRefusedAndKeepThePreviousListing) {
  // Today: a mean of -201 and an RMS of asterisks, and asterisks at the peak bin, both with status 0.
  std::vector<float> sine(16384);
  // Each sample fits a float with ease, but a sine of this size can add up to about 3e15 x 8192 =
  // 2.5e19 in its bin, and the square of that, 6e38, is beyond the largest float, 3.4e38.
  for (size_t i = 0; i < sine.size(); ++i) sine[i] = static_cast<float>(3e15 * std::sin(0.3 * static_cast<double>(i)));
  // The three cases reach the refusal differently: a band close to 5000 Hz, half the rate at 100
  // microseconds, gives an unstable filter; the large sine overflows; and a Hanning window of two
  // points is zero at both, so its weight to divide by is zero. The samples of that last case are
  // ordinary numbers, about 3.004 each.
  struct Case {
    const char* what;
    std::string data;
    std::string answers;
    std::string message;
  } cases[] = {
      {"a bandpass 4990-4999 Hz of 1 section at 100 us (pole at 1.0187, tests/data/gen_filter_poles.py)",
       countFile(1, wave(1024), 2, 100), "V\nN\nM\nB\n4990\n4999\n1\n1\nP\nN\n",
       at(15, "The bandpass filter of channel 1 is unstable for this data file:") +
           at(15, "its largest pole magnitude is 1.0187.") +
           at(15, "Use fewer sections, a wider band or cutoffs further from") + at(15, "half the sampling rate.") +
           E() + closing(19, "Program terminated unsuccessfully.")},
      {"a sine of amplitude 3e15 over 16384 points", realFile(1, sine, 2, 1000), "R\nN\nN\n1\nP\nN\n",
       at(13, "The averaged spectra of A001.DAT are not finite;") + at(13, "A001P.PRN was not written.") + E() +
           closing(22, "Program terminated unsuccessfully.")},
      {"a Hanning window of two points, which has no weight", dataHeader(1, 8, 3, 100) + std::string(24, '\x40'),
       "R\nD\nN\n1\nP\nY\nH\nY\n",
       at(13, "The averaged spectra of A001.DAT are not finite;") + at(13, "A001P.PRN was not written.") + E() +
           closing(22, "Program terminated unsuccessfully.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFile(dir.file("A001.DAT"), c.data);
    writeFile(dir.file("A001P.PRN"), "the previous listing");
    const RunResult r = runProgramControlled("spectrum", {"A001"}, c.answers, dir.path(), {});
    EXPECT_EQ(r.status, 1);
    ASSERT_GE(r.out.size(), c.message.size());
    EXPECT_EQ(r.out.substr(r.out.size() - c.message.size()), c.message) << crlfToLf(r.out.substr(r.out.size() - 500));
    // A refused run must not replace the old listing, even though its input was read and partly
    // processed.
    EXPECT_EQ(readFile(dir.file("A001P.PRN")), "the previous listing");
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"A001.DAT", "A001P.PRN"}));
  }
}

TEST(Hardening, NoisegenAsksAgainForABandWhoseFilterIsUnstable) {
  // 495-499.9 Hz at 1 ms with 1 section: a pole at 1.0066 (tests/data/gen_filter_poles.py); today
  // 3,589 of 4,096 counts saturate.
  TempDir dir;
  // The first six answers set the bands 495-499.9 and 10-20 Hz, 0.001 s and 1 section, and are
  // refused. The next six repeat the round with 10-20 Hz for both channels; the rest ask for 4
  // points, 1 record and the name.
  const RunResult r = runProgramControlled(
      "noisegen", {}, "495\n499.9\n10\n20\n0.001\n1\n10\n20\n10\n20\n0.001\n1\n4\n1\n-1\nn010\n", dir.path(), {});
  EXPECT_EQ(r.status, 0);
  const std::string sections = ask("Enter # of filter sections to cascade : ");
  // The dialogue goes back to channel 1's low cutoff, not just to the number of sections, so
  // answers for both channels have to follow again.
  const std::string again = E() + line("Channel 1") + line("---------") + ask("Enter the low frequency cutoff : ");
  EXPECT_TRUE(contains(r.out, sections +
                                  line("The band of channel 1 makes an unstable filter: largest pole "
                                       "magnitude 1.0066.") +
                                  line("Use fewer sections, a wider band or cutoffs further from half the sampling "
                                       "rate.") +
                                  again))
      << crlfToLf(r.out);
  // The header shows that the second round of answers was used to the end: 2 channels, 16 bytes
  // per record (2 x 4 points x 2 bytes), 1 record, 1000 microseconds.
  EXPECT_EQ(readFile(dir.file("N010.DAT")).substr(0, 28), dataHeader(2, 16, 1, 1000));
}

}  // namespace
