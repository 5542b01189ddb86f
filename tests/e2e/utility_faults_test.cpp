// The three file-making utilities end to end under faults.
//
// A full
// disk (a small file-size limit), folders that cannot take the output or are
// no input, an interrupt while the output is being made, and a symbolic link
// at the output name. Every case checks the exit status, the closing lines,
// that an existing good file is neither lost nor changed, and that no
// temporary file is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_bytes.h"

namespace {

using namespace testsupport;

const std::string kGood = "previous contents";
const std::string kWriting = "Problem writing output data file.";
const std::string kOpeningOutput = "Problem opening output data file.";
const std::string kOpeningInput = "Problem opening input ASCII file.";

// One utility run: the answers, the input files it reads and the file it writes.
struct UtilityRun {
  std::string program;
  std::string answers;
  std::vector<std::pair<std::string, std::string>> inputs;  // name, contents
  std::string output;
};

// Writes the inputs into the directory.
void writeInputs(const TempDir& dir, const UtilityRun& run) {
  for (const auto& [name, contents] : run.inputs) testsupport::writeFile(dir.file(name), contents);
}

// The names of the inputs and of the output, sorted as listDir gives them.
std::vector<std::string> namesOf(const UtilityRun& run, std::vector<std::string> more = {}) {
  for (const auto& input : run.inputs) more.push_back(input.first);
  more.push_back(run.output);
  std::sort(more.begin(), more.end());
  return more;
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// "1 2 3 ...": count whole numbers, `perLine` to a line.
std::string numbers(int count, int perLine) {
  std::string s;
  for (int k = 0; k < count; ++k) s += std::to_string(k % 1000) + (k % perLine == perLine - 1 ? "\n" : " ");
  return s;
}

// Small well-formed runs and the files they make, built from the layouts.
UtilityRun smallDatagen() {
  return {"datagen", "i\n1\n4\n2\n0.001\n1\ndata\n", {{"DATA.ASC", "1 2 3 4\n-5 -6 -7 -8\n"}}, "DATA.DAT"};
}
std::string smallDatagenFile() {
  std::string s = dataHeader(1, 8, 2, 1000, 1);
  for (int v : {1, 2, 3, 4, -5, -6, -7, -8}) s += le16(v);
  return s;
}
UtilityRun smallNoisegen() { return {"noisegen", "10\n20\n30\n40\n0.001\n1\n4\n1\n-1\nnois\n", {}, "NOIS.DAT"}; }
/// The header of smallNoisegen's file; one record of 16 bytes of noise follows it.
std::string smallNoisegenHeader() { return dataHeader(2, 16, 1, 1000); }
UtilityRun smallCoefgen() { return {"coefgen", "B\n1\n1\n5\ncoef\n", {{"COEF.ASC", "1 2 3 4 5\n"}}, "BCON.DAT"}; }
std::string smallCoefgenFile() {
  std::string s = le16(1) + le16(5);
  for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) s += f32(v);
  return s;
}

TEST(UtilityFaults, FullDiskEndsWithTheWriteErrorAndKeepsTheGoodFile) {
  // Each output is far beyond the 1000-byte limit; the good file lies within it.
  const UtilityRun runs[] = {
      {"datagen", "i\n1\n1024\n4\n0.001\n0\ndata\n", {{"DATA.ASC", numbers(4096, 1024)}}, "DATA.DAT"},
      {"noisegen", "10\n20\n30\n40\n0.001\n1\n64\n100\n-1\nnois\n", {}, "NOIS.DAT"},
      {"coefgen", "B\n1\n100\n1\ncoef\n", {{"COEF.ASC", numbers(500, 5)}}, "BCON.DAT"},
  };
  for (const UtilityRun& run : runs) {
    SCOPED_TRACE(run.program);
    TempDir dir;
    writeInputs(dir, run);
    testsupport::writeFile(dir.file(run.output), kGood);
    testsupport::RunControl control;
    control.fileSizeLimit = 1000;
    auto r = testsupport::runProgramControlled(run.program, {}, run.answers, dir.path(), control);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(endsWith(r.out, fileFailure(kWriting, "File too large"))) << r.out;
    EXPECT_EQ(testsupport::readFile(dir.file(run.output)), kGood);
    EXPECT_EQ(testsupport::listDir(dir.path()), namesOf(run));
  }
}

TEST(UtilityFaults, FoldersThatCannotBeUsedAreNamedWithTheReason) {
  struct Case {
    const char* name;
    UtilityRun run;
    std::function<void(const TempDir&)> arrange;  // after the inputs and the good file
    bool readOnlyFolder;
    std::string message, reason;
    std::vector<std::string> left;  // the directory afterwards
  };
  auto noGood = [](const TempDir&) {};
  UtilityRun missingFolder = smallNoisegen();
  missingFolder.answers = "10\n20\n30\n40\n0.001\n1\n4\n1\n-1\nx/yz\n";
  missingFolder.output = "X/YZ.DAT";
  UtilityRun datagenFolderInput = smallDatagen(), coefgenFolderInput = smallCoefgen();
  datagenFolderInput.inputs.clear();
  coefgenFolderInput.inputs.clear();
  const Case cases[] = {
      {"datagen, read-only output folder",
       smallDatagen(),
       noGood,
       true,
       kOpeningOutput,
       "Permission denied",
       {"DATA.ASC", "DATA.DAT"}},
      {"noisegen, read-only output folder",
       smallNoisegen(),
       noGood,
       true,
       kOpeningOutput,
       "Permission denied",
       {"NOIS.DAT"}},
      {"coefgen, read-only output folder",
       smallCoefgen(),
       noGood,
       true,
       kOpeningOutput,
       "Permission denied",
       {"BCON.DAT", "COEF.ASC"}},
      {"noisegen, missing output folder",
       missingFolder,
       noGood,
       false,
       kOpeningOutput,
       "No such file or directory",
       {}},
      {"datagen, input that is a folder",
       datagenFolderInput,
       [](const TempDir& d) { mkdir(d.file("DATA.ASC").c_str(), 0755); },
       false,
       kOpeningInput,
       "DATA.ASC: Is a directory",
       {"DATA.ASC", "DATA.DAT"}},
      {"coefgen, input that is a folder",
       coefgenFolderInput,
       [](const TempDir& d) { mkdir(d.file("COEF.ASC").c_str(), 0755); },
       false,
       kOpeningInput,
       "COEF.ASC: Is a directory",
       {"BCON.DAT", "COEF.ASC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeInputs(dir, c.run);
    const bool goodFile = c.run.output.find('/') == std::string::npos;
    if (goodFile) {
      testsupport::writeFile(dir.file(c.run.output), kGood);
      chmod(dir.file(c.run.output).c_str(), 0666);  // writable: only the folder refuses
    }
    c.arrange(dir);
    testsupport::RunControl control;
    if (c.readOnlyFolder) {
      ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
      if (geteuid() == 0) control.runAsUid = 65534;  // an unprivileged user feels the mode
    }
    auto r = testsupport::runProgramControlled(c.run.program, {}, c.run.answers, dir.path(), control);
    chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(endsWith(r.out, fileFailure(c.message, c.reason))) << r.out;
    if (goodFile) {
      EXPECT_EQ(testsupport::readFile(dir.file(c.run.output)), kGood);
    }
    EXPECT_EQ(testsupport::listDir(dir.path()), c.left);
  }
}

TEST(UtilityFaults, InterruptWhileTheOutputIsMadeRemovesTheTempFile) {
  // datagen and coefgen read their ASCII input from a pipe that stays open and
  // empty, so they wait inside the conversion with the temporary file made.
  // noisegen writes 32767 progress lines (over a megabyte) to a pipe that is
  // no longer read once the temporary file is seen, so it cannot finish first.
  struct Case {
    UtilityRun run;
    const char* fifo;  // the input made a named pipe; null for none
  };
  const Case cases[] = {
      {{"datagen", "i\n1\n4\n3\n0.001\n0\ndata\n", {}, "DATA.DAT"}, "DATA.ASC"},
      {{"noisegen", "10\n20\n30\n40\n0.001\n1\n4\n32767\n-1\nnois\n", {}, "NOIS.DAT"}, nullptr},
      {{"coefgen", "B\n1\n1\n5\ncoef\n", {}, "BCON.DAT"}, "COEF.ASC"},
  };
  for (const Case& c : cases) {
    for (int sig : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(c.run.program + std::string(sig == SIGINT ? " SIGINT" : " SIGTERM"));
      TempDir dir;
      testsupport::writeFile(dir.file(c.run.output), kGood);
      int holder = -1;
      std::vector<std::string> left = {c.run.output};
      if (c.fifo) {
        ASSERT_EQ(mkfifo(dir.file(c.fifo).c_str(), 0644), 0);
        // Held open for writing, so the program's read waits instead of ending.
        holder = open(dir.file(c.fifo).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        left.push_back(c.fifo);
        std::sort(left.begin(), left.end());
      }
      testsupport::RunControl control;
      control.signal = sig;
      const std::string tempPrefix = c.run.output + ".tmp";
      control.ready = [&](const std::string&) {
        for (const std::string& name : testsupport::listDir(dir.path()))
          if (name.rfind(tempPrefix, 0) == 0) return true;
        return false;
      };
      auto r = testsupport::runProgramControlled(c.run.program, {}, c.run.answers, dir.path(), control);
      if (holder >= 0) close(holder);
      EXPECT_EQ(r.status, 128 + sig);
      EXPECT_EQ(r.out.find("Program terminated"), std::string::npos);
      EXPECT_EQ(testsupport::readFile(dir.file(c.run.output)), kGood);
      EXPECT_EQ(testsupport::listDir(dir.path()), left);
    }
  }
}

TEST(UtilityFaults, SymbolicLinkAtTheOutputIsReplacedAndItsFileKept) {
  const struct {
    UtilityRun run;
    std::string start;  // the file's first bytes
    size_t size;        // and its size
  } cases[] = {
      {smallDatagen(), smallDatagenFile(), smallDatagenFile().size()},
      {smallNoisegen(), smallNoisegenHeader(), smallNoisegenHeader().size() + 16},
      {smallCoefgen(), smallCoefgenFile(), smallCoefgenFile().size()},
  };
  for (const auto& c : cases) {
    for (bool dangling : {false, true}) {
      SCOPED_TRACE(c.run.program + std::string(dangling ? ", dangling link" : ", link to a file"));
      TempDir dir;
      writeInputs(dir, c.run);
      if (!dangling) testsupport::writeFile(dir.file("OTHER"), kGood);
      ASSERT_EQ(symlink("OTHER", dir.file(c.run.output).c_str()), 0);
      auto r = testsupport::runProgramControlled(c.run.program, {}, c.run.answers, dir.path(), {});
      EXPECT_EQ(r.status, 0);
      EXPECT_NE(r.out.find("Program terminated successfully."), std::string::npos);
      struct stat st;
      ASSERT_EQ(lstat(dir.file(c.run.output).c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      const std::string written = testsupport::readFile(dir.file(c.run.output));
      EXPECT_EQ(written.substr(0, c.start.size()), c.start);
      EXPECT_EQ(written.size(), c.size);
      if (dangling) {
        EXPECT_EQ(testsupport::listDir(dir.path()), namesOf(c.run));
      } else {
        EXPECT_EQ(testsupport::readFile(dir.file("OTHER")), kGood);
        EXPECT_EQ(testsupport::listDir(dir.path()), namesOf(c.run, {"OTHER"}));
      }
    }
  }
}

}  // namespace
