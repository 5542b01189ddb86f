// --plot: the picture of a table, drawn with specplot's figures and gnuplot.
// The picture is made from the table as written, so that its axes carry the
// table's own column names and units.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/replace_file.h"
#include "options.h"
#include "specplot/figure.h"

namespace specan {

/// A table as written: "key: value" of its comment lines, its column names, its rows.
struct TableText {
  std::vector<std::pair<std::string, std::string>> settings;
  std::vector<std::string> names;
  std::vector<std::vector<double>> rows;

  /// The value of a comment line's key, or empty.
  std::string setting(const std::string& key) const;
  /// The 0-based column of that name, or -1.
  int column(const std::string& name) const;
};

/// Reads the text of a table (comment lines, the header line, the rows).
TableText readTableText(const std::string& text);

/// The picture of a table: an autospectrum with its bands of random error (or of
/// confidence, when the table has bounds), or a cross spectrum in panels of
/// magnitude, phase and coherence with theirs. `name` titles it.
figure::Figure figureOfTable(const TableText& table, const std::string& name, bool linearFrequency);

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
