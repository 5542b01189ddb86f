// specan: the spectra of recordings, by Welch's method over the whole series.
#include <malloc.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "common/interrupts.h"
#include "options.h"
#include "run.h"
#include "common/std_descriptors.h"
#include "summary.h"
#include "worker_signals.h"

namespace {

/// 0, or 1 with a line on standard error when the text could not all be written to standard output.
int statusAfterOutput() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "specan: write error on standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

int runMain(int argc, char** argv) {
  stddescriptors::openMissingStandardDescriptors();
  specan::ParseResult parsed = specan::parseOptions(argc, argv);
  if (parsed.outcome == specan::ParseResult::Outcome::exitDone) {
    std::fputs(parsed.text.c_str(), stdout);
    return statusAfterOutput();
  }
  if (parsed.outcome == specan::ParseResult::Outcome::exitRefused) {
    std::fputs(parsed.text.c_str(), stderr);
    return 1;
  }
  interrupts::install();
  try {
    const specan::RunReport report = specan::runSpecan(parsed.options);
    const std::string text =
        report.options.json ? specan::summaryJson(report.options, report) : specan::summaryText(report.options, report);
    std::fputs(text.c_str(), stdout);
  } catch (const specan::Refusal& refusal) {
    std::fprintf(stderr, "specan: %s\n", refusal.what());
    return 1;
  } catch (const std::bad_alloc&) {
    std::fputs("specan: not enough storage\n", stderr);
    return 1;
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "specan: %s\n", e.what());
    return 1;
  }
  return statusAfterOutput();
}

void keepFreedMemory() {
  // A stream's blocks and chunks (a few MB each, tens of MB in all) are made
  // for each input and freed after it: kept in the heap for the next input
  // rather than mapped and unmapped, since unmapping memory that every
  // worker has touched stops them all to flush their mappings. The process
  // holds no more than at its peak.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 64 << 20);
}

}  // namespace

int main(int argc, char** argv) {
  keepFreedMemory();
  // In place until the program exits, as oneTBB's workers may outlive any one
  // pipeline: std::exit leaves main's objects alone.
  const specan::WorkerSignalMask workerSignals;
  std::exit(runMain(argc, argv));
}
