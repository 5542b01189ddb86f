// Two replacement files put in place together: both new files, or, when
// either cannot be completed, both previous files and no temporary left.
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

struct Pair {
  TempDir dir;
  replacefile::ReplacementFile first, second;
  Pair() {
    writeFile(dir.file("A.PRN"), "old a");
    writeFile(dir.file("B.PRN"), "old b");
    EXPECT_TRUE(first.open(dir.file("A.PRN")));
    EXPECT_TRUE(second.open(dir.file("B.PRN")));
    std::fputs("new a", first.file());
    std::fputs("new b", second.file());
  }
};

TEST(ReplaceFile, TwoFilesGoInPlaceTogether) {
  Pair p;
  EXPECT_EQ(interrupts::trackedCount(), 2);
  EXPECT_TRUE(replacefile::commitTogether(p.first, p.second));
  EXPECT_EQ(readFile(p.dir.file("A.PRN")), "new a");
  EXPECT_EQ(readFile(p.dir.file("B.PRN")), "new b");
  EXPECT_EQ(listDir(p.dir.path()), (std::vector<std::string>{"A.PRN", "B.PRN"}));
  EXPECT_EQ(interrupts::trackedCount(), 0);
}

TEST(ReplaceFile, AFailedWriteOfEitherKeepsBothPreviousFiles) {
  for (const bool firstFails : {true, false}) {
    SCOPED_TRACE(firstFails ? "the first fails" : "the second fails");
    Pair p;
    // The stream's descriptor closed under it: its buffered bytes cannot be written.
    std::FILE* failing = firstFails ? p.first.file() : p.second.file();
    ::close(::fileno(failing));
    EXPECT_FALSE(replacefile::commitTogether(p.first, p.second));
    EXPECT_EQ(readFile(p.dir.file("A.PRN")), "old a");
    EXPECT_EQ(readFile(p.dir.file("B.PRN")), "old b");
    EXPECT_EQ(listDir(p.dir.path()), (std::vector<std::string>{"A.PRN", "B.PRN"}));
    EXPECT_EQ(interrupts::trackedCount(), 0);
  }
}

}  // namespace
