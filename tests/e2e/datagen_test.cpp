// datagen end to end.
//
// The dialogue with its re-asks, the binary data files
// it writes (compared byte for byte with files built from the layout), and
// the failures, which leave an existing output file untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_bytes.h"

namespace {

using namespace testsupport;

// Runs datagen with scripted answers and an ASCII file of numbers, then checks the screen text,
// the exit status and the binary file. Small builders each return one part of the dialogue, and a
// full expected text is these parts in the order the program asks, with the refusals in between.
// Tests without re-asks take their input from answers and compare only the end of the output, made
// from setUp, progress and a closing message. Expected data files are a dataHeader followed by the
// samples as le16 or f32. The failure tests put old contents under the output's name first and
// expect to find them again.
const std::string kTypePrompt = "(I)nteger (2-byte) or (F)loating-point (4-byte) data : ";
const std::string kChannelPrompt = "Enter # of channels (1 or 2) : ";
const std::string kNamePrompt = "Enter ASCII input file name (4 chars) : ";

// Shown once, before the first question about points; a refused answer brings back pointsPrompt
// alone.
std::string pointsInfo() {
  return E() + line("One channel  : Total # points per record <= 16384.") +
         line("Two channels : Total # points per record per channel <=  8192.");
}

// The two-channel question takes two lines and is built with line, not ask, so the two forms are
// framed differently. Any channel count other than 1 gets the two-channel form.
std::string pointsPrompt(int channels) {
  if (channels == 1) return ask("Enter # of points per record (power of two) : ");
  return E() + line("Enter # of points per record for each channel (power of two).") +
         line("Total # of points per record is double this number : ");
}

// Explanation and first question together. After a refused count only the question returns, so a
// test of refusals has to add that ask on its own.
std::string recordsPart() {
  return E() + line("One channel  : May be EVEN or ODD # of records.") +
         line("Two channels : May be EVEN or ODD # of records.") + ask("Enter # of records in the data file : ");
}

// As with the records, a refused interval repeats the last question without this explanation.
std::string intervalPart() {
  return E() + line("One chan  : Delta t is spacing between data points.") +
         line("Two chans : Delta t is spacing between data pts - SAME channel.") +
         line("            Delta t divided by 2 is spacing between data pts") +
         line("            - different channels.") + ask("Enter sampling interval delta t (secs) : ");
}

// Two heading rows and one row for each gain from 0 to 3. The table appears once a run, before the
// gain of the first channel, and is not repeated after a refused gain or for the second channel.
std::string gainTable() {
  const char* rows[6][2] = {{" Voltage Range ", "Gain"}, {" ------------- ", "----"}, {"-10.00 to 10.00", "  0 "},
                            {"- 5.00 to  5.00", "  1 "}, {"- 2.50 to  2.50", "  2 "}, {"- 1.25 to  1.25", "  3 "}};
  std::string s = E();
  for (auto& r : rows) s += at(14, std::string(r[0]) + "     " + r[1]);
  return s + E();
}

// The channels are numbered from 0 here, so a two-channel run asks for channel 0 and channel 1.
std::string gainPrompt(int c) { return line("Enter gain for channel " + std::to_string(c) + " : "); }

// Banner and report lines of a run that opens its files, as far as the record loop.
std::string setUp(const std::string& out, int channels, const std::string& size, const std::string& records,
                  const std::string& micros) {
  // The texts size, records and micros must be padded to five columns by the caller. An interval
  // that needs more than five digits is shown as five asterisks, so 500000 microseconds is passed
  // as "*****".
  return banner(16, "D A T A   F I L E   C R E A T I O N   U T I L I T Y") + E() + at(25, "Creating " + out + " now.") +
         E() + at(25, "# channels = " + std::to_string(channels)) + at(25, "record size = " + size + " bytes") +
         at(25, "# of records = " + records) + at(25, "delta t = " + micros + " microseconds") + E();
}

// The progress lines of n records.
std::string progress(int n) {
  std::string s;
  char buf[16];
  // Records count from 1 with four digits, so progress(2) holds Record 0001 and Record 0002; zero
  // or a negative n gives an empty text.
  for (int r = 1; r <= n; ++r) {
    std::snprintf(buf, sizeof buf, "%04d", r);
    // The first line is placed with at and the later ones with over, so the framing differs after
    // record 1 and the two cannot be swapped.
    s += r == 1 ? at(25, std::string("Record ") + buf) : over(25, std::string("Record ") + buf);
  }
  return s;
}

TEST(Datagen, TwoChannelDialogueWithReasksAndSkippedNinthNumber) {
  TempDir dir;
  // Two channels of 4 points make 8 numbers a record. The first record takes 1 to 8 from two lines
  // and the rest of its last line, 99, is dropped; the second record starts on the next line with
  // -1. If 99 were kept, every later sample would move by one place.
  testsupport::writeFile(dir.file("TEST.ASC"), "1 2 3 4\n5,6 7 8 99\n-1 -2 -3 -4 -5 -6 -7 -8\n");
  // The answers in turn: type x is refused and integer taken; 3 channels refused, 2 taken; 8193
  // and 16384 points exceed 8192, 1000 is no power of two, 4 is taken. Then come 2 records, 0.001
  // s, gain 4 refused, gains 1 and 2, the name 1abc refused and test taken.
  const std::string input = "x\ninteger\n3\n2\n8193\n16384\n1000\n4\n2\n0.001\n4\n1\n2\n1abc\ntest\n";
  auto r = testsupport::runProgram("datagen", {}, input, dir.path());

  // Used twice below, once for 8193 and once for 16384; both are refused for their size before the
  // power of two matters.
  const std::string limit = E() + line("# of points per record per channel <=  8192 dummy!");
  const std::string expected =
      ask(kTypePrompt) + ask(kTypePrompt) + ask(kChannelPrompt) + ask(kChannelPrompt) + pointsInfo() + pointsPrompt(2) +
      limit + pointsPrompt(2) + limit + pointsPrompt(2) + E() + line("You have entered  1000 data points.") +
      line("# data points must be a power of 2.") + pointsPrompt(2) + recordsPart() + intervalPart() + gainTable() +
      gainPrompt(0) + line("The gain must be 0, 1, 2 or 3.") + gainPrompt(0) + gainPrompt(1) + ask(kNamePrompt) +
      badStem("1ABC") + ask(kNamePrompt) + setUp("TEST.DAT", 2, "   16", "    2", " 1000") + progress(2) + success(24);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, 0);

  // The header arguments are the channels, the bytes per record, the records, the interval in
  // microseconds and the gains: 2 channels of 4 two-byte samples are 16 bytes, and 0.001 s is
  // 1000.
  std::string file = dataHeader(2, 16, 2, 1000, 1, 2);
  // The samples are stored in the order they were read, with nothing between the two records.
  for (int v : {1, 2, 3, 4, 5, 6, 7, 8, -1, -2, -3, -4, -5, -6, -7, -8}) file += le16(v);
  EXPECT_EQ(testsupport::readFile(dir.file("TEST.DAT")), file);
  EXPECT_EQ(testsupport::listDir(dir.path()), (std::vector<std::string>{"TEST.ASC", "TEST.DAT"}));
}

/// n samples of value 0, one to a line.
std::string zeros(int n) {
  // With one number to a line, a record of n samples runs over n lines, which also tests that line
  // ends inside a record do not matter.
  std::string s;
  for (int k = 0; k < n; ++k) s += "0\n";
  return s;
}

// Answers of a run without re-asks.
std::string answers(const std::string& type, int channels, int points, int records, const std::string& dt,
                    const std::vector<int>& gains, const std::string& stem) {
  // The order is that of the questions. There must be one gain for each channel: with one too few
  // the file name would be read as a gain, with one too many a gain as the file name.
  std::string s = type + "\n" + std::to_string(channels) + "\n" + std::to_string(points) + "\n" +
                  std::to_string(records) + "\n" + dt + "\n";
  for (int g : gains) s += std::to_string(g) + "\n";
  return s + stem + "\n";
}

// Compares whole files over both sample types and channel counts, and at the limits of the
// dialogue: 16384 points in one channel, 8192 in each of two, and the shortest and longest
// interval. 16384 two-byte samples make a record of 32768 bytes and 16384 floats one of 65536,
// values just past the range of signed and unsigned 16-bit numbers.
TEST(Datagen, FilesOfEachLayout) {
  struct Case {
    const char* name;
    std::string type;
    int channels, points, records;
    std::string dt;
    std::vector<int> gains;
    std::string ascii;
    std::string file;
    std::string report;  // record size, records and interval as shown
  };
  // In the second case each record is 2 floats, 8 bytes. It reads 1.5 and -2.25, then 3e2 and
  // 4.0D-1 (0.4, as D marks an exponent too), then .5 and -7; the 8 is dropped with its line and
  // the last line is not needed. In the third case 0.0000026 s is 2.6 microseconds, stored as 3,
  // and each record takes two numbers: 1 and 2, the 3 being dropped, then 4 and 5.
  const Case cases[] = {
      {"one channel, integer, one record",
       "I",
       1,
       4,
       1,
       "0.0001",
       {3},
       "10 -20 32767 -32768\n",
       dataHeader(1, 8, 1, 100, 3) + le16(10) + le16(-20) + le16(32767) + le16(-32768),
       "    8|    1|  100"},
      {"one channel, real, three records over several lines",
       "f",
       1,
       2,
       3,
       "0.5",
       {0},
       "1.5\n-2.25\n3e2, 4.0D-1\n.5 -7 8\n9 10\n",
       dataHeader(1, 8, 3, 500000) + f32(1.5f) + f32(-2.25f) + f32(300.0f) + f32(0.4f) + f32(0.5f) + f32(-7.0f),
       "    8|    3|*****"},
      {"two channels, real, two records",
       "F",
       2,
       1,
       2,
       "0.0000026",
       {2, 1},
       "1 2 3\n4,5\n",
       dataHeader(2, 8, 2, 3, 2, 1) + f32(1.0f) + f32(2.0f) + f32(4.0f) + f32(5.0f),
       "    8|    2|    3"},
      {"one record of zero counts",
       "i",
       2,
       8,
       1,
       "0.001",
       {0, 3},
       zeros(16),
       dataHeader(2, 32, 1, 1000, 0, 3) + std::string(32, '\0'),
       "   32|    1| 1000"},
      {"one channel, 16384 points",
       "i",
       1,
       16384,
       1,
       "0.001",
       {0},
       zeros(16384),
       dataHeader(1, 32768, 1, 1000) + std::string(32768, '\0'),
       "32768|    1| 1000"},
      {"one channel, real, 16384 points",
       "f",
       1,
       16384,
       1,
       "0.001",
       {0},
       zeros(16384),
       dataHeader(1, 65536, 1, 1000) + std::string(65536, '\0'),
       "65536|    1| 1000"},
      {"two channels, 8192 points",
       "i",
       2,
       8192,
       1,
       "0.001",
       {1, 1},
       zeros(16384),
       dataHeader(2, 32768, 1, 1000, 1, 1) + std::string(32768, '\0'),
       "32768|    1| 1000"},
      // 2147.483 is the float 2147.48291015625; x 1e6 in single precision is 2147482880.
      {"longest interval the header holds",
       "i",
       1,
       1,
       1,
       "2147.483",
       {0},
       zeros(1),
       dataHeader(1, 2, 1, 2147482880L) + std::string(2, '\0'),
       "    2|    1|*****"},
      {"shortest interval the header holds",
       "i",
       1,
       1,
       1,
       "0.000001",
       {0},
       zeros(1),
       dataHeader(1, 2, 1, 1) + std::string(2, '\0'),
       "    2|    1|    1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case keeps one case's DATA.DAT from passing for the next one's.
    TempDir dir;
    testsupport::writeFile(dir.file("DATA.ASC"), c.ascii);
    auto r = testsupport::runProgram(
        "datagen", {}, answers(c.type, c.channels, c.points, c.records, c.dt, c.gains, "data"), dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(testsupport::readFile(dir.file("DATA.DAT")), c.file);
    // The report text has three fields of five characters with a bar between them, so they start
    // at 0, 6 and 12: "    8|    1|  100" gives "    8", "    1" and "  100". A new case must keep
    // these widths.
    std::string size = c.report.substr(0, 5), recs = c.report.substr(6, 5), micros = c.report.substr(12, 5);
    const std::string tail = setUp("DATA.DAT", c.channels, size, recs, micros) + progress(c.records) + success(24);
    // The length is checked with a fatal assertion because the subtraction in the next line would
    // wrap round for a shorter output and substr would throw.
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  }
}

TEST(Datagen, OneChannelDialogueAsksOneGain) {
  TempDir dir;
  testsupport::writeFile(dir.file("A001.ASC"), "7\n");
  // 16385 points exceed the one-channel limit, and 0 is within it but no power of two, so each
  // draws its own message. A single point is accepted, as 1 is two to the power 0. One gain, 2, is
  // asked before the file name.
  auto r = testsupport::runProgram("datagen", {}, "i\n1\n16385\n0\n1\n1\n0.001\n2\na001\n", dir.path());
  const std::string expected = ask(kTypePrompt) + ask(kChannelPrompt) + pointsInfo() + pointsPrompt(1) + E() +
                               line("# of points per record per channel <= 16384 dummy!") + pointsPrompt(1) + E() +
                               line("You have entered     0 data points.") +
                               line("# data points must be a power of 2.") + pointsPrompt(1) + recordsPart() +
                               intervalPart() + gainTable() + gainPrompt(0) + ask(kNamePrompt) +
                               setUp("A001.DAT", 1, "    2", "    1", " 1000") + progress(1) + success(24);
  EXPECT_EQ(r.out, expected);
  // One sample of two bytes gives a record size of 2; the header call names one gain, as there is
  // one channel.
  EXPECT_EQ(testsupport::readFile(dir.file("A001.DAT")), dataHeader(1, 2, 1, 1000, 2) + le16(7));
}

// Each case breaks the run at another point and expects exit status 1, its message at the end and
// the old DATA.DAT unchanged, even when whole records were read before the error.
TEST(Datagen, FailuresLeaveTheExistingFileUntouched) {
  struct Case {
    const char* name;
    std::string type;
    std::string ascii;  // empty: no input file at all
    std::string message;
    int progressLines;        // records announced before the failure
    std::string reason = "";  // the line under the message, when there is one
  };
  // The run asks for 3 records of 2 numbers. A record is announced before it is read, so an error
  // in the second one leaves two progress lines: "1 2" passes, then "3 4.5" fails. -1 marks a run
  // that stops before the report of channels and sizes. 40000 is above 32767, the largest two-byte
  // count, while 1E39 and -3.5E38 lie outside the range of a float, about 3.4E38 either way.
  const Case cases[] = {
      {"missing input", "i", "", "Problem opening input ASCII file.", -1, "DATA.ASC: No such file or directory"},
      {"fraction in integer samples", "i", "1 2\n3 4.5\n", "Problem reading input ASCII file.", 2},
      {"count outside 16 bits", "i", "1 40000\n", "Problem reading input ASCII file.", 1},
      {"letter among reals", "f", "1 2\n3 x\n", "Problem reading input ASCII file.", 2},
      {"file ends inside a record", "i", "1 2\n3\n", "Problem : reached end of file marker reading input ASCII file.",
       2},
      {"file ends before a record", "f", "1 2\n", "Problem : reached end of file marker reading input ASCII file.", 2},
      {"NaN among reals", "f", "1 2\nNaN 4\n", "Problem reading input ASCII file.", 2},
      {"infinity among reals", "f", "1 Inf\n", "Problem reading input ASCII file.", 1},
      {"real beyond single precision", "f", "1 2\n3 1E39\n", "Problem reading input ASCII file.", 2},
      {"negative real beyond single precision", "f", "-3.5E38 0\n", "Problem reading input ASCII file.", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (!c.ascii.empty()) testsupport::writeFile(dir.file("DATA.ASC"), c.ascii);
    testsupport::writeFile(dir.file("DATA.DAT"), "previous contents");
    auto r = testsupport::runProgram("datagen", {}, answers(c.type, 1, 2, 3, "0.001", {0}, "data"), dir.path());
    EXPECT_EQ(r.status, 1);
    // With -1 the tail starts at the banner, which shows that nothing else came between the
    // "Creating" line and the message. Otherwise it starts at the first record line, and the
    // report above that is not compared.
    std::string tail = c.progressLines < 0 ? banner(16, "D A T A   F I L E   C R E A T I O N   U T I L I T Y") + E() +
                                                 at(25, "Creating DATA.DAT now.")
                                           : progress(c.progressLines);
    tail += c.reason.empty() ? fileFailure(c.message) : fileFailure(c.message, c.reason);
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(testsupport::readFile(dir.file("DATA.DAT")), "previous contents");
    std::vector<std::string> left = {"DATA.DAT"};
    // The listing is alphabetical, so the input's name goes in front of DATA.DAT.
    if (!c.ascii.empty()) left.insert(left.begin(), "DATA.ASC");
    EXPECT_EQ(testsupport::listDir(dir.path()), left);
  }
}

TEST(Datagen, OutputThatCannotBeOpened) {
  TempDir dir;
  testsupport::writeFile(dir.file("DATA.ASC"), "1 2\n");
  // Opening a directory for writing fails for every user, root included, so the case does not
  // depend on permissions.
  ASSERT_EQ(mkdir(dir.file("DATA.DAT").c_str(), 0755), 0);
  // A file inside lets the end of the test prove that the directory was neither emptied nor
  // replaced.
  testsupport::writeFile(dir.file("DATA.DAT") + "/keep", "x");
  auto r = testsupport::runProgram("datagen", {}, answers("i", 1, 2, 1, "0.001", {0}, "data"), dir.path());
  EXPECT_EQ(r.status, 1);
  // The message follows the "Creating" line at once: the output is opened before the report of
  // channels and sizes is printed.
  const std::string tail =
      at(25, "Creating DATA.DAT now.") + fileFailure("Problem opening output data file.", "Is a directory");
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_EQ(testsupport::listDir(dir.path()), (std::vector<std::string>{"DATA.ASC", "DATA.DAT"}));
  EXPECT_EQ(testsupport::readFile(dir.file("DATA.DAT") + "/keep"), "x");
}

TEST(Datagen, IntervalsTheHeaderCannotHoldAreAskedAgain) {
  // 2147.5 s would be stored as -2147467264, 1E10 as -2^31, 1E38 as 0, -0.001
  // as -1000, and 0 and 0.0000004 s round to 0 microseconds.
  TempDir dir;
  testsupport::writeFile(dir.file("D001.ASC"), "5\n");
  // Six intervals are refused in turn and the seventh, 0.0001 s, is stored as 100 microseconds.
  // The remaining answers are gain 0 and the file name.
  auto r = testsupport::runProgram(
      "datagen", {}, "i\n1\n1\n1\n2147.5\n1E10\n1E38\n-0.001\n0\n0.0000004\n0.0001\n0\nd001\n", dir.path());
  std::string refusals;
  // The count must equal the number of refused intervals in the input above. Each refusal is the
  // range message and the bare question, without the explanation from intervalPart.
  for (int k = 0; k < 6; ++k)
    refusals += line("The sampling interval must be from 0.000001 to 2147.483 seconds.") +
                ask("Enter sampling interval delta t (secs) : ");
  const std::string expected = ask(kTypePrompt) + ask(kChannelPrompt) + pointsInfo() + pointsPrompt(1) + recordsPart() +
                               intervalPart() + refusals + gainTable() + gainPrompt(0) + ask(kNamePrompt) +
                               setUp("D001.DAT", 1, "    2", "    1", "  100") + progress(1) + success(24);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(testsupport::readFile(dir.file("D001.DAT")), dataHeader(1, 2, 1, 100) + le16(5));
}

// Unlike a finite interval outside the limits, these answers are not asked again but end the run.
// The border is the range of a float: 1E38 still fits and is merely refused, while 1E39 does not
// and counts as no number.
TEST(Datagen, IntervalAnswerThatIsNoFiniteNumberEndsTheRun) {
  for (const char* answer : {"NaN", "Inf", "-Infinity", "1E39"}) {
    SCOPED_TRACE(answer);
    TempDir dir;
    testsupport::writeFile(dir.file("DATA.ASC"), "1 2\n");
    testsupport::writeFile(dir.file("DATA.DAT"), "previous contents");
    // A gain and a file name follow the bad interval, so a program that accepted it would go on
    // and overwrite DATA.DAT, which the checks below would notice.
    auto r = testsupport::runProgram("datagen", {}, std::string("i\n1\n2\n1\n") + answer + "\n0\ndata\n", dir.path());
    EXPECT_EQ(r.status, 1);
    // The message quotes the answer exactly as typed, and the run closes before the gain table
    // appears.
    const std::string tail = ask("Enter sampling interval delta t (secs) : ") + E() +
                             line(std::string("Input error: \"") + answer + "\" is not a number.") +
                             closing(23, "Program terminated unsuccessfully.");
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(testsupport::readFile(dir.file("DATA.DAT")), "previous contents");
    EXPECT_EQ(testsupport::listDir(dir.path()), (std::vector<std::string>{"DATA.ASC", "DATA.DAT"}));
  }
}

}  // namespace

namespace {

TEST(Datagen, RecordCountsBelowOneAreAskedAgain) {
  // A header with no records, or a negative count, would describe no file.
  TempDir dir;
  testsupport::writeFile(dir.file("DATA.ASC"), "7 -7\n");
  // 0 and -3 are refused as record counts and 1 is taken, followed by 0.001 s, gain 0 and the file
  // name.
  auto r = testsupport::runProgram("datagen", {}, "i\n1\n2\n0\n-3\n1\n0.001\n0\ndata\n", dir.path());
  EXPECT_EQ(r.status, 0);
  const std::string refusal = line("The # of records must be at least 1.");
  const std::string records = ask("Enter # of records in the data file : ");
  // Searching for the whole stretch in one piece shows that exactly two refusals stand between the
  // first question and the interval part, so the third answer was accepted.
  EXPECT_TRUE(contains(r.out, recordsPart() + refusal + records + refusal + records + intervalPart()))
      << testsupport::crlfToLf(r.out);
  // Two points of two bytes make a 4-byte record, and -7 is stored in two's complement as F9 FF.
  EXPECT_EQ(testsupport::readFile(dir.file("DATA.DAT")), dataHeader(1, 4, 1, 1000) + le16(7) + le16(-7));
}

}  // namespace
