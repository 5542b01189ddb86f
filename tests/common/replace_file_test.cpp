// Replacement files put in place together, two or more: every new file, or,
// when any cannot be completed, every previous file and no temporary left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/interrupts.h"
#include "common/replace_file.h"
#include "run_program.h"

namespace {

using testsupport::listDir;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// Two targets with known old contents, each with an opened replacement whose few bytes of new text
// still sit in its stream's buffer, so a write error can surface as late as the commit. The
// directory is declared first and so destroyed last, after both replacements.
struct Pair {
  TempDir dir;
  replacefile::ReplacementFile first, second;
  Pair() {
    writeFile(dir.file("A.PRN"), "old a");
    writeFile(dir.file("B.PRN"), "old b");
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor.
    EXPECT_TRUE(first.open(dir.file("A.PRN")));
    EXPECT_TRUE(second.open(dir.file("B.PRN")));
    std::fputs("new a", first.file());
    std::fputs("new b", second.file());
  }
};

TEST(ReplaceFile, TwoFilesGoInPlaceTogether) {
  Pair p;
  // Each open replacement is tracked, hence 2 here; the commit must bring the count back to 0.
  EXPECT_EQ(interrupts::trackedCount(), 2);
  EXPECT_TRUE(replacefile::commitTogether(p.first, p.second));
  EXPECT_EQ(readFile(p.dir.file("A.PRN")), "new a");
  EXPECT_EQ(readFile(p.dir.file("B.PRN")), "new b");
  // An exact listing: a leftover temporary would appear as a third name.
  EXPECT_EQ(listDir(p.dir.path()), (std::vector<std::string>{"A.PRN", "B.PRN"}));
  EXPECT_EQ(interrupts::trackedCount(), 0);
}

TEST(ReplaceFile, AFailedWriteOfEitherKeepsBothPreviousFiles) {
  for (const bool firstFails : {true, false}) {
    SCOPED_TRACE(firstFails ? "the first fails" : "the second fails");
    // Built anew in each pass, so the second starts again from old contents.
    Pair p;
    // The stream's descriptor closed under it: its buffered bytes cannot be written.
    std::FILE* failing = firstFails ? p.first.file() : p.second.file();
    ::close(::fileno(failing));
    EXPECT_FALSE(replacefile::commitTogether(p.first, p.second));
    // With the second failing, A.PRN could have been written on its own; it must still stay old.
    EXPECT_EQ(readFile(p.dir.file("A.PRN")), "old a");
    EXPECT_EQ(readFile(p.dir.file("B.PRN")), "old b");
    EXPECT_EQ(listDir(p.dir.path()), (std::vector<std::string>{"A.PRN", "B.PRN"}));
    EXPECT_EQ(interrupts::trackedCount(), 0);
  }
}

TEST(ReplaceFile, AnyNumberOfFilesGoInPlaceTogetherOrNoneDoes) {
  // -1: none fails; else the one whose buffered bytes cannot be written.
  for (const int failing : {-1, 0, 1, 2}) {
    SCOPED_TRACE(failing);
    TempDir dir;
    const std::vector<std::string> names{"A.PRN", "B.PRN", "C.PRN"};
    // A fixed array keeps the addresses gathered in `all` valid.
    replacefile::ReplacementFile files[3];
    std::vector<replacefile::ReplacementFile*> all;
    for (size_t k = 0; k < names.size(); ++k) {
      writeFile(dir.file(names[k]), "old " + names[k]);
      ASSERT_TRUE(files[k].open(dir.file(names[k])));
      std::fputs(("new " + names[k]).c_str(), files[k].file());
      all.push_back(&files[k]);
    }
    // For 1, only B.PRN's stream loses its descriptor; -1 closes none.
    if (failing >= 0) ::close(::fileno(files[failing].file()));
    EXPECT_EQ(replacefile::commitTogether(all), failing < 0);
    for (const std::string& name : names) EXPECT_EQ(readFile(dir.file(name)), (failing < 0 ? "new " : "old ") + name);
    // `names` doubles as the expected listing, so it must stay in the order listDir returns.
    EXPECT_EQ(listDir(dir.path()), names);
    EXPECT_EQ(interrupts::trackedCount(), 0);
  }
}

}  // namespace
