// A run of specan: every input opened and planned before a sample is read,
// then each one streamed through the filter, the segmenter, the detrending
// and the analysis, and the tables written, all or none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis.h"
#include "options.h"
#include "settings.h"

namespace specan {

/// What one input gave: the values of its table's comment lines and of the summary.
struct InputReport {
  std::string path;
  std::string format;
  std::vector<std::string> channelNames;
  double rate = 0;
  uint64_t samples = 0;  ///< per channel
  uint64_t dropped = 0;  ///< samples per channel after the last whole segment
  size_t padding = 0;    ///< zeros of a padded last segment
  uint64_t segments = 0;
};

/// One table: the analysis and where it goes.
struct TableReport {
  std::string output;
  std::vector<InputReport> inputs;  ///< one, or every input with --average-inputs
  AnalysisResult result;
};

struct FrfReport;

struct RunReport {
  std::string unit;
  size_t segment = 0;
  size_t step = 0;
  FilterRequest filter;
  bool filterSettles = true;
  uint64_t settlingSamples = 0;
  int threads = 1;
  std::vector<TableReport> tables;
  SpecanOptions options;  ///< what the analysis was made with: the command line's, or with --merge the parts' settings
  std::shared_ptr<const FrfReport> frf;  ///< a run of several channels in one pass (frf_run.h)
};

/// The run; throws Refusal, having written nothing, for any problem.
RunReport runSpecan(const SpecanOptions& options);

/// The default table name: the input's path without its extension, and _psd.csv, _amplitude.csv or _cross.csv.
std::string defaultOutput(const std::string& input, SpectrumKind type);

/// Every table of the report and the picture (--plot) written, then all put in
/// place together: a failure at any of them leaves every target as it was.
void writeRunOutputs(const SpecanOptions& options, const RunReport& report);

}  // namespace specan
