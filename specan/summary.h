// The summary of a run on standard output: plain lines, or one JSON object.
#pragma once

#include <string>

#include "run.h"

namespace specan {

std::string summaryText(const SpecanOptions& options, const RunReport& report);
std::string summaryJson(const SpecanOptions& options, const RunReport& report);

}  // namespace specan
