// The options of responses against one reference: --ref, --split-outputs
// and --peaks, added to specan's command line.
#pragma once

#include "options.h"

namespace CLI {
class App;
}  // namespace CLI

namespace specan {

/// Adds --ref, --split-outputs and --peaks to the command line.
void addFrfOptions(CLI::App& app, FrfOptions& options);

}  // namespace specan
