// spectrum end to end on one channel.
//
// The option dialogue with its
// re-asks, the per-file lines, the refusals of a data file, the listing names
// and the power and amplitude listings. The data files are written by the
// tests; the expected console bytes are built from the line layouts (each
// record's control character acts before its text, prompts stay open) and the
// expected numbers come from closed forms.
#include "run_program.h"
#include "test_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using testsupport::fileExists;
using namespace testsupport;

constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------- data files

/// A·sin(2πkn/N), n = 0 … N−1, rounded to single precision.
std::vector<float> sine(int n, int k, double a) {
  // k whole periods fit into n samples, so the power falls into bin k and does not leak into its
  // neighbours. With n = 64, k = 5 and a = 3, sample 16 is 3 sin(2.5 pi) = 3.
  std::vector<float> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<float>(a * std::sin(2.0 * kPi * k * i / n));
  return v;
}

// An interval of 15625 microseconds is 1/64 second exactly, so that the bin
// spacing 64/NPTS and the frequencies are exact.
constexpr int32_t kExactMicros = 15625;

// ------------------------------------------------------------ console bytes

std::string closing(int n, const std::string& text) { return "\r\n" + blanks(n) + text + "\r\n"; }
// The number of blanks tells the exits apart: 19 for most refusals of a setting or header, 22 for
// failures while reading or writing, 23 for a channel mismatch. A successful run uses 24.
std::string unsuccessful(int n) { return closing(n, "Program terminated unsuccessfully."); }

// The questions of the dialogue, each with the lines printed before the answer.
std::string q1() {
  return E() + at(1, "Transform into (V)oltages or into (O)ther quantity") +
         at(1, "or read (R)eal data which is already transformed : ");
}
// Some questions bring their own leading empty line and others do not; where it is missing, the
// expected transcripts add an E() between them. Moving an E() into or out of one of these
// functions means adjusting the transcripts that use it.
std::string q2() { return E() + at(1, "Alternate voltage transformation factor (Y/N) : "); }
std::string q3() { return E() + at(1, "Enter voltage transformation factor : "); }
std::string q4() { return E() + at(1, "Remove (M)ean value, (D)etrend or (N)either : "); }
std::string q5() { return at(1, "Read from (A)scii or (B)inary data file : "); }
std::string q6() {
  // Serves both channels, as the wording does not name one.
  return at(1, "Filter the data using (L)owpass, (H)ighpass,") + at(20, "(B)andpass, Band(S)top or (N)one : ");
}
std::string q7() { return E() + at(1, "Enter the (-3 dB) frequency cutoff : "); }
std::string q8() {
  // The two cutoffs are asked as a pair, and a refused pair is asked again from the low one, so
  // both prompts belong together.
  return E() + at(1, "Enter the low frequency cutoff : ") + E() + at(1, "Enter the high frequency cutoff : ");
}
std::string q9() {
  return E() + at(1, "The order of the filter will be twice") + at(5, "the number of cascaded sections.") +
         at(1, "Enter # of filter sections to cascade : ");
}
std::string q10() { return E() + at(1, "How many channels of data (1 or 2) : "); }
std::string q11() { return at(1, "Transform 2nd channel into (V)oltages or into (O)ther quantity : "); }
// The wording of q2 without its leading empty line, because in the channel 2 part the line is
// printed after the previous answer.
std::string q12() { return at(1, "Alternate voltage transformation factor (Y/N) : "); }
std::string q13() { return at(1, "Enter voltage transformation factor : "); }
std::string q14() { return at(1, "2nd channel: remove (M)ean value, (D)etrend or (N)either : "); }
std::string q17() { return at(1, "Enter the (-3 dB) frequency cutoff : "); }
// The channel 2 form leaves out the explanation of the filter order that q9 gives.
std::string q19() { return E() + at(1, "Enter # of filter sections to cascade : "); }
std::string q20() { return at(1, "(A)mplitude, (P)ower or (C)ross spectrum : "); }
std::string q21() {
  // The explanation is part of the question: a refused answer brings back all of these lines.
  return at(1, "Coherence function requires calculation") + at(1, "of both cross and autospectral density functions.") +
         E() + at(1, "Calculate the coherence function gamma (f) (Y/N) : ");
}
std::string q22() { return at(1, "Taper the data (Y/N) : "); }
std::string q23() {
  return at(1, "(H)anning, (P)arzen, (T)ukey, (W)elch,") + at(1, "Min (S)ide Lobe or Max (D)ecay window : ");
}
std::string q24() { return at(1, "Use overlap (Y/N) : "); }
// Printed for a count above 20 before the question is asked again; the count is not lowered on the
// user's behalf.
std::string reduce() { return at(1, "Reduce the # of sections to 20"); }
std::string crossRefused() { return at(1, "Cross Spectrum requires two channels of data."); }
// The refusals of cutoffs and section counts.
std::string badCutoff() { return at(1, "The frequency cutoff must be greater than 0."); }
// Equal cutoffs are refused as well, so 5 and 5 fails while 5 and 10 passes.
std::string badBand() { return at(1, "The cutoffs must satisfy 0 < low cutoff < high cutoff."); }
// A negative count and a count of zero have separate refusals; this one answers -1 and the next
// one 0.
std::string badSections() { return at(1, "The # of sections must not be negative."); }
std::string noSections() { return at(1, "The # of sections must be at least 1."); }

/// Answers V, N, N, N, 1, type, N: volts from the gain code, no trend, no filter, no taper.
std::string plainAnswers(char type = 'P') { return std::string("V\nN\nN\nN\n1\n") + type + "\nN\n"; }
// The console for plainAnswers. The factor question is missing because its offer is declined, and
// the window and overlap questions because there is no taper. Answers do not appear in the output,
// so the text is the same for P and A.
std::string plainDialogue() { return q1() + q2() + q4() + E() + q6() + q10() + E() + q20() + E() + q22() + E(); }

/// 25 empty lines, the title, and the "Processing" line of the first file.
std::string titleBlock(const std::string& shownName) {
  // Printed once per run, after the last answer. Tests join it to the dialogue before it to pin
  // the place where questions end and work begins.
  std::string s;
  for (int k = 0; k < 25; ++k) s += E();
  return s + at(13, "S P E C T R U M   C A L C U L A T I O N   R O U T I N E") + E() +
         at(25, "Processing " + shownName + " now.") + E();
}

// Uses the placeholders that masked puts in, so it matches the masked console and not the raw one.
std::string timesAndSuccess() {
  return E() + at(25, "Starting time : hh:mm:ss.cc") + at(25, "Ending time   : hh:mm:ss.cc") +
         at(25, "Elapsed time  : hh:mm:ss.cc") + E() + closing(24, "Program terminated successfully.");
}

/// The console with the clock readings of the time lines replaced by hh:mm:ss.cc.
std::string masked(const std::string& out) {
  // The blanks before the colon vary, since "Elapsed time  :" has two and "Starting time :" one,
  // hence the plus sign. Just well-formed readings are replaced, so a badly formatted clock stays
  // visible and fails the comparison. The pattern is static so that it is compiled once.
  static const std::regex clock("(time +: )[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{2}");
  return std::regex_replace(out, clock, "$1hh:mm:ss.cc");
}

// ------------------------------------------------------------------ listings

/// The (mean, rms) pair of the console line under "mean" and "rms".
std::vector<double> consoleMeanRms(const std::string& out) {
  std::string head = at(29, "mean" + blanks(10) + "rms") + "\r\n";
  size_t p = out.find(head);
  // An empty result stands for a console without the heading. Callers check for two values before
  // they index.
  if (p == std::string::npos) return {};
  size_t from = p + head.size();
  // The numbers are on the line directly below the heading, so the text up to the next line end is
  // parsed and nothing after it.
  return numbers(out.substr(from, out.find("\r\n", from) - from));
}

// A scratch folder with the last run in it. go fills result with the raw bytes and out with the
// masked text, and whole transcripts have to be compared with out because the clock readings
// change from run to run.
struct Session {
  TempDir dir;
  testsupport::RunResult result;
  std::string out;                       ///< console with the time lines masked
  testsupport::Environment environment;  ///< set in the run's environment

  // The folder is not cleared, so a second call works on what the first one left.
  void go(const std::vector<std::string>& args, const std::string& answers) {
    result = runProgram("spectrum", args, answers, dir.path(), environment);
    out = masked(result.out);
  }
  // Returns the contents of a file, whereas dir.file gives its path.
  std::string file(const std::string& name) const { return readFile(dir.file(name)); }
};

// ------------------------------------------------------------------ dialogue

struct DialogueCase {
  const char* name;
  std::string answers;
  std::string dialogue;  ///< every console byte before the title block
  // These two flags choose the data file to write, so that it suits the sample kind and channel
  // count given in the answers.
  bool realSamples;
  bool twoChannels;
};

TEST(SpectrumDialogue, QuestionsInOrderWithTheirReasks) {
  // A refused answer repeats its question from the first printed line. In the second case the
  // empty line counts as a refused answer to the trend question. In the lowpass case 0 and -2 are
  // refused and 10 is taken, then 21 and -1 are refused and 20 is taken. In the bandpass case the
  // pairs (0, 5) and (5, 5) fail and (5, 10) passes.
  const DialogueCase cases[] = {
      {"plain", plainAnswers(), plainDialogue(), false, false},
      {"refused letters repeat from the first printed line, lower case counts", "x\nv\nq\nn\n\nm\nz\nn\n1\nP\nN\n",
       q1() + q1() + q2() + q2() + q4() + q4() + E() + q6() + q6() + q10() + E() + q20() + E() + q22() + E(), false,
       false},
      {"lowpass: cutoffs of 0 or less and section counts above 20 or below 0 are asked again",
       "V\nN\nN\nL\n0\n-2\n10\n21\n-1\n20\n1\nP\nN\n",
       q1() + q2() + q4() + E() + q6() + q7() + badCutoff() + q7() + badCutoff() + q7() + q9() + reduce() + q9() +
           badSections() + q9() + q10() + E() + q20() + E() + q22() + E(),
       false, false},
      {"real data: no factor questions; bandpass cutoffs asked again in pairs; 0 sections asked again",
       "R\nN\nB\n0\n5\n5\n5\n5\n10\n0\n1\n1\nP\nN\n",
       q1() + q4() + E() + q6() + q8() + badBand() + q8() + badBand() + q8() + q9() + noSections() + q9() + q10() +
           E() + q20() + E() + q22() + E(),
       true, false},
      {"channel counts other than 1 or 2, and a cross spectrum with one channel", "V\nN\nN\nN\n3\n0\n1\nc\nx\np\nn\n",
       q1() + q2() + q4() + E() + q6() + q10() + E() + q10() + E() + q10() + E() + q20() + E() + crossRefused() + E() +
           q20() + E() + q20() + E() + q22() + E(),
       false, false},
      {"alternate factor, highpass, window and overlap questions with refusals",
       "V\nY\n0.5\nD\nH\n10\n2\n1\nA\nY\nk\nt\nx\nY\n",
       q1() + q2() + q3() + q4() + E() + q6() + q7() + q9() + q10() + E() + q20() + E() + q22() + E() + q23() + E() +
           q23() + E() + q24() + E() + q24() + E(),
       false, false},
      {"two channels: the channel-2 questions, the coherence question",
       "V\nN\nN\nN\n2\nv\nq\ny\n2.5\nd\nh\n5\n21\n3\nc\nk\ny\nn\n",
       q1() + q2() + q4() + E() + q6() + q10() + E() + q11() + E() + q12() + q12() + E() + q13() + E() + q14() + E() +
           q6() + E() + q17() + q19() + E() + reduce() + q19() + E() + q20() + E() + q21() + q21() + E() + q22() + E(),
       false, true},
  };
  for (const DialogueCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session run;
    if (c.twoChannels)
      writeFile(run.dir.file("A001.DAT"), dataHeader(2, 16, 2, kExactMicros) + std::string(32, '\0'));
    else if (c.realSamples)
      writeFile(run.dir.file("A001.DAT"), realFile(1, std::vector<float>(8, 0.0f), 2, kExactMicros));
    else
      writeFile(run.dir.file("A001.DAT"), countFile(1, std::vector<int>(8, 0), 2, kExactMicros));
    run.go({"A001"}, c.answers);
    std::string expected = c.dialogue + titleBlock("A001.DAT");
    // The comparison stops after the title block, as the work on the data is the business of other
    // tests. A console that ends too early fails as well, because substr then returns a shorter
    // text.
    EXPECT_EQ(run.out.substr(0, expected.size()), expected);
  }
}

TEST(SpectrumDialogue, OtherQuantityReadsTheAsciiCoefficients) {
  // The set 1, 0, 0, 0, 0, spread over two lines, turns every count into 1.0.
  Session run;
  writeFile(run.dir.file("A001.DAT"), countFile(1, {5, -7, 300, 0, 1, 2, 3, 4}, 2, kExactMicros));
  // Blanks, commas and line ends all separate the numbers, and the five may be spread over lines
  // in any way.
  writeFile(run.dir.file("ACON.PRN"), "1.0 0\n0, 0\n 0\n");
  run.go({"A001"}, "O\nN\nM\nA\nN\n1\nP\nN\n");
  std::string expected =
      q1() + q2() + q4() + E() + q5() + E() + q6() + q10() + E() + q20() + E() + q22() + E() + titleBlock("A001.DAT");
  EXPECT_EQ(run.out.substr(0, expected.size()), expected);
  // The totals show 1.0000 although M was answered, so they are taken before the mean is removed.
  // Rms is measured about the average, which is why a constant record shows zero.
  EXPECT_TRUE(contains(run.out, at(16, "File Totals :  Ave =  1.0000      Rms =  .00000    ")));
  EXPECT_EQ(run.result.status, 0);
}

// Two 16-bit numbers, then the values at 4 bytes each. Nothing checks that the values match
// numsets, which lets a test build a file that is too short: {1, 2, 3} for one set gives 16 bytes
// where 24 are needed.
std::string coefFile(int numsets, int nstart, const std::vector<float>& values) {
  std::string s = le16(numsets) + le16(nstart);
  for (float v : values) s += f32(v);
  return s;
}

TEST(SpectrumDialogue, CoefficientFiles) {
  // Counts of 2 at the factor 1.0 are 2 volts; the set 1, 2, 3, 4, 5 turns
  // them into 1 + 2·2 + 3·4 + 4·8 + 5·16 = 129.
  const std::string untilSource = q1() + q2() + q3() + q4() + E() + q5() + E();
  // Expected when the sets in the file do not cover exactly the data files of the run. Here the
  // run covers file 1 alone, so two sets starting at 1 fail, and so does one set starting at 0.
  const std::string mismatch = E() + at(1, "Starting or ending data file #'s stored in coefficient") +
                               at(1, "data file for channel 1 do not match values entered") +
                               at(1, "into program.  This must be corrected before proceeding.") + E() +
                               unsuccessful(19);
  // The case of the missing binary file writes a valid ACON.PRN, which shows that B looks for
  // ACON.DAT and does not fall back on the text file.
  struct Case {
    const char* name;
    char source;
    const char* file;  ///< name of the coefficient file written, or "" for none
    std::string bytes;
    std::string after;  ///< console after the source answer and its empty line
    int status;
  } cases[] = {
      {"ASCII file missing", 'A', "", "", E() + at(1, "Cannot find file : ACON.PRN") + E() + unsuccessful(19), 1},
      {"binary file missing", 'B', "ACON.PRN", "1 2 3 4 5\n",
       E() + at(1, "Cannot find file : ACON.DAT") + E() + unsuccessful(19), 1},
      {"binary file for two files", 'B', "ACON.DAT", coefFile(2, 1, std::vector<float>(10, 1.0f)), mismatch, 1},
      {"binary file starting at file 0", 'B', "ACON.DAT", coefFile(1, 0, std::vector<float>(5, 1.0f)), mismatch, 1},
      {"binary file shorter than its header says", 'B', "ACON.DAT", coefFile(1, 1, {1, 2, 3}),
       E() + at(1, "Problem reading coefficient file : ACON.DAT") + E() + unsuccessful(22), 1},
      {"ASCII file of four numbers", 'A', "ACON.PRN", "1 2\n3 4\n",
       E() + at(1, "Problem reading coefficient file : ACON.PRN") + E() + unsuccessful(22), 1},
      {"ASCII file of a word among the numbers", 'A', "ACON.PRN", "1 2 x 4 5\n",
       E() + at(1, "Problem reading coefficient file : ACON.PRN") + E() + unsuccessful(22), 1},
      {"binary set 1 … 5", 'B', "ACON.DAT", coefFile(1, 1, {1, 2, 3, 4, 5}), q6() + q10(), 0},
      {"ASCII set 1 … 5 over three lines, a sixth number ignored", 'A', "ACON.PRN", "1,2\n3\n 4 5 99\n", q6() + q10(),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session run;
    writeFile(run.dir.file("A001.DAT"), countFile(1, std::vector<int>(8, 2), 2, kExactMicros));
    // An empty name means that no coefficient file is written.
    if (*c.file) writeFile(run.dir.file(c.file), c.bytes);
    // The answers are the same for all cases apart from the source letter. Those after it are left
    // unread when the coefficients are refused.
    run.go({"A001"}, std::string("O\nY\n1.0\nN\n") + c.source + "\nN\n1\nP\nN\n");
    std::string expected = untilSource + c.after;
    // A refused run has nothing after the refusal, so its whole console is compared. A successful
    // one is compared up to the channel question, and the average of 129.00 then proves that the
    // polynomial was applied in the right order.
    if (c.status == 0) {
      EXPECT_EQ(run.out.substr(0, expected.size()), expected);
      EXPECT_TRUE(contains(run.out, at(16, "File Totals :  Ave =  129.00      Rms =  .00000    "))) << run.out;
    } else {
      EXPECT_EQ(run.out, expected);
    }
    EXPECT_EQ(run.result.status, c.status);
  }
}

// ---------------------------------------------------------- whole transcript

TEST(SpectrumOneChannel, PowerRunTranscriptAndListing) {
  // Counts alternating +1, −1 at the factor 1.0: Ave 0 and Rms 1 in every
  // record; all power at the highest bin, X(4) = 8, so G = (2Δt/N)·64 = 0.25
  // with Δt = 1/64, and RMS = √(0.25 × Δf) = √2 with Δf = 8 Hz.
  Session run;
  // The transform of +1, -1, ... sums to 8 at the highest bin and cancels elsewhere, so one exact
  // number decides the whole listing.
  writeFile(run.dir.file("A001.DAT"), countFile(1, {1, -1, 1, -1, 1, -1, 1, -1}, 2, kExactMicros));
  run.go({"A001"}, "V\nY\n1.0\nN\nN\n1\nP\nN\n");
  const std::string stats = "Ave =  .00000      Rms =  1.0000    ";
  // The space is 2 records x 8 values x 4 bytes = 64 bytes. With two untapered records the random
  // error is 1 / √2 = .70711.
  std::string expected = q1() + q2() + q3() + q4() + E() + q6() + q10() + E() + q20() + E() + q22() + E() +
                         titleBlock("A001.DAT") + at(13, "Temporary space required =       64 bytes (   .00 Mb).") +
                         E() + at(16, "Record 0001    " + stats) + over(16, "Record 0002    " + stats) + E() +
                         at(16, "File Totals :  " + stats) + E() + at(25, "No tapering applied.  ") +
                         at(25, "0002 records will be used.") + E() + at(25, "Transforming records 0001 and 0002") +
                         E() + at(25, "Writing A001P.PRN now.") + E() + at(29, "mean" + blanks(10) + "rms") +
                         at(21, std::string("     .00000    ") + "     1.4142    ") + E() +
                         at(25, "norm. random error = .70711") + timesAndSuccess();
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.result.status, 0);

  std::vector<std::string> lines = listingLines(run.file("A001P.PRN"));
  // The line with mean and rms, an empty line, and 8 / 2 = 4 bins.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], std::string("     .00000") + "  " + "    1.41421");
  EXPECT_EQ(lines[1], "");
  // The bins without power, spaced 64 / 8 = 8 Hz apart. Their densities may hold rounding residue,
  // so they are bounded and not compared with the floor.
  const double f[3] = {8, 16, 24};
  for (int k = 0; k < 3; ++k) {
    std::vector<double> v = numbers(lines[static_cast<size_t>(2 + k)]);
    ASSERT_EQ(v.size(), 4u) << lines[static_cast<size_t>(2 + k)];
    EXPECT_DOUBLE_EQ(v[0], f[k]);
    EXPECT_NEAR(v[1], std::log10(f[k]), 1e-4);
    EXPECT_LT(v[2], 1e-12);
  }
  // The bin at 32 Hz carries everything: log10(32) = 1.5051, density .25000, log10(.25) = -.60206.
  EXPECT_EQ(lines[5], std::string("   32.00000") + "  " + "     1.5051    " + "  " + "     .25000    " + "  " +
                          "    -.60206    ");
  EXPECT_EQ(listDir(run.dir.path()), (std::vector<std::string>{"A001.DAT", "A001P.PRN"}));
}

TEST(SpectrumOneChannel, LaterFilesShowOnlyTheProcessingLine) {
  Session run;
  writeFile(run.dir.file("A001.DAT"), countFile(1, std::vector<int>(8, 0), 1, kExactMicros));
  writeFile(run.dir.file("A002.DAT"), countFile(1, std::vector<int>(8, 0), 1, kExactMicros));
  // The second name is given in lower case and must be shown, and its listing named, in upper
  // case.
  run.go({"A001", "a002"}, plainAnswers());
  EXPECT_EQ(run.result.status, 0);
  // A file of one record has a random error of 1, which does not fit the field and is shown as
  // asterisks. The next file's line follows it without time lines or a title between them.
  const std::string second = at(25, "norm. random error = ******") + E() + at(25, "Processing A002.DAT now.") + E() +
                             at(13, "Temporary space required =       32 bytes (   .00 Mb).");
  EXPECT_TRUE(contains(run.out, second)) << run.out;
  // The first and the last place where the title is found are the same, so it was not printed
  // again for the second file.
  EXPECT_EQ(run.out.find("S P E C T R U M"), run.out.rfind("S P E C T R U M"));
  EXPECT_EQ(listDir(run.dir.path()), (std::vector<std::string>{"A001.DAT", "A001P.PRN", "A002.DAT", "A002P.PRN"}));
}

// ---------------------------------------------------------------- space line

TEST(SpectrumOneChannel, SpaceLineAndRecordCounts) {
  // 8 records of 1024 counts (record size 2048): 8 × 2048 × 2 = 32768 bytes
  // of prepared records; tapered with overlap, twice as much again.
  struct Case {
    // The figure in Mb divides by 1048576: 32768 bytes are .03125, shown as .03. With overlap the
    // 8 records become 16 tapered ones, needing another 65536 bytes, so 98304 bytes in total,
    // shown as .09.
    const char* name;
    std::string answers;
    std::string space;
    std::string report;
  } cases[] = {
      {"no tapering", plainAnswers(), at(13, "Temporary space required =    32768 bytes (   .03 Mb)."),
       at(25, "No tapering applied.  ") + at(25, "0008 records will be used.") + E() +
           at(25, "Transforming records 0001 and 0002")},
      {"Hanning with overlap", "V\nN\nN\nN\n1\nP\nY\nH\nY\n",
       at(13, "Temporary space required =    98304 bytes (   .09 Mb)."),
       at(25, "Taper applied = Hanning.") + at(25, "50% overlap used.") + at(25, "0016 records will be written.") +
           E() + at(25, "Tapering record 0001") + over(25, "Tapering record 0002")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session run;
    std::vector<int> record(1024);
    // A sawtooth from -3 to 3, so the records are neither constant nor zero.
    for (int i = 0; i < 1024; ++i) record[static_cast<size_t>(i)] = (i % 7) - 3;
    writeFile(run.dir.file("A001.DAT"), countFile(1, record, 8, 100));
    run.go({"A001"}, c.answers);
    EXPECT_EQ(run.result.status, 0);
    // The space line must come before the first record line, as the need for space is announced
    // before the record pass begins.
    EXPECT_TRUE(contains(run.out, titleBlock("A001.DAT") + c.space + E() + at(16, "Record 0001"))) << run.out;
    EXPECT_TRUE(contains(run.out, c.report)) << run.out;
    EXPECT_EQ(listDir(run.dir.path()), (std::vector<std::string>{"A001.DAT", "A001P.PRN"}));
  }
}

TEST(SpectrumOneChannel, ScratchSpaceThatCannotBeWrittenEndsTheRun) {
  // The scratch directory does not exist, so the probe write fails: the space
  // message, 22 blanks, and no pass has run.
  Session run;
  // Without the scratch files on disk the missing directory would not matter, so the run is told
  // to use them.
  run.environment = kScratchFiles;
  // The first line of the configuration is the data directory and the second the scratch
  // directory.
  writeFile(run.dir.file("SPECTRUM.CFG"), "ROOT\n/nonexistent-scratch-dir/tmp/\n");
  writeFile(run.dir.file("A001.DAT"), countFile(1, std::vector<int>(8, 1), 2, kExactMicros));
  run.go({"A001"}, plainAnswers());
  // The space line is followed directly by the refusal, with no record line between, so the probe
  // comes before any sample is processed.
  std::string expected = plainDialogue() + titleBlock("A001.DAT") +
                         at(13, "Temporary space required =       64 bytes (   .00 Mb).") + E() + E() +
                         at(17, "Not enough space available for temporary files.") +
                         at(17, "(No such file or directory.)") + E() + unsuccessful(22);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(listDir(run.dir.path()), (std::vector<std::string>{"A001.DAT", "SPECTRUM.CFG"}));
}

// ------------------------------------------------------- refusals of a file

TEST(SpectrumOneChannel, RefusedDataFilesEndTheRunAndWriteNothing) {
  const std::string ch1 = "The filter cutoff of channel 1 is at or above half";
  const std::string rate = "the sampling rate of this data file.";
  // The points are the record size divided by 2: 32770 gives 16385, 24 gives 12, 1 gives 0 and -4
  // gives -2. Most files are a bare header, so the refusals have to come before samples are read.
  // 16385 is no power of 2 either, but the limit is reported first. The interval of 1/64 s means
  // 64 samples per second, so a cutoff of 32 Hz, exactly half, is already refused. With overlap
  // 16384 records would become 32768, one more than a 16-bit count holds.
  struct Case {
    const char* name;
    std::string file;
    std::string answers;
    std::string tail;  ///< everything after the "Processing" block
  } cases[] = {
      {"16385 points", dataHeader(1, 32770, 1, 100), plainAnswers(),
       at(15, "This data file contains 16385 data points.") +
           at(15, "# data points per record per channel must be < 16384") + E() + unsuccessful(19)},
      {"12 points", dataHeader(1, 24, 1, 100), plainAnswers(),
       at(20, "This data file contains    12 data points.") + at(20, "# data points must be a power of 2.") + E() +
           unsuccessful(19)},
      {"16386 points with two channels chosen: the limit shown is 8192", dataHeader(2, 32772, 1, 100),
       "V\nN\nN\nN\n2\nV\nN\nN\nN\nC\nN\nN\n",
       at(15, "This data file contains 16386 data points.") +
           at(15, "# data points per record per channel must be <  8192") + E() + unsuccessful(19)},
      {"no points: a record size below the sample size", dataHeader(1, 1, 1, 100), plainAnswers(),
       at(20, "This data file contains     0 data points.") + at(20, "# data points must be a power of 2.") + E() +
           unsuccessful(19)},
      {"a negative record size", dataHeader(1, -4, 1, 100), plainAnswers(),
       at(20, "This data file contains    -2 data points.") + at(20, "# data points must be a power of 2.") + E() +
           unsuccessful(19)},
      {"two channels in the file", dataHeader(2, 32, 1, 100), plainAnswers(),
       at(13, "The header of this data file indicates two channels.") +
           at(13, "You have specified one channel.  Please correct problem.") + unsuccessful(23)},
      {"one channel in the file, two chosen", dataHeader(1, 32, 1, 100), "V\nN\nN\nN\n2\nV\nN\nN\nN\nC\nN\nN\n",
       at(13, "The header of this data file indicates only one channel.") +
           at(13, "You have specified two channels.  Please correct problem.") + unsuccessful(23)},
      {"no records", dataHeader(1, 16, 0, 100), plainAnswers(),
       at(15, "This data file contains     0 records.") + at(15, "# records must be at least 1.") + E() +
           unsuccessful(19)},
      {"a negative record count", dataHeader(1, 16, -3, 100), plainAnswers(),
       at(15, "This data file contains    -3 records.") + at(15, "# records must be at least 1.") + E() +
           unsuccessful(19)},
      {"interval 0", dataHeader(1, 16, 1, 0), plainAnswers(),
       at(15, "This data file has a sampling interval of           0 microseconds.") +
           at(15, "The sampling interval must be greater than 0.") + E() + unsuccessful(19)},
      {"a negative interval", dataHeader(1, 16, 1, -5), plainAnswers(),
       at(15, "This data file has a sampling interval of          -5 microseconds.") +
           at(15, "The sampling interval must be greater than 0.") + E() + unsuccessful(19)},
      {"lowpass cutoff at half the sampling rate (32 Hz)", dataHeader(1, 16, 1, kExactMicros),
       "V\nN\nN\nL\n32\n2\n1\nP\nN\n", at(15, ch1) + at(15, rate) + E() + unsuccessful(19)},
      {"highpass cutoff above half the sampling rate", dataHeader(1, 16, 1, kExactMicros),
       "V\nN\nN\nH\n40\n2\n1\nP\nN\n", at(15, ch1) + at(15, rate) + E() + unsuccessful(19)},
      {"bandstop high cutoff at half the sampling rate", dataHeader(1, 16, 1, kExactMicros),
       "V\nN\nN\nS\n10\n32\n2\n1\nP\nN\n", at(15, ch1) + at(15, rate) + E() + unsuccessful(19)},
      {"overlap with 16384 records", dataHeader(1, 16, 16384, 100), "V\nN\nN\nN\n1\nP\nY\nH\nY\n",
       at(15, "This data file contains 16384 records.") + at(15, "# records must be <= 16383 with overlap.") + E() +
           unsuccessful(19)},
      {"gain code 4", dataHeader(1, 16, 1, 100, 4), plainAnswers(),
       at(15, "The gain code of channel 1 is      4.") + at(15, "Gain codes must be 0 to 3.") + E() + unsuccessful(19)},
      {"gain code -1", dataHeader(1, 16, 1, 100, -1), plainAnswers(),
       at(15, "The gain code of channel 1 is     -1.") + at(15, "Gain codes must be 0 to 3.") + E() + unsuccessful(19)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session run;
    writeFile(run.dir.file("A001.DAT"), c.file);
    run.go({"A001"}, c.answers);
    std::string expected = titleBlock("A001.DAT") + c.tail;
    // Checked with ASSERT because the subtraction below would wrap round if the console were
    // shorter than the expected tail.
    ASSERT_GE(run.out.size(), expected.size()) << run.out;
    // The tail is compared instead of the whole console, since the dialogue before it differs from
    // case to case.
    EXPECT_EQ(run.out.substr(run.out.size() - expected.size()), expected);
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(listDir(run.dir.path()), std::vector<std::string>{"A001.DAT"});
  }
}

TEST(SpectrumOneChannel, ValuesJustInsideTheLimitsAreAccepted) {
  // The counterparts of the refusals above, one step inside: 31.9 Hz instead of 32, gain code 3
  // instead of 4, 16384 points instead of 16385. Gain codes 9 and 7 pass because the code is
  // looked at only when it supplies the voltage factor. The real records of 8 bytes hold two
  // samples, the smallest length allowed.
  struct Case {
    const char* name;
    std::string file;
    std::string answers;
  } cases[] = {
      {"lowpass cutoff just below half the sampling rate", countFile(1, std::vector<int>(8, 1), 1, kExactMicros),
       "V\nN\nN\nL\n31.9\n2\n1\nP\nN\n"},
      {"a factor entered leaves the gain code unchecked", countFile(1, std::vector<int>(8, 1), 1, kExactMicros, 9),
       "V\nY\n1.0\nN\nN\n1\nP\nN\n"},
      {"real samples leave the gain code unchecked", dataHeader(1, 32, 1, 100, 7) + std::string(32, '\0'),
       "R\nN\nN\n1\nP\nN\n"},
      {"gain code 3", countFile(1, std::vector<int>(8, 1), 1, kExactMicros, 3), plainAnswers()},
      {"16384 points", countFile(1, std::vector<int>(16384, 1), 1, 100), plainAnswers()},
      // Tukey: a Hanning window of two points has no weight, and its spectra are not finite (refused).
      {"two real samples per record, detrended and tapered with overlap",
       dataHeader(1, 8, 3, 100) + std::string(24, '\x40'), "R\nD\nN\n1\nP\nY\nT\nY\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session run;
    writeFile(run.dir.file("A001.DAT"), c.file);
    run.go({"A001"}, c.answers);
    EXPECT_EQ(run.result.status, 0) << run.out;
    EXPECT_EQ(listDir(run.dir.path()), (std::vector<std::string>{"A001.DAT", "A001P.PRN"}));
  }
}

TEST(SpectrumOneChannel, OverlapWith16383RecordsIsAccepted) {
  // 16383 records with overlap give 32766 tapered ones, just below the 16-bit maximum of 32767;
  // one more record would give 32768.
  Session run;
  // 32766 tapered records fill the 16-bit record count; numbers above 9999
  // do not fit I4.4.
  std::vector<int> record;
  for (int i = 0; i < 16; ++i) record.push_back(i % 2 ? -1 : 1);
  writeFile(run.dir.file("A001.DAT"), countFile(1, record, 16383, 100));
  run.go({"A001"}, "V\nN\nN\nN\n1\nP\nY\nH\nY\n");
  EXPECT_EQ(run.result.status, 0);
  EXPECT_TRUE(contains(run.out, at(25, "**** records will be written.") + E())) << run.out.substr(0, 3000);
  EXPECT_TRUE(contains(run.out, over(25, "Tapering record ****")));
  // With overlap the last tapered record is discarded, and its number 32766 is too wide for the
  // field like the others above 9999.
  EXPECT_TRUE(contains(run.out, E() + at(25, "Record **** was discarded.")));
  // Based on the records of the file and not on the tapered ones: 1 / √16383 = .00781, while 32766
  // would give .00552.
  EXPECT_TRUE(contains(run.out, at(25, "norm. random error = .00781")));
  EXPECT_EQ(listDir(run.dir.path()), (std::vector<std::string>{"A001.DAT", "A001P.PRN"}));
}

TEST(SpectrumOneChannel, DataFileEndingInsideARecord) {
  // The header announces 6 records of 8 counts; the file holds 4 and a part.
  Session run;
  run.environment = kScratchFiles;
  // Built with a true count of 4; the next line changes the header's record count at bytes 6 and 7
  // to 6.
  std::string file = countFile(1, std::vector<int>(8, 0), 4, kExactMicros);
  file.replace(6, 2, le16(6));
  // The 6 extra bytes are three of the eight counts of record 5, so the file ends inside that
  // record and not between two.
  writeFile(run.dir.file("A001.DAT"), file + std::string(6, '\0'));
  run.go({"A001"}, plainAnswers());
  const std::string stats = "    Ave =  .00000      Rms =  .00000    ";
  // The space is worked out from the header, 6 x 32 = 192 bytes, though the file holds less. The
  // four whole records are reported before the run ends.
  std::string expected =
      plainDialogue() + titleBlock("A001.DAT") + at(13, "Temporary space required =      192 bytes (   .00 Mb).") +
      E() + at(16, "Record 0001" + stats) + over(16, "Record 0002" + stats) + over(16, "Record 0003" + stats) +
      over(16, "Record 0004" + stats) + E() + at(13, "Data file ends inside record 0005.") + E() + unsuccessful(22);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.result.status, 1);
  // The prepared-record file stays behind as written: its header (channel
  // count 1, record length 32, record count 6, the interval) and 4 records.
  EXPECT_EQ(listDir(run.dir.path()), (std::vector<std::string>{"A001.DAT", "A001.TRF"}));
  std::string trf = run.file("A001.TRF");
  // The header takes 2 + 4 + 2 + 4 = 12 bytes. It keeps the announced count of 6, so the count
  // does not tell how many records were really written.
  EXPECT_EQ(trf.substr(0, 12), le16(1) + le32(32) + le16(6) + le32(kExactMicros));
  // Four prepared records of 8 values at 4 bytes, 140 bytes together with the header.
  EXPECT_EQ(trf.size(), 12u + 4u * 32u);
}

// -------------------------------------------------------------- listing names

TEST(SpectrumOneChannel, ListingNames) {
  {
    SCOPED_TRACE("configured extension .LST");
    Session run;
    // A line starting with an asterisk is skipped. The words root and ROOT are taken in either
    // case, and the extension is converted to upper case for the listing's name.
    writeFile(run.dir.file("SPECTRUM.CFG"), "* listings as .LST\nroot\nROOT\n.lst\n");
    writeFile(run.dir.file("A001.DAT"), countFile(1, std::vector<int>(8, 0), 1, kExactMicros));
    run.go({"A001"}, plainAnswers());
    EXPECT_EQ(run.result.status, 0);
    EXPECT_TRUE(contains(run.out, at(25, "Writing A001P.LST now.")));
    EXPECT_EQ(listDir(run.dir.path()), (std::vector<std::string>{"A001.DAT", "A001P.LST", "SPECTRUM.CFG"}));
  }
  {
    SCOPED_TRACE("amplitude spectrum");
    Session run;
    writeFile(run.dir.file("A001.DAT"), countFile(1, std::vector<int>(8, 0), 1, kExactMicros));
    // The letter after the file number is the type of spectrum, so an amplitude listing does not
    // overwrite a power listing of the same data.
    run.go({"A001"}, plainAnswers('A'));
    EXPECT_EQ(run.result.status, 0);
    // The time lines follow directly, as mean, rms and random error belong to the power spectrum.
    EXPECT_TRUE(contains(run.out, at(25, "Writing A001A.PRN now.") + timesAndSuccess()));
    EXPECT_EQ(listDir(run.dir.path()), (std::vector<std::string>{"A001.DAT", "A001A.PRN"}));
  }
  {
    SCOPED_TRACE("data and scratch directories");
    Session run;
    run.environment = kScratchFiles;
    mkdir(run.dir.file("data").c_str(), 0755);
    mkdir(run.dir.file("tmp").c_str(), 0755);
    // The folders exist in lower case and the console shows them in upper case, so the name shown
    // is not the name to open on a file system that tells the two apart.
    writeFile(run.dir.file("SPECTRUM.CFG"), "data\\\ntmp\\\n.lst\n");
    writeFile(run.dir.file("data/A007.DAT"), countFile(1, std::vector<int>(8, 0), 1, kExactMicros));
    run.go({"a007"}, plainAnswers());
    EXPECT_EQ(run.result.status, 0);
    EXPECT_TRUE(contains(run.out, at(25, "Processing DATA\\A007.DAT now.")));
    EXPECT_TRUE(contains(run.out, at(25, "Writing DATA\\A007P.LST now.")));
    // The listing goes beside the data file and not into the folder the program was started in.
    EXPECT_EQ(listDir(run.dir.file("data")), (std::vector<std::string>{"A007.DAT", "A007P.LST"}));
    EXPECT_TRUE(listDir(run.dir.file("tmp")).empty());
    // A data file cut short leaves its prepared records in the scratch directory.
    writeFile(run.dir.file("data/A007.DAT"), dataHeader(1, 16, 1, kExactMicros));
    run.go({"a007"}, plainAnswers());
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(listDir(run.dir.file("tmp")), std::vector<std::string>{"A007.TRF"});
  }
}

// ------------------------------------------------------------ power listings

/// Checks a power listing whose whole power lies at bin k: density g there,
/// far below it elsewhere, frequencies k·df; line 1 holds mean and rms.
void expectLinePower(const std::string& listing, int half, double df, int k, double g, double rms) {
  // The lines are the mean and rms, an empty line, and one line per bin with frequency, its
  // logarithm, density and its logarithm. half is the number of bins.
  std::vector<std::string> lines = listingLines(listing);
  ASSERT_EQ(lines.size(), static_cast<size_t>(half + 2));
  std::vector<double> head = numbers(lines[0]);
  ASSERT_EQ(head.size(), 2u) << lines[0];
  EXPECT_NEAR(head[0], 0.0, 1e-5);
  // The tolerance has a relative part for the printed digits and a small absolute part, so that an
  // rms near zero can still match.
  EXPECT_NEAR(head[1], rms, 2e-5 * rms + 1e-5);
  EXPECT_EQ(lines[1], "");
  for (int b = 1; b <= half; ++b) {
    SCOPED_TRACE("bin " + std::to_string(b));
    // Bin b is at index b + 1, after the two heading lines.
    std::vector<double> v = numbers(lines[static_cast<size_t>(b + 1)]);
    ASSERT_EQ(v.size(), 4u) << lines[static_cast<size_t>(b + 1)];
    EXPECT_NEAR(v[0], b * df, 1e-6 * b * df + 1e-5);
    // The absolute part is needed where the frequency is 1 Hz: its logarithm is 0 and the relative
    // part vanishes.
    EXPECT_NEAR(v[1], std::log10(b * df), 1e-4 * std::fabs(std::log10(b * df)) + 1e-5);
    if (b == k) {
      EXPECT_NEAR(v[2], g, 1e-4 * g);
      EXPECT_NEAR(v[3], std::log10(g), 1e-4);
    } else {
      // Rounding in single precision leaves a little power in the other bins, so they are held to
      // a hundred-millionth of the peak and not to zero.
      EXPECT_LT(v[2], 1e-8 * g);
      // The true density here is rounding residue that cannot be predicted, so the logarithm is
      // checked against the density printed beside it.
      EXPECT_NEAR(v[3], std::log10(v[2]), 1e-3);
    }
  }
}

TEST(SpectrumOneChannel, SineAtABinGivesItsDensityAndRms) {
  {
    SCOPED_TRACE("real samples: A = 3, NPTS = 64, k = 5, dt = 0.0005 s");
    const double a = 3, dt = 0.0005;
    Session run;
    // The interval is given in microseconds: 500 is the 0.0005 s of dt, and the two must be
    // changed together.
    writeFile(run.dir.file("A001.DAT"), realFile(1, sine(64, 5, a), 4, 500));
    run.go({"A001"}, "R\nN\nN\n1\nP\nN\n");
    EXPECT_EQ(run.result.status, 0);
    // density A²·NPTS·Δt/2 = 0.144, RMS A/√2; bin spacing 1/(64·Δt) = 31.25 Hz
    expectLinePower(run.file("A001P.PRN"), 32, 31.25, 5, a * a * 64 * dt / 2, a / std::sqrt(2.0));
    std::vector<double> mr = consoleMeanRms(run.out);
    ASSERT_EQ(mr.size(), 2u);
    EXPECT_NEAR(mr[0], 0.0, 1e-5);
    // The console shows five significant digits, so the tolerance is wider than the one for the
    // listing.
    EXPECT_NEAR(mr[1], a / std::sqrt(2.0), 1e-4);
  }
  {
    SCOPED_TRACE("counts at gain code 2: cosine of 1000 counts at k = NPTS/4");
    // 1000 counts × 0.001220703125 V = 1.220703125 V; NPTS 16, Δt 1/64 s.
    const double a = 1.220703125, dt = 1.0 / 64;
    Session run;
    std::vector<int> record;
    // A period of 4 samples repeated four times gives 16 points and puts the cosine at bin 4,
    // which is 16 Hz. The density is 1.4901 x 16 / 64 / 2 = 0.18626.
    for (int r = 0; r < 4; ++r) record.insert(record.end(), {1000, 0, -1000, 0});
    writeFile(run.dir.file("A001.DAT"), countFile(1, record, 2, kExactMicros, 2));
    run.go({"A001"}, "V\nN\nM\nN\n1\nP\nN\n");
    EXPECT_EQ(run.result.status, 0);
    expectLinePower(run.file("A001P.PRN"), 8, 4.0, 4, a * a * 16 * dt / 2, a / std::sqrt(2.0));
  }
  {
    SCOPED_TRACE("100 counts at gain code 3: an RMS below 0.1 in the 1P exponent form");
    // 100 × 0.0006103515625 V = 0.06103515625 V; RMS A/√2 = 0.0431583729.
    const double a = 0.06103515625, dt = 1.0 / 64;
    Session run;
    std::vector<int> record;
    // The same shape at a tenth of the counts and half the volts per count, so the rms drops below
    // 0.1 and the console changes to the exponent form. The density is about 4.6566E-04.
    for (int r = 0; r < 4; ++r) record.insert(record.end(), {100, 0, -100, 0});
    writeFile(run.dir.file("A001.DAT"), countFile(1, record, 2, kExactMicros, 3));
    run.go({"A001"}, plainAnswers());
    expectLinePower(run.file("A001P.PRN"), 8, 4.0, 4, a * a * 16 * dt / 2, a / std::sqrt(2.0));
    EXPECT_TRUE(contains(
        run.out, at(29, "mean" + blanks(10) + "rms") + at(21, std::string("     .00000    ") + "    4.31584E-02")))
        << run.out;
  }
}

TEST(SpectrumOneChannel, AllZeroListingIsFloored) {
  Session run;
  // Zero power has no logarithm, so the listing shows a fixed floor instead. It appears as
  // .10000E-19, which is the same number as 1.0E-20.
  writeFile(run.dir.file("A001.DAT"), countFile(1, std::vector<int>(8, 0), 2, kExactMicros));
  run.go({"A001"}, plainAnswers());
  EXPECT_EQ(run.result.status, 0);
  // frequency F11.5, log10 frequency G15.5, density G15.5, log10 density G15.5
  const std::string floor = std::string("  ") + "     .10000E-19" + "  " + "    -20.000    ";
  // The listing is compared byte for byte, line ends included, so this is the place that pins the
  // width of every column.
  EXPECT_EQ(run.file("A001P.PRN"), std::string("     .00000") + "  " + "     .00000" + "\r\n" + "\r\n" + "    8.00000" +
                                       "  " + "     .90309    " + floor + "\r\n" + "   16.00000" + "  " +
                                       "     1.2041    " + floor + "\r\n" + "   24.00000" + "  " + "     1.3802    " +
                                       floor + "\r\n" + "   32.00000" + "  " + "     1.5051    " + floor + "\r\n");
  EXPECT_TRUE(contains(
      run.out, at(29, "mean" + blanks(10) + "rms") + at(21, std::string("     .00000    ") + "     .00000    ")));
}

TEST(SpectrumOneChannel, FrequenciesOf100000HzAndMoreShowAsterisks) {
  // A 1-microsecond interval and 8 points: bins 125000 Hz apart.
  Session run;
  // The spacing is 1000000 / 8 = 125000 Hz. Written with five decimals that takes 12 characters,
  // one more than the column's 11.
  writeFile(run.dir.file("A001.DAT"), countFile(1, std::vector<int>(8, 0), 1, 1));
  run.go({"A001"}, plainAnswers());
  EXPECT_EQ(run.result.status, 0);
  std::vector<std::string> lines = listingLines(run.file("A001P.PRN"));
  ASSERT_EQ(lines.size(), 6u);
  for (size_t k = 2; k < 6; ++k) EXPECT_EQ(lines[k].substr(0, 11), "***********") << lines[k];
  // The logarithm has its own column and still shows the frequency: 10^5.0969 is 125000.
  EXPECT_EQ(lines[2].substr(11), "       5.0969           .10000E-19      -20.000    ");
}

TEST(SpectrumOneChannel, TrendRemovalAndNoEmptyCascade) {
  {
    SCOPED_TRACE("a constant with its mean removed: every density floored");
    Session run;
    writeFile(run.dir.file("A001.DAT"), countFile(1, std::vector<int>(8, 5), 2, kExactMicros));
    run.go({"A001"}, "V\nY\n1.0\nM\nN\n1\nP\nN\n");
    std::vector<std::string> lines = listingLines(run.file("A001P.PRN"));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], std::string("     .00000") + "  " + "     .00000");
    // Skips the frequency (11), the gap (2) and the logarithm of the frequency (15), which leaves
    // the two density columns to compare.
    for (size_t k = 2; k < 6; ++k) EXPECT_EQ(lines[k].substr(11 + 2 + 15), "       .10000E-19      -20.000    ");
  }
  {
    SCOPED_TRACE("a straight line detrended: no power left");
    Session run;
    // A line rising by 4 per sample. The fit is subtracted in floating point and may leave small
    // residues, so the densities are bounded below, while removing the mean of a constant gives
    // exactly zero.
    writeFile(run.dir.file("A001.DAT"), countFile(1, {-7, -3, 1, 5, 9, 13, 17, 21}, 2, kExactMicros));
    run.go({"A001"}, "V\nY\n1.0\nD\nN\n1\nP\nN\n");
    std::vector<std::string> lines = listingLines(run.file("A001P.PRN"));
    ASSERT_EQ(lines.size(), 6u);
    std::vector<double> head = numbers(lines[0]);
    ASSERT_EQ(head.size(), 2u);
    EXPECT_NEAR(head[0], 0.0, 1e-5);
    EXPECT_NEAR(head[1], 0.0, 1e-5);
    for (size_t k = 2; k < 6; ++k) {
      std::vector<double> v = numbers(lines[k]);
      ASSERT_EQ(v.size(), 4u);
      EXPECT_LT(v[2], 1e-9) << lines[k];
    }
  }
  {
    SCOPED_TRACE("a highpass cascade of 0 sections is refused: the count after it filters the records");
    // Three runs on the same samples: without a filter, with one highpass section, and with a
    // refused 0 followed by 1.
    Session plain, once, refused;
    writeFile(plain.dir.file("A001.DAT"), realFile(1, sine(64, 5, 3.0), 2, kExactMicros));
    writeFile(once.dir.file("A001.DAT"), realFile(1, sine(64, 5, 3.0), 2, kExactMicros));
    writeFile(refused.dir.file("A001.DAT"), realFile(1, sine(64, 5, 3.0), 2, kExactMicros));
    plain.go({"A001"}, "R\nN\nN\n1\nP\nN\n");
    once.go({"A001"}, "R\nN\nH\n10\n1\n1\nP\nN\n");
    // The 0 is refused and the first 1 is the new section count; the second 1 is the number of
    // channels. Were 0 accepted, the answers would be out of step from there on.
    refused.go({"A001"}, "R\nN\nH\n10\n0\n1\n1\nP\nN\n");
    EXPECT_EQ(refused.result.status, 0);
    EXPECT_EQ(refused.file("A001P.PRN"), once.file("A001P.PRN"));
    // Without this the equality above would prove little, as it would also hold if the filter did
    // nothing.
    EXPECT_NE(refused.file("A001P.PRN"), plain.file("A001P.PRN"));
  }
}

// -------------------------------------------------------- amplitude listings

TEST(SpectrumOneChannel, AmplitudeListing) {
  {
    SCOPED_TRACE("constant 2.5: zero-frequency amplitude Δt·NPTS·c = 0.3125");
    Session run;
    writeFile(run.dir.file("A001.DAT"), realFile(1, std::vector<float>(8, 2.5f), 2, kExactMicros));
    run.go({"A001"}, "R\nN\nN\n1\nA\nN\n");
    EXPECT_EQ(run.result.status, 0);
    std::vector<std::string> lines = listingLines(run.file("A001A.PRN"));
    // An amplitude listing has no line for mean and rms and no empty line. It begins with zero
    // frequency, followed by the 4 bins.
    ASSERT_EQ(lines.size(), 5u);
    // The logarithm of zero frequency does not exist, so the frequency is listed as the floor
    // 1.0E-20 with -20. The amplitude itself is (1/64) x 8 x 2.5 = .31250.
    EXPECT_EQ(lines[0], std::string("     .10000E-19") + "  " + "    -20.000    " + "  " + "     .31250    ");
    for (int b = 1; b <= 4; ++b) {
      std::vector<double> v = numbers(lines[static_cast<size_t>(b)]);
      ASSERT_EQ(v.size(), 3u) << lines[static_cast<size_t>(b)];
      EXPECT_DOUBLE_EQ(v[0], 8.0 * b);
      EXPECT_LT(std::fabs(v[2]), 1e-6);
    }
    // no mean, rms or random error lines for an amplitude spectrum
    EXPECT_FALSE(contains(run.out, "mean"));
    EXPECT_FALSE(contains(run.out, "random error"));
  }
  {
    SCOPED_TRACE("sine A = 3 at k = 5, NPTS 64: amplitude Δt·NPTS·A/2 at k");
    const double a = 3, dt = 1.0 / 64;
    Session run;
    writeFile(run.dir.file("A001.DAT"), realFile(1, sine(64, 5, a), 3, kExactMicros));
    run.go({"A001"}, "R\nN\nN\n1\nA\nN\n");
    EXPECT_EQ(run.result.status, 0);
    std::vector<std::string> lines = listingLines(run.file("A001A.PRN"));
    // The line for zero frequency and 32 bins, so here bin b is at index b and not b + 1 as in a
    // power listing.
    ASSERT_EQ(lines.size(), 33u);
    std::vector<double> zero = numbers(lines[0]);
    ASSERT_EQ(zero.size(), 3u);
    EXPECT_NEAR(zero[2], 0.0, 1e-6);
    for (int b = 1; b <= 32; ++b) {
      std::vector<double> v = numbers(lines[static_cast<size_t>(b)]);
      ASSERT_EQ(v.size(), 3u) << lines[static_cast<size_t>(b)];
      EXPECT_DOUBLE_EQ(v[0], 1.0 * b);
      // With 64 points 1/64 s apart the record lasts one second, so bin 5 is 5 Hz and the
      // amplitude is 1 x 3 / 2 = 1.5. The other bins are held below a ten-thousandth of it.
      if (b == 5)
        EXPECT_NEAR(v[2], dt * 64 * a / 2, 1e-4 * dt * 64 * a / 2);
      else
        EXPECT_LT(v[2], 1e-4 * dt * 64 * a / 2);
    }
  }
}

// ------------------------------------------------------------- random error

TEST(SpectrumOneChannel, RandomErrorAndTheTransformedPairs) {
  // The error is 1 / √n for n records of the file, either untapered or tapered with overlap, and
  // √2 / √n when tapered without overlap. So 4 records give .50000 untapered and .70711 with
  // Welch. A result of 1 is shown as asterisks. Records are transformed in pairs: a single record
  // is paired with 0002, which is then discarded, and with overlap the last tapered record is
  // dropped, 0006 for 3 records and 0010 for 5.
  struct Case {
    const char* name;
    int records;
    std::string taper;  ///< answers from the taper question on
    std::string error;
    std::vector<std::string> shown;  ///< console pieces that must appear
  } cases[] = {
      {"3 records, Hanning with overlap: 1/√3",
       3,
       "Y\nH\nY\n",
       ".57735",
       {at(25, "0006 records will be written."),
        over(25, "Tapering record 0006") + E() + at(25, "Transforming records 0001 and 0002") +
            over(25, "Transforming records 0003 and 0004") + over(25, "Transforming records 0005 and 0006") + E() +
            at(25, "Record 0006 was discarded.") + E() + at(25, "Writing A001P.PRN now.")}},
      {"4 records, no tapering: 1/√4", 4, "N\n", ".50000", {at(25, "0004 records will be used.")}},
      {"4 records, Welch without overlap: √2/√4",
       4,
       "Y\nW\nN\n",
       ".70711",
       {at(25, "Taper applied = Welch.") + at(25, "No overlap used.") + at(25, "0004 records will be written.")}},
      {"1 record: 1 does not fit",
       1,
       "N\n",
       "******",
       {at(25, "Transforming records 0001 and 0002") + E() + at(25, "Record 0002 was discarded.")}},
      {"2 records, Parzen without overlap: √2/√2", 2, "Y\nP\nN\n", "******", {}},
      {"5 records, Max Decay with overlap: 1/√5",
       5,
       "Y\nD\nY\n",
       ".44721",
       {at(25, "Taper applied = Max Decay."), at(25, "Record 0010 was discarded.")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double a = 2;
    Session run;
    writeFile(run.dir.file("A001.DAT"), realFile(1, sine(64, 5, a), c.records, kExactMicros));
    run.go({"A001"}, "R\nN\nN\n1\nP\n" + c.taper);
    EXPECT_EQ(run.result.status, 0);
    // The error line is matched together with the time lines after it, so it must be the last
    // result printed.
    EXPECT_TRUE(contains(run.out, E() + at(25, "norm. random error = " + c.error) + timesAndSuccess())) << run.out;
    for (const std::string& piece : c.shown) EXPECT_TRUE(contains(run.out, piece)) << piece << "\n" << run.out;
    // The window's factor restores the power: the RMS stays near A/√2.
    std::vector<double> mr = consoleMeanRms(run.out);
    ASSERT_EQ(mr.size(), 2u);
    // Wider than for the untapered sine, as the window spreads the power over neighbouring bins
    // and the overlapped records are not whole copies of the original.
    EXPECT_NEAR(mr[1], a / std::sqrt(2.0), 0.01 * a);
    EXPECT_EQ(listDir(run.dir.path()), (std::vector<std::string>{"A001.DAT", "A001P.PRN"}));
  }
}

// -------------------------------------------------------------- report lines

TEST(SpectrumOneChannel, ReportLinesAfterTheRecordPass) {
  // Each case without a taper ends with these two lines, whatever was reported about trend and
  // filter.
  const std::string untapered = at(25, "No tapering applied.  ") + at(25, "0002 records will be used.");
  // The block is built from optional parts: the trend line, the two filter lines, then the taper
  // lines. Without trend removal and filter the first part is missing together with its empty
  // line. The order shown is twice the number of sections, so 5 gives 10 and 20 gives 40, the
  // latter being the largest count accepted.
  struct Case {
    const char* name;
    std::string answers;
    std::string block;  ///< from the empty line after "File Totals" to the first transform line
  } cases[] = {
      {"neither trend nor filter", plainAnswers(), E() + untapered},
      {"mean removed", "V\nN\nM\nN\n1\nP\nN\n", E() + at(25, "Mean value removed.") + E() + untapered},
      {"detrended", "V\nN\nD\nN\n1\nP\nN\n", E() + at(25, "File was detrended.") + E() + untapered},
      {"lowpass, 5 sections", "V\nN\nN\nL\n10\n5\n1\nP\nN\n",
       E() + at(25, "File was lowpass filtered.") + at(25, "Order of filter = 10.") + E() + untapered},
      {"mean, highpass with 3 sections after a refused 0", "V\nN\nM\nH\n10\n0\n3\n1\nP\nN\n",
       E() + at(25, "Mean value removed.") + at(25, "File was highpass filtered.") + at(25, "Order of filter =  6.") +
           E() + untapered},
      {"detrended, bandpass with 1 section", "V\nN\nD\nB\n5\n10\n1\n1\nP\nN\n",
       E() + at(25, "File was detrended.") + at(25, "File was bandpass filtered.") + at(25, "Order of filter =  2.") +
           E() + untapered},
      {"bandstop with 20 sections, Tukey", "V\nN\nN\nS\n5\n10\n20\n1\nP\nY\nT\nN\n",
       E() + at(25, "File was bandstop filtered.") + at(25, "Order of filter = 40.") + E() +
           at(25, "Taper applied = Tukey.") + at(25, "No overlap used.") + at(25, "0002 records will be written.") +
           E() + at(25, "Tapering record 0001") + over(25, "Tapering record 0002")},
      {"nothing done, Min Side Lobe with overlap", "V\nN\nN\nN\n1\nP\nY\nS\nY\n",
       E() + at(25, "Taper applied = Min Side Lobe.") + at(25, "50% overlap used.") +
           at(25, "0004 records will be written.") + E() + at(25, "Tapering record 0001") +
           over(25, "Tapering record 0002") + over(25, "Tapering record 0003") + over(25, "Tapering record 0004")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session run;
    // The samples are uneven on purpose for a report test: removing a mean or a trend changes
    // them, though the numbers themselves are not checked here.
    writeFile(run.dir.file("A001.DAT"), countFile(1, {3, 1, 4, 1, 5, 9, 2, 6}, 2, kExactMicros));
    run.go({"A001"}, c.answers);
    EXPECT_EQ(run.result.status, 0);
    size_t totals = run.out.find(at(16, "File Totals : "));
    size_t transform = run.out.find(E() + at(25, "Transforming records 0001 and 0002"));
    // Both places must be found before they are used, because npos in the subtraction below would
    // select some unrelated piece of the console.
    ASSERT_NE(totals, std::string::npos);
    ASSERT_NE(transform, std::string::npos);
    // The text found at totals begins with its own line end. Searching two bytes further on finds
    // the one that ends the totals line, and the block is taken from there up to the empty line
    // before the first transform line.
    size_t from = run.out.find("\r\n", totals + 2);
    EXPECT_EQ(run.out.substr(from, transform - from), c.block);
    EXPECT_EQ(listDir(run.dir.path()), (std::vector<std::string>{"A001.DAT", "A001P.PRN"}));
  }
}

}  // namespace
