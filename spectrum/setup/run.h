// What the run set-up hands to the per-file sequence: the configuration, the
// file selection, the run options with the coefficient tables, and π.
#pragma once

#include <string>

#include "config.h"
#include "engine/stage_input.h"
#include "options.h"
#include "selection.h"

namespace spectrum {

/// Everything of the run that stays fixed while the data files are processed.
struct Run {
  Config config;
  Selection selection;
  CoefNames coefNames;
  RunOptions options;
  CoefTables tables;
  RunConstants constants;
  int threads = 1;           ///< threads of the record passes (SPECTRUM_THREADS)
  bool scratchFiles = true;  ///< the scratch files are written (SPECTRUM_SCRATCH unset or "files")
};

/// A thread count read from a SPECTRUM_THREADS text.
struct ThreadSetting {
  int threads = 1;
  std::string warning;  ///< the line for standard error when the text was not usable; empty otherwise
};

/// The thread count for a SPECTRUM_THREADS text (null or empty when unset):
/// the text when it is a whole number from 1 to 256, else `processors`, with
/// a warning naming the text and the count used unless the text was unset.
ThreadSetting threadSetting(const char* text, int processors);

/// Threads of a run without SPECTRUM_THREADS, at most: the ordered step of
/// the stream over a data file (console lines, scratch writes, the records of
/// the transforms) keeps more workers waiting, and on a busy machine they only
/// take processors from it.
constexpr int kDefaultThreads = 8;

/// The thread count of the record passes: SPECTRUM_THREADS when it is a
/// whole number from 1 to 256, else the processors this process may use, at
/// most kDefaultThreads; an unusable value is told on standard error.
int threadsFromEnvironment();

/// Whether scratch files are written, read from a SPECTRUM_SCRATCH text.
struct ScratchSetting {
  bool files = true;
  std::string warning;  ///< the line for standard error when the text was not usable; empty otherwise
};

/// The scratch setting for a SPECTRUM_SCRATCH text (null or empty when unset):
/// "none" writes no scratch files, "files" (the default) writes them; any
/// other text is warned of and gives the default.
ScratchSetting scratchSetting(const char* text);

/// The scratch setting of SPECTRUM_SCRATCH; an unusable value is told on standard error.
bool scratchFilesFromEnvironment();

/// The note for standard error of a run whose overlapped segments join records
/// that were each filtered from rest, or freed of their own mean or trend: the
/// segments then carry a start-up transient or a step in their middle. Empty
/// when the run has no overlap, or neither a filter nor a mean or trend removal.
std::string overlapNote(const RunOptions& options);

}  // namespace spectrum
