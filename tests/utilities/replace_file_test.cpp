// The replacement output file: the target changes only at commit, a symbolic
// link at the target is replaced and never written through, the temporary
// file is tracked for interrupts exactly while it exists, and every refusal
// says why.
#include "common/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "common/interrupts.h"
#include "run_program.h"

namespace {

using testsupport::TempDir;

// lstat looks at the link itself; stat would follow it and fail on a dangling one. A missing path
// gives false.
bool isSymlink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Returns void because ASSERT_EQ needs that; a failure leaves only this helper, and the calling
// test goes on. The bytes may still sit in the stream's buffer afterwards.
void put(replacefile::ReplacementFile& f, const std::string& bytes) {
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f.file()), bytes.size());
}

TEST(ReplacementFile, TargetChangesOnlyAtCommitAndTheTempFileIsTrackedMeanwhile) {
  TempDir dir;
  const std::string target = dir.file("OUT.DAT");
  testsupport::writeFile(target, "old");
  replacefile::ReplacementFile f;
  // The count covers the whole process, so the test compares against this starting value and not
  // against zero.
  const int before = interrupts::trackedCount();
  ASSERT_TRUE(f.open(target));
  EXPECT_EQ(interrupts::trackedCount(), before + 1);
  // rfind from position 0 is a prefix test. The temporary file stands beside the target, so the
  // directory listings below would reveal one left behind.
  EXPECT_EQ(f.tempPath().rfind(target + ".tmp", 0), 0u);
  put(f, "new bytes");
  EXPECT_EQ(testsupport::readFile(target), "old");
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(f.error(), 0);
  EXPECT_EQ(interrupts::trackedCount(), before);
  EXPECT_EQ(testsupport::readFile(target), "new bytes");
  EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{"OUT.DAT"});

  // The same object opens again after a commit, and discard() must then leave the committed bytes
  // alone.
  ASSERT_TRUE(f.open(target));
  put(f, "discarded");
  f.discard();
  EXPECT_EQ(interrupts::trackedCount(), before);
  EXPECT_EQ(testsupport::readFile(target), "new bytes");
  EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{"OUT.DAT"});
}

TEST(ReplacementFile, SymbolicLinkAtTheTargetIsReplacedNotWrittenThrough) {
  for (bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
    TempDir dir;
    const std::string target = dir.file("OUT.DAT");
    if (!dangling) testsupport::writeFile(dir.file("other"), "other file");
    // The relative link text resolves against the directory of the link, so it names the file
    // "other" beside the target.
    ASSERT_EQ(symlink("other", target.c_str()), 0);
    replacefile::ReplacementFile f;
    ASSERT_TRUE(f.open(target));
    put(f, "new");
    ASSERT_TRUE(f.commit());
    EXPECT_FALSE(isSymlink(target));
    EXPECT_EQ(testsupport::readFile(target), "new");
    // Writing through a dangling link would have created "other", so its absence is the proof.
    if (dangling)
      EXPECT_FALSE(testsupport::fileExists(dir.file("other")));
    else
      EXPECT_EQ(testsupport::readFile(dir.file("other")), "other file");
  }
}

TEST(ReplacementFile, RefusalsGiveTheirReason) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("FOLDER").c_str(), 0755), 0);
  // Opening a FIFO for writing blocks until a reader appears, so a refusal that opened it that way
  // would hang the test.
  ASSERT_EQ(mkfifo(dir.file("PIPE").c_str(), 0644), 0);
  const struct {
    std::string target;
    int reason;
  } cases[] = {
      {dir.file("FOLDER"), EISDIR},
      {dir.file("PIPE"), EEXIST},
      {dir.file("MISSING/OUT.DAT"), ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    replacefile::ReplacementFile f;
    EXPECT_FALSE(f.open(c.target));
    EXPECT_EQ(f.error(), c.reason);
    EXPECT_EQ(f.file(), nullptr);
  }
  EXPECT_EQ(testsupport::listDir(dir.path()), (std::vector<std::string>{"FOLDER", "PIPE"}));
}

TEST(ReplacementFile, InterruptRemovesTheTempFileAndKeepsTheTarget) {
  TempDir dir;
  const std::string target = dir.file("OUT.DAT");
  testsupport::writeFile(target, "old");
  // The interrupt ends its process, so it runs in a child. The child leaves by _exit, which skips
  // destructors and gtest's own exit work, and the directory remains for the parent to inspect.
  pid_t pid = fork();
  if (pid == 0) {
    interrupts::install();
    replacefile::ReplacementFile f;
    if (!f.open(target)) _exit(2);
    std::fputs("partial", f.file());
    // Pushes the text out of the buffer, so the signal meets a partly written file.
    std::fflush(f.file());
    raise(SIGTERM);
    _exit(3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // The handler exits with 128 + 15 = 143 instead of dying by the signal, and WEXITSTATUS has
  // meaning only after a normal exit.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{"OUT.DAT"});
  EXPECT_EQ(testsupport::readFile(target), "old");
}

}  // namespace
