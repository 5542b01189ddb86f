// Tests that an end found deep inside the analysis of a data file comes back
// to the caller as a value: its message lines, the blanks before the closing
// line and the exit status, with the process still running and the scratch
// lock released by the unwinding (and another run's lock left alone).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <system_error>
#include <string>
#include <vector>

#include "common/ending.h"
#include "common/fields.h"
#include "common/names.h"
#include "scripted_io.h"
#include "sequence/process_file.h"
#include "sequence/scratch_lock.h"
#include "setup/run.h"
#include "test_bytes.h"

namespace {

using testsupport::at;
using testsupport::E;
using testsupport::ScriptedIo;
using testsupport::TempDir;

/// The current directory moved to `dir` while the object lives.
class InFolder {
 public:
  explicit InFolder(const TempDir& dir)
      : previous_(std::filesystem::current_path()), entered_(::chdir(dir.path().c_str()) == 0) {}
  ~InFolder() {
    std::error_code failed;
    std::filesystem::current_path(previous_, failed);
    if (failed) ADD_FAILURE() << "cannot return to " << previous_;
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  bool entered() const { return entered_; }

 private:
  std::filesystem::path previous_;
  bool entered_;
};

/// A run on real samples of `channels` channels: no trend removal, no filter, no tapering.
spectrum::Run realSampleRun(int16_t channels) {
  spectrum::Run run;
  run.constants = spectrum::makeConstants();
  run.options.channels = channels;
  for (spectrum::ChannelOptions& ch : run.options.channel) {
    ch.conversion = spectrum::Conversion::real;
    ch.trend = spectrum::Trend::none;
    ch.filter = filter::Kind::none;
  }
  return run;
}

/// The end `body` throws; a failed expectation and an empty end when it returns.
ending::Ending endOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const ending::Ended& ended) {
    return ended.ending;
  }
  ADD_FAILURE() << "the analysis did not end the run";
  return ending::Ending{};
}

/// The console bytes of an end's message lines.
std::string shownLines(const ending::Ending& end) {
  ScriptedIo io("");
  for (const fields::Line& line : end.lines) console::out().write(line);
  return io.console();
}

const std::vector<float> kRecord = {1.0f, -2.0f, 3.0f, -4.0f, 5.0f, -6.0f, 7.0f, -8.0f};

struct EndCase {
  const char* name;
  int16_t channels;   ///< channels chosen
  std::string data;   ///< the data file's bytes
  std::string lines;  ///< console bytes of the end's message lines
  int blanks;
  bool otherRunHoldsLock = false;  ///< another holder of A001.LCK while the analysis runs
};

// Each failure comes back with its own message and blanks; the closing line
// is the unsuccessful one and the status 1; nothing of the closing line has
// been written, and the lock file beside the scratch files is gone.
TEST(ProcessFileEndingTest, FailuresComeBackAsValues) {
  const std::string whole = testsupport::realFile(1, kRecord, 3, 1000);
  const std::string cutInRecord2 = whole.substr(0, 28 + 32 + 16);
  const EndCase cases[] = {
      {"data ends inside record 2", 1, cutInRecord2, E() + at(13, "Data file ends inside record 0002.") + E(), 22},
      {"no records", 1, testsupport::realFile(1, kRecord, 0, 1000),
       at(15, "This data file contains     0 records.") + at(15, "# records must be at least 1.") + E(), 19},
      {"one channel in the file, two chosen", 2, whole,
       at(13, "The header of this data file indicates only one channel.") +
           at(13, "You have specified two channels.  Please correct problem."),
       23},
      {"the scratch set locked by another run", 1, whole,
       E() + at(13, "Another run is using the scratch files of A001.DAT.") +
           at(13, "Wait until it has finished, or give this run its own scratch directory.") + E(),
       22, true},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    InFolder folder(dir);
    ASSERT_TRUE(folder.entered());
    testsupport::writeFile(dir.file("A001.DAT"), c.data);
    const spectrum::Run run = realSampleRun(c.channels);
    spectrum::ScratchLock otherRun;
    if (c.otherRunHoldsLock) {
      ASSERT_EQ(otherRun.acquire(dir.file("A001.LCK")), spectrum::ScratchLock::Result::acquired);
    }
    ScriptedIo io("");
    const ending::Ending end = endOf([&] { spectrum::processFile(run, names::pad("A001.DAT"), 1, false); });
    EXPECT_EQ(shownLines(end), c.lines);
    EXPECT_EQ(end.blanks, c.blanks);
    EXPECT_EQ(end.closing, "Program terminated unsuccessfully.");
    EXPECT_EQ(end.status, 1);
    EXPECT_FALSE(end.removeFiles);
    EXPECT_EQ(io.console().find("Program terminated"), std::string::npos);
    // The run's own lock is released on the way out; another run's stays.
    EXPECT_EQ(::access(dir.file("A001.LCK").c_str(), F_OK), c.otherRunHoldsLock ? 0 : -1);
  }
}

}  // namespace
