// Scratch files deleted with the close left to a background closer: the name
// is gone when the call returns, and every descriptor is closed once the
// closer is gone. Scratch files tracked for the interrupt clean-up only while
// open: any number of them, one after another, in one process.
#include "stages/scratch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "common/ending.h"
#include "common/interrupts.h"
#include "run_program.h"

namespace {

using testsupport::inChild;

std::string scratchName(int k) {
  char name[32];
  std::snprintf(name, sizeof name, "A%03d.TRF", k);
  return name;
}

// A hundred scratch files made and dropped one after another: each is
// tracked while open (the one open at the interrupt is removed), and each
// dropped one stays, untracked, without keeping a slot from the next ones.
TEST(ScratchFileTest, EveryFileOfAHundredIsTrackedWhileOpenAndReleasedWhenDropped) {
  testsupport::TempDir dir;
  const spectrum::ScratchHeader header{1, 16, 2, 1000};
  const int status = inChild([&] {
    interrupts::install();
    const int before = interrupts::trackedCount();  // what earlier tests of this process left
    for (int k = 1; k < 100; ++k) {
      spectrum::ScratchFile file;
      if (!file.create(dir.file(scratchName(k)), header)) return 2;
      if (interrupts::trackedCount() != before + 1) return 3;
    }
    if (interrupts::trackedCount() != before) return 4;
    spectrum::ScratchFile last;
    if (!last.create(dir.file(scratchName(100)), header)) return 5;
    raise(SIGTERM);
    return 6;  // not reached
  });
  EXPECT_EQ(status, 128 + SIGTERM);
  std::vector<std::string> kept;
  for (int k = 1; k < 100; ++k) kept.push_back(scratchName(k));
  EXPECT_EQ(testsupport::listDir(dir.path()), kept);
}

// A file dropped by an end on its way to main stays tracked: a storage end
// removes it with the run's other files; a deleted one is forgotten.
TEST(ScratchFileTest, AFileDroppedByAnEndInFlightIsLeftToTheEnd) {
  testsupport::TempDir dir;
  const spectrum::ScratchHeader header{1, 16, 2, 1000};
  const int status = inChild([&] {
    interrupts::install();
    const int before = interrupts::trackedCount();
    try {
      spectrum::ScratchFile deleted, dropped;
      if (!deleted.create(dir.file("A001.TAP"), header) || !dropped.create(dir.file("A001.TRF"), header)) return 2;
      if (!deleted.closeAndDelete()) return 3;
      ending::failure(22);
    } catch (const ending::Ended&) {
    }
    if (interrupts::trackedCount() != before + 1) return 4;
    interrupts::removeTracked();
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{});
}

TEST(BackgroundCloserTest, TheNameGoesAtOnceAndEveryCloseIsDoneWhenTheCloserGoes) {
  testsupport::TempDir dir;
  int pipes[3][2];
  for (int(&p)[2] : pipes) ASSERT_EQ(::pipe(p), 0);
  const std::string path = dir.file("A001.TRF");
  {
    spectrum::BackgroundCloser closer;
    spectrum::ScratchFile file;
    ASSERT_TRUE(file.create(path, spectrum::ScratchHeader{1, 16, 2, 1000}));
    const std::vector<float> record = {1.0f, 2.0f, 3.0f, 4.0f};
    ASSERT_TRUE(file.append(record.data(), 4));
    EXPECT_TRUE(file.closeAndDelete(&closer));
    struct stat st;
    EXPECT_NE(::lstat(path.c_str(), &st), 0);  // deleted on return, its close may still run
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(file.isOpen());
    for (int(&p)[2] : pipes) closer.close(p[1]);
  }
  // Each write end was closed by the time the closer went: the read ends see their end.
  for (int(&p)[2] : pipes) {
    char byte = 0;
    EXPECT_EQ(::read(p[0], &byte, 1), 0);
    ::close(p[0]);
  }
}

}  // namespace
