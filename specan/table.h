// The comma-separated table of one analysis: comment lines that record every
// setting and derived value, one header line of column names with their
// units, then one row per frequency.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "run.h"

namespace specan {

/// The column names of the table, in order.
std::vector<std::string> columnNames(const SpecanOptions& options, const RunReport& report, const TableReport& table);

/// The comment lines before the header, each without its "# " and line end.
std::vector<std::string> settingLines(const SpecanOptions& options, const RunReport& report, const TableReport& table);

/// Adds the comment lines of the segmenting, from segment_points to tail:
/// the segment and its step, the bin width df, the window and its figures,
/// the detrending, the filter and the tail.
void addSegmentingLines(std::vector<std::string>& lines, const SpecanOptions& options, const RunReport& report,
                        double df, const WindowFigures& window);

/// Writes the first line (the version and the count of comment lines) and
/// the comment lines, each after "# ".
void writeCommentLines(std::FILE* file, const std::vector<std::string>& lines);

/// Writes the whole table to file.
void writeTable(std::FILE* file, const SpecanOptions& options, const RunReport& report, const TableReport& table);

/// Degrees per radian, for the phases of the tables.
constexpr double kDegrees = 57.295779513082320876798154814105;

/// A number as the tables and the summary write it: %.9g.
std::string numberText(double value);

/// numberText's text appended to `out`.
void appendNumber(std::string& out, double value);

/// The text in lower case (a unit in a column name).
std::string lowerCase(std::string text);

/// The parts joined by ", ".
std::string joined(const std::vector<std::string>& parts);

/// The filter's comment line: its text and, for a filter, its sections and settling.
std::string filterLine(const RunReport& report);

/// The filter of the summaries: "none", or its text and its settling.
std::string settlingText(const RunReport& report);

/// Row b's values, appended to `row` (which comes empty); called from several threads at once.
using RowValues = std::function<void(size_t b, std::vector<double>& row)>;

/// Rows 0 … rows-1 of numbers as numberText writes them, comma-separated,
/// a line each: their text made in blocks of rows on `threads` threads,
/// written in order.
void writeNumberRows(std::FILE* file, size_t rows, const RowValues& valuesOf, int threads);

}  // namespace specan
