// Scratch files deleted with the close left to a background closer: the name
// is gone when the call returns, and every descriptor is closed once the
// closer is gone.
#include "scratch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "run_program.h"

namespace {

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
