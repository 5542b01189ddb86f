// The run constants, the thread count of the record passes and the note on overlap.
#include "run.h"

#include "common/float_math.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace spectrum {

// Turns the texts of SPECTRUM_THREADS and SPECTRUM_SCRATCH into run settings and words the note on
// overlapped records. Each setting has a parser, which takes a plain text and returns the value
// with a possible warning, and a wrapper, which reads the environment, prints that warning and
// hands back the value alone. Both parsers start from the fallback, so an unset, empty or unusable
// text still leaves a valid setting.
ThreadSetting threadSetting(const char* text, int processors) {
  ThreadSetting setting;
  setting.threads = std::max(1, processors);
  if (!text || !*text) return setting;
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text, &end, 10);
  // errno, cleared before the call, reveals a number too large for long, and the end check rejects
  // trailing characters: "8x" goes on to the warning, while " 8" passes because strtol skips
  // leading blanks.
  if (errno == 0 && *end == '\0' && n >= 1 && n <= 256) {
    setting.threads = static_cast<int>(n);
    return setting;
  }
  setting.warning = "spectrum: warning: SPECTRUM_THREADS=" + std::string(text) +
                    " is not a whole number from 1 to 256; using " + std::to_string(setting.threads) +
                    (setting.threads == 1 ? " thread" : " threads");
  return setting;
}

int threadsFromEnvironment() {
  cpu_set_t cpus;
  const int processors = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  // The cap applies to the fallback only: with 32 usable processors the default is 8, yet a text
  // of "16" still gives 16.
  const ThreadSetting setting = threadSetting(std::getenv("SPECTRUM_THREADS"), std::min(processors, kDefaultThreads));
  if (!setting.warning.empty()) std::fprintf(stderr, "%s\n", setting.warning.c_str());
  return setting.threads;
}

ScratchSetting scratchSetting(const char* text) {
  ScratchSetting setting;
  if (!text || !*text || std::strcmp(text, "files") == 0) return setting;
  if (std::strcmp(text, "none") == 0) {
    setting.files = false;
    return setting;
  }
  setting.warning =
      "spectrum: warning: SPECTRUM_SCRATCH=" + std::string(text) + " is neither none nor files; using files";
  return setting;
}

bool scratchFilesFromEnvironment() {
  const ScratchSetting setting = scratchSetting(std::getenv("SPECTRUM_SCRATCH"));
  if (!setting.warning.empty()) std::fprintf(stderr, "%s\n", setting.warning.c_str());
  return setting.files;
}

std::string overlapNote(const RunOptions& options) {
  bool joined = false;
  for (int c = 0; c < options.channels && c < 2; ++c)
    joined = joined || options.channel[c].filter != filter::Kind::none || options.channel[c].trend != Trend::none;
  if (!options.overlap || !joined) return "";
  return "spectrum: note: overlap joins halves of records that were filtered, or freed of their mean or trend, one "
         "by one (see man spectrum); for one continuous recording, specan filters and detrends it as one series";
}

}  // namespace spectrum
