// coefgen end to end.
//
// The dialogue with its re-asks, the binary coefficient
// file (compared byte for byte with one built from the layout), how the ASCII
// numbers may be spread over lines, and the failures, which leave an existing
// coefficient file untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "test_bytes.h"

namespace {

using namespace testsupport;

// Runs coefgen with scripted answers in a fresh directory and checks its screen text, its exit
// status and the coefficient file. The prompt constants are the pieces of the dialogue, joined in
// the order the program asks, and report adds the lines shown once the files are open. One set of
// fifteen numbers is kept twice, as text for the input file and as floats for the expected output,
// so joined and threeSetsFile describe the same coefficients. The failure tests also check which
// files are left in the directory.
const std::string kLetterPrompt =
    E() + line("Enter first letter of data file to") + line("which these coefficients will be associated : ");
const std::string kChannelPrompt = ask("Are these coefficients for channel (1 or 2) : ");
const std::string kSetsPrompt = ask("Enter # of sets of coefficients : ");
const std::string kStartPrompt = ask("Enter starting file number : ");
const std::string kNamePrompt = ask("Enter ASCII input file name (4 chars) : ");
const std::string kBanner = banner(10, "C O E F F I C I E N T   F I L E   C R E A T I O N   U T I L I T Y");

// Three sets of five coefficients in file order. Entry k must be the single-precision value of
// kTexts[k], so a change to one array needs the same change in the other.
const float kValues[15] = {0.0f, 1.0f, 0.0f,  0.0f, 0.0f, 2.5f, -1.0f, 0.5f,
                           0.0f, 0.0f, 1e-3f, 2.0f, 3.0f, 4.0f, -5.25f};
// The spellings differ on purpose of coverage: no decimal point, a trailing point, a leading
// point, an exponent and signs.
const char* const kTexts[15] = {"0", "1", "0.", "0", "0", "2.5", "-1", ".5", "0", "0", "1E-3", "2", "3", "4", "-5.25"};

// The 64-byte file of three sets for data files 5, 6 and 7.
std::string threeSetsFile() {
  // The number of sets and the first data file number come first, two bytes each; with 15 floats
  // of four bytes that makes 4 + 60 = 64 bytes.
  std::string s = le16(3) + le16(5);
  for (float v : kValues) s += f32(v);
  return s;
}

// The separator goes between numbers only and a newline ends the text: joined(", ", 3) is "0, 1,
// 0." and a newline. The count may not exceed the 15 entries of kTexts.
std::string joined(const char* sep, size_t count) {
  std::string s;
  for (size_t k = 0; k < count; ++k) s += std::string(k ? sep : "") + kTexts[k];
  return s + "\n";
}

// The numbers in sets and start must come padded to three columns, as in "  3" or "100", because
// the text is compared exactly.
std::string report(const std::string& out, const std::string& sets, const std::string& start) {
  return kBanner + E() + at(25, "Creating " + out + " now.") + E() + at(25, "# sets of coeffs = " + sets) +
         at(25, "# coeffs in each set = 5") + at(25, "# of starting file = " + start);
}

TEST(Coefgen, DialogueWithReasksWritesThreeSetsFromFileFive) {
  TempDir dir;
  testsupport::writeFile(dir.file("COEF.ASC"), joined(" ", 15));
  // 3 is refused as a letter and again as a channel, and 101 sets exceed the maximum. 100 sets
  // from file 2 would end at 100 + 2 - 1 = 101, so both questions return; 3 sets from file 5 end
  // at 7 and pass. The lower-case b and coef must lead to BCON2.DAT and COEF.ASC.
  auto r = testsupport::runProgram("coefgen", {}, "3\nb\n3\n2\n101\n100\n2\n3\n5\ncoef\n", dir.path());
  const std::string expected = kLetterPrompt + line("Enter an alphabetic character (A-Z).") + E() + kLetterPrompt +
                               kChannelPrompt + kChannelPrompt + kSetsPrompt + E() +
                               line("Current maximum number of sets = 100") + kSetsPrompt + kStartPrompt + E() +
                               line("Your choice of number of sets and") + line("starting file number must satisfy") +
                               line("NUMSETS + NSTART - 1 <= 100") + kSetsPrompt + kStartPrompt + kNamePrompt +
                               report("BCON2.DAT", "  3", "  5") + success(24);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, 0);
  std::string file = testsupport::readFile(dir.file("BCON2.DAT"));
  EXPECT_EQ(file.size(), 64u);
  EXPECT_EQ(file, threeSetsFile());
  // The exact listing also shows that the run leaves no temporary file behind.
  EXPECT_EQ(testsupport::listDir(dir.path()), (std::vector<std::string>{"BCON2.DAT", "COEF.ASC"}));
}

TEST(Coefgen, NumbersMaySpreadOverLinesAndMoreAreNotRead) {
  // Three sets need 15 numbers, and reading must stop there. The third case cuts the final newline
  // off the joined text so that a sixteenth number can follow on the same line; the fourth puts a
  // word on the next line, which would be an error if it were read.
  const struct {
    const char* name;
    std::string ascii;
  } cases[] = {
      {"one line", joined(" ", 15)},
      {"fifteen lines", joined("\n", 15)},
      {"commas and a sixteenth number", joined(", ", 15).substr(0, joined(", ", 15).size() - 1) + ", 99\n"},
      {"a sixteenth line that is no number", joined("\n", 15) + "x\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testsupport::writeFile(dir.file("COEF.ASC"), c.ascii);
    auto r = testsupport::runProgram("coefgen", {}, "B\n1\n3\n5\nCOEF\n", dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(testsupport::readFile(dir.file("BCON.DAT")), threeSetsFile());
    const std::string tail = report("BCON.DAT", "  3", "  5") + success(24);
    // Only the end of the output is compared. The length check must come first and be fatal, since
    // a shorter output would make the start position wrap round and substr throw.
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  }
}

// 100 sets from file 1 end at 100 + 1 - 1 = 100, exactly the limit the dialogue allows.
TEST(Coefgen, HundredSetsFromFileOne) {
  TempDir dir;
  std::string ascii, file = le16(100) + le16(1);
  for (int k = 0; k < 500; ++k) {
    // Five numbers go on a line, the newline following k = 4, 9, 14 and so on. The expected file
    // grows in the same loop: 4 bytes of header and 500 floats make 2004 bytes.
    ascii += std::to_string(k) + (k % 5 == 4 ? "\n" : " ");
    file += f32(static_cast<float>(k));
  }
  testsupport::writeFile(dir.file("ZZ01.ASC"), ascii);
  auto r = testsupport::runProgram("coefgen", {}, "z\n1\n100\n1\nzz01\n", dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(testsupport::readFile(dir.file("ZCON.DAT")), file);
  EXPECT_NE(r.out.find(report("ZCON.DAT", "100", "  1")), std::string::npos);
}

TEST(Coefgen, FailuresLeaveTheExistingFileUntouched) {
  const std::string reading = "Problem reading input ASCII file.";
  const std::string eof = "Problem : reached end of file marker reading input ASCII file.";
  const std::string aborting = "Problem allocating storage for CONST.  Aborting ...";
  // The tail shows how far each run came. Errors in the numbers appear after the full report, a
  // missing input after the "Creating" line alone. Counts of 0 and -2 pass the dialogue, as 0 + 5
  // - 1 = 4 and -2 + 5 - 1 = 2 are within 100, and stop the run only when storage is requested.
  // 4E38 is a valid number but lies above the largest float, about 3.4E38.
  const struct {
    const char* name;
    std::string sets;
    std::string ascii;  // empty: no input file
    std::string tail;
  } cases[] = {
      {"fourteen numbers", "3", joined(" ", 14), report("BCON.DAT", "  3", "  5") + fileFailure(eof)},
      {"a letter among the numbers", "3", "1 2 3 x 5\n", report("BCON.DAT", "  3", "  5") + fileFailure(reading)},
      {"a coefficient beyond single precision", "3", "1 2 3 4E38 5\n",
       report("BCON.DAT", "  3", "  5") + fileFailure(reading)},
      {"a NaN coefficient", "3", "1 2 NaN\n", report("BCON.DAT", "  3", "  5") + fileFailure(reading)},
      {"an infinite coefficient", "3", "-Infinity 1\n", report("BCON.DAT", "  3", "  5") + fileFailure(reading)},
      {"missing input", "3", "",
       kBanner + E() + at(25, "Creating BCON.DAT now.") +
           fileFailure("Problem opening input ASCII file.", "COEF.ASC: No such file or directory")},
      {"no sets", "0", joined(" ", 15), kBanner + E() + at(25, "Creating BCON.DAT now.") + closing(0, aborting)},
      {"negative sets", "-2", joined(" ", 15), kBanner + E() + at(25, "Creating BCON.DAT now.") + closing(0, aborting)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (!c.ascii.empty()) testsupport::writeFile(dir.file("COEF.ASC"), c.ascii);
    // Known old contents make any early truncation or partial write visible.
    testsupport::writeFile(dir.file("BCON.DAT"), "previous contents");
    auto r = testsupport::runProgram("coefgen", {}, "B\n1\n" + c.sets + "\n5\ncoef\n", dir.path());
    EXPECT_EQ(r.status, 1);
    ASSERT_GE(r.out.size(), c.tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - c.tail.size()), c.tail);
    EXPECT_EQ(testsupport::readFile(dir.file("BCON.DAT")), "previous contents");
    // The expected names stand in alphabetical order, so the input file goes last here.
    std::vector<std::string> left = {"BCON.DAT"};
    if (!c.ascii.empty()) left.push_back("COEF.ASC");
    EXPECT_EQ(testsupport::listDir(dir.path()), left);
  }
}

TEST(Coefgen, OutputThatCannotBeOpened) {
  TempDir dir;
  testsupport::writeFile(dir.file("COEF.ASC"), joined(" ", 15));
  // A directory of the output's name makes opening it for writing fail whatever rights the test
  // runs with, which permission bits would not do for root.
  ASSERT_EQ(mkdir(dir.file("BCON2.DAT").c_str(), 0755), 0);
  auto r = testsupport::runProgram("coefgen", {}, "b\n2\n3\n5\ncoef\n", dir.path());
  EXPECT_EQ(r.status, 1);
  // The message follows the "Creating" line directly: the lines with the numbers of sets and
  // coefficients are not shown when the output cannot be opened.
  const std::string tail = kBanner + E() + at(25, "Creating BCON2.DAT now.") +
                           fileFailure("Problem opening output data file.", "Is a directory");
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_EQ(testsupport::listDir(dir.path()), (std::vector<std::string>{"BCON2.DAT", "COEF.ASC"}));
}

}  // namespace
