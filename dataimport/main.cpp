// dataimport: converts a recording into a binary data file for spectrum.
#include <cstdio>

#include "import.h"
#include "interrupts.h"
#include "options.h"
#include "summary.h"

int main(int argc, char** argv) {
  dataimport::ParseResult parsed = dataimport::parseOptions(argc, argv);
  if (parsed.outcome == dataimport::ParseResult::Outcome::exitDone) {
    std::fputs(parsed.text.c_str(), stdout);
    return 0;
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
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
