// The options of partial results: --partial OUT.part writes what an average
// is made of, --merge OUT.csv PART... finishes the parts as one analysis.
#pragma once

#include "options.h"

namespace CLI {
class App;
}

namespace specan {

/// Adds --partial and --merge. --partial makes the run one over every input,
/// as --average-inputs does, written to OUT.part instead of a table.
void addPartOptions(CLI::App& app, SpecanOptions& options);

}  // namespace specan
