// dataimport: converts a recording into a binary data file for spectrum.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "common/interrupts.h"
#include "common/std_descriptors.h"
#include "import.h"
#include "options.h"
#include "summary.h"

namespace {

/// The status of a run that is done: 1 with a line on standard error when its text could not
/// all be written to standard output.
int statusAfterOutput() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "dataimport: write error on standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  stddescriptors::openMissingStandardDescriptors();
  dataimport::ParseResult parsed = dataimport::parseOptions(argc, argv);
  if (parsed.outcome == dataimport::ParseResult::Outcome::exitDone) {
    std::fputs(parsed.text.c_str(), stdout);
    return statusAfterOutput();
  }
  if (parsed.outcome == dataimport::ParseResult::Outcome::exitRefused) {
    std::fputs(parsed.text.c_str(), stderr);
    return 1;
  }
  interrupts::install();
  try {
    dataimport::ImportReport report = dataimport::runImport(parsed.options);
    std::fputs(dataimport::summaryText(parsed.options, report).c_str(), stdout);
  } catch (const dataimport::Refusal& refusal) {
    std::fprintf(stderr, "dataimport: %s\n", refusal.what());
    return 1;
  } catch (const std::bad_alloc&) {
    std::fputs("dataimport: not enough storage\n", stderr);
    return 1;
  } catch (const std::runtime_error& e) {  // a thread or another system resource that cannot be had
    std::fprintf(stderr, "dataimport: %s\n", e.what());
    return 1;
  }
  return statusAfterOutput();
}
