// Built names (upper case, "\" separators, perhaps a drive letter) mapped onto
// a file system that tells upper from lower case, in a temporary directory of
// mixed-case entries; and the name texts of messages and settings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/names.h"
#include "run_program.h"

namespace {

using testsupport::fileExists;
using testsupport::TempDir;
using testsupport::writeFile;

/// The temporary tree:
///   Data/a001.dat            the only entry matching A001.DAT
///   Data/A002.DAT            exact
///   Data/b003.dat, B003.dat  two entries matching B003.DAT, neither exact
///   Data/C004.DAT, c004.dat  the exact one among two
///   Data/MiXeD.Prn
///   Spectrum.Cfg
class NamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path();
    ASSERT_EQ(::mkdir((root_ + "/Data").c_str(), 0755), 0);
    for (const char* f : {"a001.dat", "A002.DAT", "b003.dat", "B003.dat", "C004.DAT", "c004.dat", "MiXeD.Prn"})
      writeFile(root_ + "/Data/" + f, "x");
    writeFile(root_ + "/Spectrum.Cfg", "ROOT\n");
  }

  /// The root as a DOS-style text: "/" turned into "\".
  std::string dosRoot() const {
    std::string r = root_;
    for (char& c : r)
      if (c == '/') c = '\\';
    return r;
  }

  TempDir dir_;
  std::string root_;
};

/// Runs in `dir` while it lives, then returns to the previous directory.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) {
    char buf[4096];
    previous_ = ::getcwd(buf, sizeof buf) ? buf : "/";
    if (::chdir(dir.c_str()) != 0) ADD_FAILURE() << "chdir " << dir;
  }
  ~InDirectory() {
    if (::chdir(previous_.c_str()) != 0) ADD_FAILURE() << "chdir back";
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::string previous_;
};

TEST_F(NamesTest, ResolvesAbsoluteNames) {
  struct Case {
    std::string built;
    std::string host;
  };
  const Case cases[] = {
      {root_ + "/DATA/A001.DAT", root_ + "/Data/a001.dat"},               // only case-insensitive match
      {dosRoot() + "\\DATA\\A001.DAT", root_ + "/Data/a001.dat"},         // "\" separators
      {"C:" + dosRoot() + "\\DATA\\A001.DAT", root_ + "/Data/a001.dat"},  // drive letter dropped
      {"d:" + root_ + "/DATA/A001.DAT", root_ + "/Data/a001.dat"},
      {root_ + "/DATA/A002.DAT", root_ + "/Data/A002.DAT"},  // exact
      {root_ + "/DATA/B003.DAT", root_ + "/Data/B003.DAT"},  // two matches: as built
      {root_ + "/DATA/C004.DAT", root_ + "/Data/C004.DAT"},  // exact wins over another match
      {root_ + "/DATA/c004.dat", root_ + "/Data/c004.dat"},
      {root_ + "/DATA/Z999.DAT", root_ + "/Data/Z999.DAT"},                          // missing: as built
      {root_ + "/NODIR/A001.DAT", root_ + "/NODIR/A001.DAT"},                        // missing directory: as built
      {root_ + "/DATA/MIXED.PRN" + std::string(8, ' '), root_ + "/Data/MiXeD.Prn"},  // padding
  };
  for (const Case& c : cases) EXPECT_EQ(names::hostPath(c.built), c.host) << c.built;
}

TEST_F(NamesTest, ResolvesNamesInTheCurrentDirectory) {
  InDirectory here(root_);
  EXPECT_EQ(names::hostPath("DATA\\A001.DAT"), "Data/a001.dat");
  EXPECT_EQ(names::hostPath("C:DATA\\A001.DAT"), "Data/a001.dat");
  EXPECT_EQ(names::hostPath("DATA/A002.DAT"), "Data/A002.DAT");
  EXPECT_EQ(names::hostPath("DATA\\A001P.PRN"), "Data/A001P.PRN");  // a new file gets the built name
  EXPECT_EQ(names::hostPath("SPECTRUM.CFG"), "Spectrum.Cfg");
  EXPECT_EQ(names::hostPath(names::pad("A005.DAT")), "A005.DAT");

  EXPECT_TRUE(names::exists(names::pad("DATA\\A001.DAT")));
  EXPECT_TRUE(names::exists("SPECTRUM.CFG"));
  EXPECT_FALSE(names::exists("DATA\\Z999.DAT"));
  EXPECT_FALSE(names::exists("DATA"));  // a directory is not a file
  EXPECT_FALSE(names::exists(names::pad("")));

  EXPECT_TRUE(names::remove("DATA\\MIXED.PRN"));
  EXPECT_FALSE(fileExists(root_ + "/Data/MiXeD.Prn"));
  EXPECT_FALSE(names::remove("DATA\\MIXED.PRN"));
}

TEST(NameTextsTest, Shown) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {names::pad("A007.DAT"), "A007.DAT"},
      {names::pad("C:\\DATA\\A007.DAT"), "C:\\DATA\\A007.DAT"},
      {names::pad("A7  .DAT"), "A7  .DAT"},                            // blanks of a short stem kept
      {names::pad("D:\\MY.DIR\\A007P.LST"), "D:\\MY.DIR\\A007P.LST"},  // the last "." counts
      {names::pad("ACON2.PRN"), "ACON2.PRN"},
      {names::pad("A007P.    "), "A007P.   "},  // blank extension: three characters after "."
      {names::pad("AB.D"), "AB.D  "},
      {"A007.DATA", "A007.DAT"},
      {names::pad("NODOT"), "NODOT"},
  };
  for (const Case& c : cases) EXPECT_EQ(names::shown(c.name), c.shown) << c.name;
}

TEST(NameTextsTest, DirectoryPrefix) {
  EXPECT_EQ(names::directoryPrefix("C:\\DATA\\RUN1.TXT"), "C:\\DATA\\");
  EXPECT_EQ(names::directoryPrefix(names::pad("D:\\TESTS\\")), "D:\\TESTS\\");
  EXPECT_EQ(names::directoryPrefix("/data/run1/"), "/data/run1/");
  EXPECT_EQ(names::directoryPrefix("/data/run1"), "/data/");
  EXPECT_EQ(names::directoryPrefix("A\\B/C"), "A\\B/");
  EXPECT_EQ(names::directoryPrefix("DATA"), "");
  EXPECT_EQ(names::directoryPrefix(names::pad("")), "");
}

TEST(NameTextsTest, PadAndUpper) {
  EXPECT_EQ(names::pad("abc", 5), "abc  ");
  EXPECT_EQ(names::pad("abcdef", 4), "abcd");
  EXPECT_EQ(names::pad("x").size(), 72u);
  EXPECT_EQ(names::upper("a0z_A.dat\\d:"), "A0Z_A.DAT\\D:");
}

}  // namespace
