// --plot: the picture of a table, drawn with specplot's code for specan's
// tables and gnuplot. The picture is made from the table as written, so that
// its axes carry the table's own column names and units.
#pragma once

#include <string>
#include <vector>

#include "common/replace_file.h"
#include "options.h"
#include "specplot/specan_table.h"

namespace specan {

/// The tables of one spectrum are read back and drawn by specplot's code.
using specantable::figureOfTable;
using specantable::readTableText;
using specantable::TableText;

/// The checks of --plot before any sample is read: the picture's extension, that it is
/// none of the inputs and tables, one table, gnuplot there. Throws Refusal.
void checkPlot(const SpecanOptions& options, const std::vector<std::string>& tables);

/// Draws the picture of the table at tablePath (written and in place) into --plot.
/// Throws Refusal, the table left as written, when it cannot be drawn.
void drawPlot(const SpecanOptions& options, const std::string& tablePath);

/// Draws the picture of a table, whose text is `tableText` and whose place is
/// tablePath, into `picture`, opened here at --plot and left finished but not in
/// place, for the caller to commit with the table. Throws Refusal, the picture
/// discarded, when it cannot be drawn.
void drawPlotInto(const SpecanOptions& options, const std::string& tablePath, const std::string& tableText,
                  replacefile::ReplacementFile& picture);

}  // namespace specan
