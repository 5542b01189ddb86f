// Partial results and their merge. --partial OUT.part streams its inputs as
// --average-inputs does and writes what the average is made of (part_file.h);
// --merge OUT.csv PART... adds the parts' inputs and finishes them into the
// table one --average-inputs run over every recording would write.
//
// Exactness. Each input is streamed into an accumulator of its own (in the
// stream's fixed chunks) and its sums are kept apart, in the part as they
// are. The inputs' sums are then added one input after the other in a
// canonical order: by the input's path as given, byte by byte, and for equal
// paths by the FNV-1a of the entry's bytes. --average-inputs adds its inputs
// in the same order, so both give the same table, byte for byte, whatever
// the order of the parts or of the inputs on the command line; the table
// lists the inputs in that order. (--average max holds the largest values,
// which no order changes.)
#pragma once

#include <cstddef>
#include <vector>

#include "engine/welch.h"
#include "part_file.h"
#include "run.h"

namespace specan {

/// The order in which the inputs of a run are streamed and added: with
/// --average-inputs (and --partial) by their paths, byte by byte, else as given.
std::vector<size_t> inputOrder(const SpecanOptions& options);

/// The checks of --partial and --merge against the other options, before
/// any input is opened; true for --merge. Throws Refusal.
bool checkPartialRun(const SpecanOptions& options);

/// --merge: the parts given as inputs read, compared and added, the table
/// written and the plot drawn. Throws Refusal, having written nothing.
RunReport mergePartials(const SpecanOptions& options);

/// One input's entry of a part: its report and its accumulator's sums.
PartEntry partEntry(const InputReport& input, spectrum::engine::WelchAccumulator& accumulator);

/// Writes --partial's part of the run's entries (in the run's order),
/// complete or not at all. Throws Refusal.
void writePart(const SpecanOptions& options, const RunReport& report, const std::vector<PartEntry>& entries);

}  // namespace specan
