// The runs of several channels in one pass (engine/frf.h): --type frf, the
// cross spectra of responses against --ref, and the psd of more than two
// channels. Every input is opened and planned before a sample is read, each
// is streamed once with every channel, and the tables (one of column
// groups, or one per response with --split-outputs) and the peak tables of
// --peaks are written all or none.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analysis.h"
#include "engine/frf.h"
#include "options.h"
#include "run.h"

namespace specan {

/// What a run of several channels in one pass computes.
enum class FrfKind {
  frf,    ///< H1, H2 and the rest of each response against the reference
  cross,  ///< the cross spectra of (reference, response), channel 1 minus channel 2
  psd     ///< the autospectrum of each channel
};

/// One table of an input: its path and the responses it holds (0-based).
struct FrfTable {
  std::string output;
  std::vector<size_t> responses;
};

/// One input's estimate: channelNames of its report are the reference first, then the responses.
struct FrfInputReport {
  InputReport input;
  spectrum::engine::FrfResult result;
  WindowFigures window;
  std::vector<FrfTable> tables;
  std::string peaksOutput;  ///< with --peaks
};

struct FrfReport {
  FrfKind kind = FrfKind::frf;
  std::vector<FrfInputReport> inputs;
};

/// Checks --ref, --split-outputs and --peaks against the other options, and
/// tells whether the run is one of several channels in one pass (it opens the
/// first input to count its channels for a psd without --channels). Throws Refusal.
bool frfRun(const SpecanOptions& options);

/// The run of several channels in one pass; throws Refusal, having written nothing.
RunReport runFrfSpecan(const SpecanOptions& options);

/// --peaks of a run of one or two channels (tables written): OUT_peaks.csv beside each table.
void writePeakTables(const SpecanOptions& options, const RunReport& report);

/// The table name of --peaks for a table: its path without .csv, and _peaks.csv.
std::string peaksOutputOf(const std::string& table);

}  // namespace specan
