// Tests of the file selection of spectrum.
//
// The
// loop bounds, IFIL with NLOW and NHIGH, the letter, the coefficient names
// and the data file number of each loop index.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/datafile.h"
#include "run_program.h"
#include "scripted_io.h"
#include "setup/config.h"
#include "setup/selection.h"

namespace {

using spectrum::Selection;
using spectrum::SelectionMode;

/// The selection made by the dialogue from the typed answers; its console output is dropped.
Selection selectFrom(const std::string& typed) {
  // The named object lives until the function returns, so it covers the whole dialogue.
  testsupport::ScriptedIo io(typed);
  return spectrum::selectInteractively();
}

TEST(SelectionTest, ArbitraryBoundsStartFromHundredAndOne) {
  struct Case {
    std::string typed;
    std::vector<int16_t> IFIL;
    int16_t NLOW, NHIGH;
  };
  // Answers run in order: mode letter, file count, one line per file number, data file letter. In
  // the last case the line "5,7" yields only 5, and its 7 is not carried over, so the next line
  // supplies 6.
  const Case cases[] = {
      {"a\n3\n12\n7\n150\nb\n", {12, 7, 150}, 7, 150},
      {"A\n2\n150\n200\nb\n", {150, 200}, 100, 200},  // the smallest starts from 100
      {"a\n1\n0\nb\n", {0}, 0, 1},                    // the largest starts from 1
      {"a\n2\n5,7\n6\nb\n", {5, 6}, 5, 6},            // one number per question
  };
  for (const Case& c : cases) {
    Selection s = selectFrom(c.typed);
    EXPECT_EQ(s.mode, SelectionMode::arbitrary);
    EXPECT_EQ(s.IFIL, c.IFIL) << c.typed;
    EXPECT_EQ(s.NLOW, c.NLOW) << c.typed;
    EXPECT_EQ(s.NHIGH, c.NHIGH) << c.typed;
    EXPECT_EQ(s.NFILES, static_cast<int16_t>(c.IFIL.size()));
    EXPECT_EQ(s.NFIRST, 1);
    EXPECT_EQ(s.NLAST, s.NFILES);
    EXPECT_EQ(s.LETTER, 'B');
    // Loop indices count from 1 but IFIL from 0: in the first case index 2 gives IFIL[1], which is
    // 7.
    for (size_t k = 1; k <= c.IFIL.size(); ++k) EXPECT_EQ(spectrum::fileNumber(s, static_cast<int>(k)), c.IFIL[k - 1]);
  }
}

TEST(SelectionTest, ConsecutiveRange) {
  // The reversed range "5 3" and the letter "?" are not taken, so the answers after them count.
  // The range 5 to 7 holds 7 - 5 + 1 = 3 files.
  Selection s = selectFrom("c\n5 3\n5 7\n?\nq\n");
  EXPECT_EQ(s.mode, SelectionMode::consecutive);
  EXPECT_EQ(s.NFIRST, 5);
  EXPECT_EQ(s.NLAST, 7);
  EXPECT_EQ(s.NFILES, 3);
  EXPECT_EQ(s.LETTER, 'Q');
  // Here the loop index is itself the file number, with no lookup through IFIL.
  EXPECT_EQ(spectrum::fileNumber(s, 6), 6);

  // Equal bounds are a valid range of one file.
  s = selectFrom("C\n3 3\nZ\n");
  EXPECT_EQ(s.NFILES, 1);
  EXPECT_EQ(s.LETTER, 'Z');
}

TEST(SelectionTest, FileNumberSevenWithLetterBNamesB007) {
  Selection s = selectFrom("c\n7 7\nb\n");
  // The number is zero-filled to three digits, and blanks fill the name to 72 characters (8 + 64).
  EXPECT_EQ(datafile::dataFileName("", s.LETTER, spectrum::fileNumber(s, 7)), "B007.DAT" + std::string(64, ' '));
}

TEST(SelectionTest, CoefficientNames) {
  Selection s;
  s.LETTER = 'B';
  spectrum::Config here;
  spectrum::CoefNames n = spectrum::coefficientNames(s, here);
  EXPECT_EQ(n.binary1, "BCON.DAT" + std::string(64, ' '));
  EXPECT_EQ(n.ascii1, "BCON.PRN" + std::string(64, ' '));
  // The extra digit takes one blank, which keeps the width at 72.
  EXPECT_EQ(n.binary2, "BCON2.DAT" + std::string(63, ' '));
  EXPECT_EQ(n.ascii2, "BCON2.PRN" + std::string(63, ' '));

  spectrum::Config elsewhere;
  // Only the directory of this path reaches the names, in upper case; run.txt is dropped.
  spectrum::applyConfigLine(elsewhere, 1, "d:\\tests\\run.txt");
  n = spectrum::coefficientNames(s, elsewhere);
  EXPECT_EQ(n.binary1, "D:\\TESTS\\BCON.DAT" + std::string(55, ' '));
  EXPECT_EQ(n.ascii2, "D:\\TESTS\\BCON2.PRN" + std::string(54, ' '));
}

TEST(SelectionTest, CommandLine) {
  testsupport::TempDir dir;
  for (const char* f : {"A001.DAT", "b002.dat", "C003.DAT"}) testsupport::writeFile(dir.file(f), "x");
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  // The arguments carry no directory, so the test works inside the temporary one. It changes back
  // before the checks, so a failing one cannot leave later tests there.
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  Selection s = spectrum::selectFromCommandLine({"a001", "B002xyz", "C003"}, spectrum::Config{});
  ASSERT_EQ(::chdir(previous), 0);
  EXPECT_EQ(s.mode, SelectionMode::commandLine);
  ASSERT_EQ(s.commandNames.size(), 3u);
  // Names come back in upper case with .DAT added, and "B002xyz" keeps just its first four
  // characters.
  EXPECT_EQ(s.commandNames[0], "A001.DAT" + std::string(64, ' '));
  EXPECT_EQ(s.commandNames[1], "B002.DAT" + std::string(64, ' '));
  EXPECT_EQ(s.commandNames[2], "C003.DAT" + std::string(64, ' '));
  EXPECT_EQ(s.NFILES, 3);
  EXPECT_EQ(s.NFIRST, 1);
  EXPECT_EQ(s.NLAST, 3);
  // The three names differ in letter; the result matches the last one.
  EXPECT_EQ(s.LETTER, 'C');
  EXPECT_EQ(spectrum::fileNumber(s, 2), 2);
}

}  // namespace
