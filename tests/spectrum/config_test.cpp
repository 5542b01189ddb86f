// SPECTRUM.CFG: comment lines, the directory lines (ROOT or a path cut after
// its last separator), the listing extension, and files with fewer lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "setup/config.h"

namespace {

using spectrum::Config;

Config configOf(const std::string& text) {
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  Config c;
  spectrum::readConfig(f, c);
  std::fclose(f);
  return c;
}

struct Expect {
  std::string dataPrefix;  ///< "" for the current directory
  bool dataCurrent;
  std::string scratchPrefix;
  bool scratchCurrent;
  std::string extension;
};

void check(const std::string& text, const Expect& e) {
  Config c = configOf(text);
  EXPECT_EQ(c.dataIsCurrent, e.dataCurrent) << text;
  EXPECT_EQ(c.dataPrefix(), e.dataPrefix) << text;
  EXPECT_EQ(c.scratchIsCurrent, e.scratchCurrent) << text;
  EXPECT_EQ(c.scratchPrefix(), e.scratchPrefix) << text;
  EXPECT_EQ(c.listingExtension(), e.extension) << text;
}

TEST(ConfigTest, Defaults) {
  Config c;
  EXPECT_TRUE(c.dataIsCurrent);
  EXPECT_EQ(c.dataPrefix(), "");
  EXPECT_TRUE(c.scratchIsCurrent);
  EXPECT_EQ(c.scratchPrefix(), "");
  EXPECT_EQ(c.listingExtension(), ".PRN");
}

TEST(ConfigTest, Examples) {
  const Expect defaults{"", true, "", true, ".PRN"};
  check("", defaults);
  check("* only\n* comments\n", defaults);
  // A comment, then d:\tests\, ROOT and .lst.
  check("* where the data are\nd:\\tests\\\nROOT\n.lst\n", {"D:\\TESTS\\", false, "", true, ".LST"});
  check("root\n", defaults);
  check("ROOTDIR\\\nrootdir\\\n", defaults);
  check("C:\\DATA\\RUN1.TXT\n", {"C:\\DATA\\", false, "", true, ".PRN"});
  check("ROOT\nROOT\n.txt\n", {"", true, "", true, ".TXT"});
  check("ROOT\nROOT\n\n", {"", true, "", true, "    "});  // blank third line
  check("ROOT\nROOT\n.ls\n", {"", true, "", true, ".LS "});
  check("ROOT\nROOT\n.lstx\n", {"", true, "", true, ".LST"});
  check("/data/run1/\n", {"/DATA/RUN1/", false, "", true, ".PRN"});
  check("ROOT\nd:\\tmp\\scratch.dir\n", {"", true, "D:\\TMP\\", false, ".PRN"});
  check("DATA\n", {"", false, "", true, ".PRN"});  // no separator: empty prefix
}

TEST(ConfigTest, CommentsAnywhereAndLinesAfterTheThirdIgnored) {
  check("a:\\x\\\n*comment\nb:\\y\\\n  * not a comment\nc:\\z\\\n", {"A:\\X\\", false, "B:\\Y\\", false, "  * "});
  check("ROOT\nROOT\n.dat\nE:\\LATER\\\n.xyz\n", {"", true, "", true, ".DAT"});
}

TEST(ConfigTest, DosLineEndsAndMissingLastLineEnd) {
  check("* comment\r\nd:\\tests\\\r\nROOT\r\n.lst", {"D:\\TESTS\\", false, "", true, ".LST"});
  check("ROOT\r\nROOT\r\n\r\n", {"", true, "", true, "    "});
}

TEST(ConfigTest, LinesAreCutAtSeventyTwoCharacters) {
  // The last "\" within the first 72 characters counts; one beyond is cut off.
  std::string line = "C:\\" + std::string(60, 'A') + "\\BBBBBBBB" + "\\CC";  // "\" at columns 3, 64, 73
  ASSERT_EQ(line.rfind('\\'), 72u);
  check(line + "\n", {"C:\\" + std::string(60, 'A') + "\\", false, "", true, ".PRN"});
}

}  // namespace
