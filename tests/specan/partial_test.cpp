// --partial and --merge: parts made one input at a time, or several in one,
// at any thread count, merged in any order, give the table of one
// --average-inputs run over the recordings, byte for byte; parts of other
// settings are refused naming the first difference, and a damaged part is
// refused with one line before anything is written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "engine/welch.h"
#include "specan_support.h"

namespace {

using specantest::runSpecan;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

constexpr double kPi = 3.14159265358979323846;

/// Two channels: a tone in both and noise of its own in each, n frames at `rate`.
void writeRecording(const std::string& path, size_t n, uint64_t seed, int rate = 1000) {
  // The second channel's noise uses seed + 100, so the two channels differ. Callers must keep
  // their seeds less than 100 apart, or one recording's second channel would repeat another's
  // first.
  const std::vector<double> u = specantest::lcgStream(seed, n), v = specantest::lcgStream(seed + 100, n);
  std::vector<float> x(n), y(n);
  for (size_t k = 0; k < n; ++k) {
    // Dividing by the rate keeps the tone at 60 Hz whatever the sampling: 0.06 of a turn per frame
    // at 1000 Hz, 0.03 at 2000 Hz.
    const double tone = std::sin(2 * kPi * 60.0 * static_cast<double>(k) / rate);
    x[k] = static_cast<float>(tone + 0.5 * u[k]);
    // The constant 0.05 gives this channel an offset of its own for the detrend settings to act
    // on.
    y[k] = static_cast<float>(0.7 * tone + 0.4 * v[k] + 0.05);
  }
  specantest::writeFloatWav(path, rate, specantest::frames({x, y}), 2);
}

/// a.wav, b.wav and c.wav of different lengths and noise.
void writeRecordings(const TempDir& dir) {
  // The lengths leave a remainder after the last whole segment. With 256 points at a step of 128,
  // 3000 frames give 22 segments and 56 frames over, and 4100 give 31 and 4 over. With 64 points
  // at a step of 32 each file also has a tail, so the padded case has something to pad.
  writeRecording(dir.file("a.wav"), 3000, 11);
  writeRecording(dir.file("b.wav"), 4100, 12);
  writeRecording(dir.file("c.wav"), 2500, 13);
}

// Takes the first list by value and appends to that copy, so a caller's list stays as it was and
// calls can be nested. The order is kept: the first list's arguments, then the second's.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The assertion is fatal to this helper alone: after a failed run the calling test goes on, and
// its later checks usually fail too. The first failure reported is the one to read.
void expectRun(const std::vector<std::string>& args, const TempDir& dir) {
  const testsupport::RunResult r = runSpecan(args, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
}

// Separates what shapes the sums from what is computed out of finished sums. The two lists cannot
// be swapped: --merge refuses the settings of its parts, and --partial refuses --confidence.
struct MergeCase {
  const char* name;
  std::vector<std::string> settings;   ///< given to --partial and to the one run
  std::vector<std::string> finishing;  ///< given to --merge and to the one run
};

TEST(SpecanPartial, MergedPartialsGiveTheTableOfOneRunWhateverTheirOrder) {
  // The bounds are asked for in a case that averages by the mean, because --confidence is refused
  // with max. The last case covers max, where parts have to be combined by the larger value and
  // not by adding.
  const MergeCase cases[] = {
      {"psd of two channels", {"--segment", "256"}, {}},
      {"cross, filtered, flattop, 75% overlap, with bounds",
       {"--type", "cross", "--segment", "128", "--overlap", "75", "--window", "flattop", "--filter", "bandpass:20:300"},
       {"--confidence", "0.9"}},
      {"amplitude of channel 2, max, linear detrend, padded, scaled",
       {"--type", "amplitude", "--channels", "2", "--average", "max", "--detrend", "linear", "--segment", "64",
        "--tail", "pad", "--scale", "3.5", "--unit", "Pa"},
       {}},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case works in a new directory, so a part left by another case's settings cannot slip
    // into its merge.
    TempDir dir;
    writeRecordings(dir);
    // The reference: one run over the inputs, given out of order.
    expectRun(joined(joined({"c.wav", "a.wav", "b.wav", "--average-inputs", "-o", "one.csv"}, c.settings), c.finishing),
              dir);
    // These parts hold one input each and are made on one thread, while cb.part below holds two
    // inputs, given out of order, and is made on three. Both ways have to end in the same bytes.
    for (const char* name : {"a", "b", "c"})
      expectRun(
          joined({"--partial", std::string(name) + ".part", std::string(name) + ".wav", "--threads", "1"}, c.settings),
          dir);
    expectRun(joined({"--partial", "cb.part", "c.wav", "b.wav", "--threads", "3"}, c.settings), dir);
    // Each order covers every recording exactly once. The third takes b and c from the combined
    // part, so b.part and c.part must stay out of it or their segments would count twice.
    const std::vector<std::vector<std::string>> orders{
        {"a.part", "b.part", "c.part"}, {"c.part", "a.part", "b.part"}, {"cb.part", "a.part"}};
    const std::string reference = readFile(dir.file("one.csv"));
    // The inputs are listed by path although the run was given c, a, b. Without such a fixed order
    // the header alone would make the tables differ.
    EXPECT_NE(reference.find("# input: a.wav, b.wav, c.wav\n"), std::string::npos) << "listed in the paths' order";
    for (const std::vector<std::string>& parts : orders) {
      expectRun(joined(joined({"--merge", "merged.csv"}, parts), c.finishing), dir);
      // The comparison is of bytes, not of values within a tolerance. Floating-point sums depend
      // on the order of addition, so a merge that simply added parts as they were given could
      // differ in the last digits.
      EXPECT_EQ(readFile(dir.file("merged.csv")), reference) << parts.front() << " first";
    }
  }
}

TEST(SpecanPartial, TheMergeSummaryCountsEveryInput) {
  TempDir dir;
  writeRecordings(dir);
  for (const char* name : {"a", "b"})
    expectRun({"--partial", std::string(name) + ".part", std::string(name) + ".wav", "--segment", "256"}, dir);
  // The parts are given as b, a, so the check below that a.wav comes first in the summary shows
  // sorting by path and not the order of the arguments.
  const testsupport::RunResult r = runSpecan({"--merge", "m.csv", "b.part", "a.part", "--json"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // 3000 and 4100 frames at a step of 128: 22 and 31 segments.
  EXPECT_NE(r.out.find("\"segments_averaged\":53"), std::string::npos) << r.out;
  EXPECT_LT(r.out.find("\"path\":\"a.wav\""), r.out.find("\"path\":\"b.wav\"")) << r.out;
  // c.wav is there because writeRecordings makes it; no part uses it. The exact listing also shows
  // that the merge keeps its parts and leaves no temporary file.
  EXPECT_EQ(testsupport::listDir(dir.path()),
            (std::vector<std::string>{"a.part", "a.wav", "b.part", "b.wav", "c.wav", "m.csv"}));
}

TEST(SpecanPartial, PartialsOfOtherSettingsAreRefusedNamingTheFirstDifference) {
  // Each case makes b.part differ from a.part in one setting. The expected text gives the value of
  // b.part first, as "here", then that of a.part, the first part on the command line.
  struct Case {
    std::vector<std::string> second;  ///< the second part's input and settings
    std::string difference;
  };
  const Case cases[] = {
      {{"r.wav"}, "rate_hz: 2000 here, 1000 in a.part"},
      {{"b.wav", "--segment", "128"}, "segment_points: 128 here, 256 in a.part"},
      {{"b.wav", "--window", "flattop"}, "window: flattop here, hann in a.part"},
      {{"b.wav", "--overlap", "75"}, "overlap_percent: 75 here, 50 in a.part"},
      {{"b.wav", "--detrend", "none"}, "detrend: none here, mean in a.part"},
      {{"b.wav", "--filter", "lowpass:100"}, "filter: lowpass:100 here, none in a.part"},
      {{"b.wav", "--type", "amplitude"}, "type: amplitude here, psd in a.part"},
      {{"b.wav", "--channels", "2,1"}, "channels: 2,1 here, all in a.part"},
      {{"b.wav", "--channels", "1"}, "channels: 1 here, all in a.part"},
      {{"b.wav", "--average", "max"}, "average: max here, mean in a.part"},
      {{"b.wav", "--unit", "Pa"}, "unit: Pa here, unit in a.part"},
  };
  TempDir dir;
  writeRecordings(dir);
  // The sampling rate comes from the recording and not from an option, so a difference in rate
  // needs a file of its own.
  writeRecording(dir.file("r.wav"), 3000, 14, 2000);
  expectRun({"--partial", "a.part", "a.wav", "--segment", "256"}, dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.difference);
    std::vector<std::string> args = joined({"--partial", "b.part"}, c.second);
    // Gives b.part the 256 points of a.part unless the case sets its own. Otherwise the segment
    // length could differ as well and be the difference that is reported.
    if (std::find(args.begin(), args.end(), "--segment") == args.end()) args = joined(args, {"--segment", "256"});
    expectRun(args, dir);
    const testsupport::RunResult r = runSpecan({"--merge", "m.csv", "a.part", "b.part"}, dir.path());
    EXPECT_EQ(r.status, 1);
    // The whole of standard error is compared, so a second line or a further difference would fail
    // the test.
    EXPECT_EQ(r.err, "specan: b.part: the parts differ in " + c.difference + "\n");
    EXPECT_FALSE(fileExists(dir.file("m.csv")));
  }
}

TEST(SpecanPartial, OptionsThatDoNotFitArePlainRefusals) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--partial", "p.part", "a.wav", "--average", "median"}, "--partial takes --average mean or max"},
      {{"--partial", "p.part", "a.wav", "--confidence", "0.9"}, "--confidence belongs to --merge"},
      {{"--partial", "p.part", "a.wav", "--plot", "p.svg"}, "--plot draws a table: give it to --merge"},
      {{"--partial", "p.part", "a.wav", "-o", "x.csv"}, "excludes"},
      {{"--partial", "a.wav", "a.wav"}, "a.wav: is an input"},
      {{"--merge", "m.csv", "a.part", "--segment", "128"},
       "--merge takes the settings of its parts: leave out --segment"},
      {{"--merge", "m.csv", "a.part", "--partial", "x.part"}, "excludes"},
      {{"--merge", "a.part", "a.part"}, "a.part: is one of the parts"},
      {{"--merge", "m.csv", "a.wav"}, "a.wav: is no part of specan --partial"},
      {{"--merge", "m.csv", "none.part"}, "none.part: cannot be opened"},
      {{"--merge", "m.csv", "a.part", "--confidence", "0.9"}, "--confidence needs --average mean"},
  };
  TempDir dir;
  writeRecordings(dir);
  // The part is made with max so that the last case can show --merge taking the kind of average
  // from the part: --confidence is refused though no --average is on that command line.
  expectRun({"--partial", "a.part", "a.wav", "--segment", "256", "--average", "max"}, dir);
  const std::vector<std::string> before = testsupport::listDir(dir.path());
  // The listing compares names alone. The part's bytes are kept too, because a run told to write
  // its table to a.part could replace it without changing the listing.
  const std::string part = readFile(dir.file("a.part"));
  for (const auto& [args, text] : cases) {
    SCOPED_TRACE(text);
    const testsupport::RunResult r = runSpecan(args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
    // The first newline has to be the last character, so the message is exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(testsupport::listDir(dir.path()), before);
    EXPECT_EQ(readFile(dir.file("a.part")), part);
  }
}

// Reads four bytes, lowest first, whatever the byte order of the machine: 00 01 00 00 gives 256.
// The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the bits
// above it. The caller must make sure that at + 3 lies within the string.
uint32_t u32At(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(b[at + k]);
  return v;
}

// The inverse of u32At. It overwrites in place, so the string keeps its length and later offsets
// stay valid.
void putU32(std::string& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>((v >> (8 * k)) & 0xffU);
}

/// The offset of the first entry's series count: past the header, the settings, the texts and four counts.
size_t seriesOffset(const std::string& b) {
  // The length of the settings stands at byte 12 and the settings start at 16; four more bytes
  // follow them. Settings of 100 bytes put the first text at 120.
  size_t at = 16 + u32At(b, 12) + 4;
  // Each text is a four-byte length and then its characters, so a step is 4 plus the length read
  // at the current place. The channel texts below are passed in the same way.
  for (int text = 0; text < 2; ++text) at += 4 + u32At(b, at);
  const uint32_t channels = u32At(b, at);
  at += 4;
  for (uint32_t c = 0; c < channels; ++c) at += 4 + u32At(b, at);
  // The four counts take eight bytes each. The last of them, at this offset less 8, is the segment
  // count that one of the damage cases changes.
  return at + 32;
}

TEST(SpecanPartial, ADamagedPartIsRefusedWithOneLine) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    std::string text;
  };
  // The replaced settings keep their length (18 characters for segment_points, 7 for window), so
  // the length fields still hold and the reader gets as far as the setting itself. Most of these
  // changes also spoil the checksum, yet a message about the field is expected: the reader must
  // report such faults ahead of the checksum. The huge lengths must be refused by their value, not
  // by trying to read that much.
  const Case cases[] = {
      {"magic", [](std::string& b) { b[0] = 'X'; }, "is no part of specan --partial (its first bytes differ)"},
      {"version", [](std::string& b) { putU32(b, 8, 2); }, "is a part of version 2; this specan reads version 1"},
      {"settings length", [](std::string& b) { putU32(b, 12, 0xffffffffU); },
       "its settings of 4294967295 bytes is longer than 65536 bytes"},
      {"setting out of range",
       [](std::string& b) { b.replace(b.find("segment_points=256"), 18, "segment_points=255"); },
       "its setting segment_points=255 is no power of two"},
      {"setting missing", [](std::string& b) { b.replace(b.find("window="), 7, "widow=="); },
       "its setting widow stands where window belongs"},
      {"series count", [](std::string& b) { putU32(b, seriesOffset(b), 0xffffffffU); }, "4294967295 series of"},
      {"series count zero", [](std::string& b) { putU32(b, seriesOffset(b), 0); }, "has 0 series of"},
      {"segment count", [](std::string& b) { b[seriesOffset(b) - 8] ^= 1; }, "do not add up"},
      {"cut in the sums", [](std::string& b) { b.resize(b.size() / 2); }, "is cut short"},
      {"cut before the checksum", [](std::string& b) { b.resize(b.size() - 8); }, "is cut short"},
      {"too short", [](std::string& b) { b.resize(10); }, "is no part of specan --partial (too short)"},
      {"a flipped bit", [](std::string& b) { b[b.size() - 9] ^= 1; }, "is damaged: its checksum does not match"},
      {"not a number",
       [](std::string& b) {
         // Writes a quiet NaN, lowest byte first, over the last sum: six zero bytes, then f8 and
         // 7f. The checksum takes up the final eight bytes, so the last sum starts 16 from the
         // end.
         for (size_t k = 0; k < 8; ++k) b[b.size() - 16 + k] = static_cast<char>(k < 6 ? 0 : (k == 6 ? 0xf8 : 0x7f));
       },
       "holds a sum that is not a finite number"},
      {"bytes after the end", [](std::string& b) { b += "x"; }, "has 1 bytes after its end"},
  };
  TempDir dir;
  writeRecordings(dir);
  expectRun({"--partial", "good.part", "a.wav", "--segment", "256"}, dir);
  const std::string good = readFile(dir.file("good.part"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages a fresh copy, so the changes do not add up.
    std::string bytes = good;
    c.damage(bytes);
    writeFile(dir.file("a.part"), bytes);
    // The intact part comes first, so the message has to name the second one, and the table must
    // stay unwritten even though a good part has already been given.
    const testsupport::RunResult r = runSpecan({"--merge", "m.csv", "good.part", "a.part"}, dir.path());
    EXPECT_EQ(r.status, 1);
    // Searching backwards from position 0 can match at the start alone, so this checks that the
    // message begins with the program and the part.
    EXPECT_EQ(r.err.rfind("specan: a.part: ", 0), 0U) << r.err;
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_FALSE(fileExists(dir.file("m.csv")));
  }
}

TEST(SpecanPartial, RestoredSumsGiveTheSameBitsAndMisfitsAreRefused) {
  namespace engine = spectrum::engine;
  engine::WelchSetup setup;
  setup.length = 64;
  setup.step = 32;
  setup.type = engine::SpectralType::cross;
  setup.channels = 2;
  engine::WelchAccumulator written(setup), restored(setup);
  const std::vector<double> u = specantest::lcgStream(5, 64), v = specantest::lcgStream(6, 64);
  std::vector<float> x(64), y(64);
  // Five segments in two series: the series ends after the third, and the last two stay in one
  // that is still open. The expected counts {3, 2} therefore include the open series.
  for (int s = 0; s < 5; ++s) {
    for (size_t k = 0; k < 64; ++k) {
      // The scale and the shift change with s, so no two segments are alike and a sum restored
      // from the wrong place would show.
      x[k] = static_cast<float>(u[k] * (s + 1));
      y[k] = static_cast<float>(v[k] - 0.1 * s);
    }
    const float* segment[2] = {x.data(), y.data()};
    written.write(segment);
    if (s == 2) written.endSeries();
  }
  restored.restore(written.sums(), written.seriesCounts());
  EXPECT_EQ(restored.seriesCounts(), (std::vector<uint64_t>{3, 2}));
  // The results are compared for equality, without a tolerance. The degrees of freedom also depend
  // on how the segments divide into series, so they would show counts that were lost or joined.
  const engine::WelchResult a = written.result(), b = restored.result();
  EXPECT_EQ(a.spectrum[0], b.spectrum[0]);
  EXPECT_EQ(a.magnitude, b.magnitude);
  EXPECT_EQ(a.coherence, b.coherence);
  EXPECT_EQ(a.degreesOfFreedom, b.degreesOfFreedom);

  // The counts {5} agree with the five segments, so the missing bin is the one thing wrong here.
  // In the next two calls the sums are whole and the counts are wrong: {3, 3} adds up to 6, and
  // {5, 0} adds up to 5 but has an empty series.
  engine::WelchSums shortBins = written.sums();
  shortBins.co.pop_back();
  EXPECT_THROW(restored.restore(shortBins, {5}), std::invalid_argument);
  EXPECT_THROW(restored.restore(written.sums(), {3, 3}), std::invalid_argument);
  EXPECT_THROW(restored.restore(written.sums(), {5, 0}), std::invalid_argument);
  EXPECT_EQ(restored.seriesCounts(), (std::vector<uint64_t>{3, 2})) << "a refused restore leaves it unchanged";
}

TEST(SpecanPartial, GnuParallelMapsTheRecordingsAndTheMergeFinishesThem) {
  // Another program named parallel exists with other options, so the test asks for GNU's by its
  // version text and not merely for a command of that name.
  if (std::system("parallel --version 2>/dev/null | grep -q 'GNU parallel'") != 0)
    GTEST_SKIP() << "GNU parallel is not installed (Debian's package parallel)";
  TempDir dir;
  ASSERT_EQ(std::system(("mkdir '" + dir.file("recordings") + "' '" + dir.file("parts") + "'").c_str()), 0);
  writeRecording(dir.file("recordings/north.wav"), 3000, 21);
  writeRecording(dir.file("recordings/east.wav"), 3500, 22);
  writeRecording(dir.file("recordings/south.wav"), 2600, 23);
  writeRecording(dir.file("recordings/west.wav"), 4000, 24);
  const std::string specan = std::string(SUITE_BIN_DIR) + "/specan";
  // In the job, {} is the path of the recording and {/.} its name without directory and extension,
  // so recordings/north.wav becomes parts/north.part. The first job that fails stops the others
  // and gives a nonzero status, and && then skips the merge. The cd matters for the comparison:
  // tables list their input paths, so both runs must see the same relative ones.
  const std::string script = "cd '" + dir.path() + "' && parallel --will-cite --halt now,fail=1 '" + specan +
                             " --partial parts/{/.}.part {} --segment 256 --threads 1' ::: recordings/*.wav "
                             ">/dev/null && '" +
                             specan + "' --merge all_psd.csv parts/*.part > /dev/null";
  ASSERT_EQ(std::system(script.c_str()), 0) << script;
  expectRun({"--average-inputs", "recordings/west.wav", "recordings/north.wav", "recordings/east.wav",
             "recordings/south.wav", "--segment", "256", "-o", "one.csv"},
            dir);
  EXPECT_EQ(testsupport::listDir(dir.file("parts")),
            (std::vector<std::string>{"east.part", "north.part", "south.part", "west.part"}));
  EXPECT_EQ(readFile(dir.file("all_psd.csv")), readFile(dir.file("one.csv")));
}

}  // namespace
