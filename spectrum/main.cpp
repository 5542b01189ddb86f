// spectrum: the run from start to end: set-up, the dialogues, every data file, the time lines.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/datafile.h"
#include "common/ending.h"
#include "common/fields.h"
#include "common/guarded_main.h"
#include "common/names.h"
#include "common/program_info.h"
#include "sequence/process_file.h"
#include "setup/clock.h"
#include "setup/run.h"
#include "setup/thread_start.h"

namespace {

using fields::Line;
using spectrum::TimeOfDay;

// The elapsed time is derived from the same two values that are printed, so the three lines belong
// to one pair of clock readings.
void printTimes(const TimeOfDay& start, const TimeOfDay& end) {
  TimeOfDay took = spectrum::elapsed(start, end);
  console::out().write(Line()
                           .slash()
                           .x(25)
                           .t("Starting time : ")
                           .t(spectrum::formatTime(start))
                           .slash()
                           .x(25)
                           .t("Ending time   : ")
                           .t(spectrum::formatTime(end))
                           .slash()
                           .x(25)
                           .t("Elapsed time  : ")
                           .t(spectrum::formatTime(took))
                           .slash());
}

/// The data file of loop index k, or an empty text when it is missing (reported and skipped).
std::string dataFileOf(const spectrum::Run& run, int k) {
  const spectrum::Selection& sel = run.selection;
  // In this mode k counts from 1, so k = 1 takes element 0. The name is returned unchecked: one
  // that cannot be opened ends the run in processFile instead of being skipped.
  if (sel.mode == spectrum::SelectionMode::commandLine) return sel.commandNames[static_cast<size_t>(k - 1)];
  std::string name = datafile::dataFileName(run.config.dataPrefix(), sel.LETTER, spectrum::fileNumber(sel, k));
  if (names::exists(name)) return name;
  console::out().write(Line().x(25).t("Cannot find file : ").t(names::shown(name)).t(".").slash());
  return std::string();
}

/// Everything after the set-up: the dialogues, every data file, the time lines; the run's end.
ending::Ending runSpectrum(const std::vector<std::string>& args, const spectrum::StartableThreads& startable) {
  spectrum::Run run;
  run.constants = spectrum::makeConstants();
  if (!startable.warning.empty()) std::fprintf(stderr, "%s\n", startable.warning.c_str());
  run.threads = startable.threads;
  run.scratchFiles = spectrum::scratchFilesFromEnvironment();
  run.config = spectrum::loadConfig();
  run.selection = args.empty() ? spectrum::selectInteractively() : spectrum::selectFromCommandLine(args, run.config);
  run.coefNames = spectrum::coefficientNames(run.selection, run.config);
  run.options = spectrum::askOptions(run.selection, run.coefNames, run.tables);
  const std::string note = spectrum::overlapNote(run.options);
  if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());

  TimeOfDay start = spectrum::now();
  bool skipped = false;  // a missing data file was reported and skipped: exit status 2
  for (int k = run.selection.NFIRST; k <= run.selection.NLAST; ++k) {
    std::string name = dataFileOf(run, k);
    if (name.empty()) {
      skipped = true;
      continue;
    }
    spectrum::processFile(run, name, spectrum::fileNumber(run.selection, k), k == run.selection.NFIRST);
  }
  printTimes(start, spectrum::now());
  return ending::successEnding(ending::kSuccessBlanks, skipped ? ending::kSkippedFilesStatus : 0);
}

}  // namespace

int main(int argc, char** argv) {
  // Held here, so that it is in place until the program exits (guarded_main ends with std::exit).
  std::optional<spectrum::ThreadSetUp> threads;
  const guardedmain::ProgramSetUp setUp{programinfo::Program::spectrum, "spectrum", ending::kSpectrumFailureBlanks};
  return guardedmain::programMain(setUp, argc, argv, [&] {
    threads.emplace(spectrum::threadsFromEnvironment());
    return runSpectrum(std::vector<std::string>(argv + 1, argv + argc), threads->startable());
  });
}
