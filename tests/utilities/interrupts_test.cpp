// The interrupt clean-up, each case in a forked child: a signal removes the
// tracked files and nothing else and ends with 128 + the signal; an untracked
// file stays; a signal ignored at start stays ignored; SIGXFSZ makes a write
// beyond the file-size limit fail instead of ending the program; a held
// signal waits for the end of the hold; the table refuses what it cannot hold;
// a TrackedPath holds one slot for as long as it lives.
#include "common/interrupts.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

using testsupport::inChild;
using testsupport::TempDir;

TEST(Interrupts, SignalRemovesTrackedFilesKeepsTheOthersAndExitsWith128PlusSignal) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    testsupport::writeFile(dir.file("good.dat"), "good");
    testsupport::writeFile(dir.file("scratch.tmp"), "s");
    testsupport::writeFile(dir.file("relative.tmp"), "r");
    testsupport::writeFile(dir.file("done.dat"), "d");
    int status = inChild([&] {
      interrupts::install();
      interrupts::track(dir.file("scratch.tmp"));
      if (chdir(dir.path().c_str()) != 0) return 2;
      interrupts::track("relative.tmp");  // made absolute now
      interrupts::untrack(interrupts::track(dir.file("done.dat")));
      if (chdir("/") != 0) return 2;
      raise(sig);
      return 3;  // not reached
    });
    EXPECT_EQ(status, 128 + sig);
    EXPECT_EQ(testsupport::listDir(dir.path()), (std::vector<std::string>{"done.dat", "good.dat"}));
    EXPECT_EQ(testsupport::readFile(dir.file("good.dat")), "good");
  }
}

TEST(Interrupts, SignalIgnoredAtStartStaysIgnored) {
  TempDir dir;
  testsupport::writeFile(dir.file("scratch.tmp"), "s");
  int status = inChild([&] {
    signal(SIGHUP, SIG_IGN);  // as nohup starts a program
    interrupts::install();
    interrupts::track(dir.file("scratch.tmp"));
    raise(SIGHUP);
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(testsupport::fileExists(dir.file("scratch.tmp")));
}

TEST(Interrupts, WriteBeyondTheFileSizeLimitFailsWithEFBIG) {
  TempDir dir;
  const std::string path = dir.file("big.dat");
  int status = inChild([&] {
    interrupts::install();
    rlimit limit{10, 10};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 2;
    std::string bytes(100, 'x');
    size_t n = std::fwrite(bytes.data(), 1, bytes.size(), f);
    int flushed = std::fflush(f);
    return n == bytes.size() && flushed == EOF && errno == EFBIG ? 0 : 4;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(testsupport::readFile(path).size(), 10u);
}

TEST(Interrupts, HeldSignalArrivesWhenTheHoldEnds) {
  TempDir dir;
  testsupport::writeFile(dir.file("scratch.tmp"), "s");
  testsupport::writeFile(dir.file("late.tmp"), "l");
  int status = inChild([&] {
    interrupts::install();
    int slot = interrupts::track(dir.file("scratch.tmp"));
    {
      interrupts::SignalHold hold;
      raise(SIGTERM);  // pending until the hold ends
      interrupts::untrack(slot);
      interrupts::track(dir.file("late.tmp"));
    }
    return 3;  // not reached
  });
  EXPECT_EQ(status, 128 + SIGTERM);
  EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{"scratch.tmp"});
}

TEST(Interrupts, TableRefusesTooManyFilesAndTooLongPaths) {
  int status = inChild([] {
    std::vector<int> slots;
    for (int k = 0; k < interrupts::kSlots; ++k) slots.push_back(interrupts::track("/x" + std::to_string(k)));
    for (int k = 0; k < interrupts::kSlots; ++k)
      if (slots[k] != k) return 2;
    if (interrupts::track("/one-more") != -1) return 3;
    interrupts::untrack(5);
    if (interrupts::track("/again") != 5) return 4;  // a freed slot is reused
    for (int s : slots) interrupts::untrack(s);
    interrupts::untrack(-1);
    if (interrupts::trackedCount() != 0) return 5;
    if (interrupts::track("/" + std::string(interrupts::kPathBytes - 2, 'p')) != 0) return 6;
    if (interrupts::track("/" + std::string(interrupts::kPathBytes - 1, 'p')) != -1) return 7;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(Interrupts, TrackedPathHoldsOneSlotWhileItLivesAndMovesIt) {
  TempDir dir;
  const std::vector<std::string> files = {"held", "dropped", "released", "moved", "replaced", "assigned", "left"};
  for (const std::string& name : files) testsupport::writeFile(dir.file(name), name);
  int status = inChild([&] {
    interrupts::install();
    interrupts::TrackedPath held(dir.file("held"));
    { interrupts::TrackedPath dropped(dir.file("dropped")); }
    interrupts::TrackedPath released(dir.file("released"));
    released.release();
    interrupts::TrackedPath from(dir.file("moved"));
    interrupts::TrackedPath moved(std::move(from));
    // NOLINTNEXTLINE(bugprone-use-after-move): what a move leaves behind is the point
    if (from.held() || !moved.held() || interrupts::trackedCount() != 2) return 2;
    interrupts::TrackedPath assigned(dir.file("replaced"));
    assigned = interrupts::TrackedPath(dir.file("assigned"));  // the slot of "replaced" is released
    if (interrupts::trackedCount() != 3) return 3;
    {
      interrupts::TrackedPath left(dir.file("left"));
      left.leaveToEnd();  // still tracked after the object is gone
    }
    if (interrupts::trackedCount() != 4) return 4;
    raise(SIGTERM);
    return 5;  // not reached
  });
  EXPECT_EQ(status, 128 + SIGTERM);
  EXPECT_EQ(testsupport::listDir(dir.path()), (std::vector<std::string>{"dropped", "released", "replaced"}));
}

TEST(Interrupts, AFullTableRefusesATrackedPathAndReleasingOneFreesItsSlot) {
  int status = inChild([] {
    std::vector<interrupts::TrackedPath> paths;
    for (int k = 0; k < interrupts::kSlots; ++k) paths.emplace_back("/x" + std::to_string(k));
    if (interrupts::TrackedPath("/one-more").held()) return 2;
    paths.pop_back();
    if (!interrupts::TrackedPath("/again").held()) return 3;
    paths.clear();
    return interrupts::trackedCount() == 0 ? 0 : 4;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
