// What every option asks of a run, checked before any input is read: the
// values, their ranges and their combinations, and the filter's design.
#pragma once

#include <optional>
#include <string>

#include "common/filter.h"
#include "options.h"

namespace specan {

/// The --filter option as read: kind, cutoffs and sections.
struct FilterRequest {
  filter::Kind kind = filter::Kind::none;
  double cutoff = 0;  ///< lowpass, highpass
  double low = 0, high = 0;
  int sections = 0;
  std::string text;  ///< as given, for the table and the summary; "none"
};

/// Reads the --filter text; throws Refusal naming the option.
FilterRequest parseFilter(const std::string& text);

/// The request of the --filter option: its text read, or no filter ("none") when not given.
FilterRequest filterRequest(const std::optional<std::string>& option);

/// Every check of the options alone; throws the Refusal of the first problem.
void checkOptions(const SpecanOptions& options);

/// The segment length for a rate: --segment, or the smallest power of two
/// whose bin spacing is at most --resolution; 1024 points when neither is
/// given. Throws Refusal when --resolution asks for more than 2^20 points.
size_t segmentLength(const SpecanOptions& options, double rate);

/// The design of the filter for a rate, checked against half the rate and
/// for stability; throws Refusal.
filter::Design designFilter(const FilterRequest& request, double rate);

/// The unit's name: --unit, "V" for the counts of a data file, else "unit".
std::string unitName(const SpecanOptions& options, bool countsConverted);

}  // namespace specan
