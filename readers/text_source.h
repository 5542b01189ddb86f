// Delimited text: one column per channel, separated by commas, tabs, blanks
// or a character the user names, with an optional header row of names;
// streamed line by line. A leading UTF-8 byte-order mark is skipped.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "readers/sample_source.h"

namespace readers {

/// The columns a text import reads, as the user names them, and how its cells are written.
struct TextColumns {
  std::vector<std::string> channels;      ///< empty: every column but the time column
  std::optional<std::string> timeColumn;  ///< a number from 1 or a header name
  TimeUnit timeUnit = TimeUnit::seconds;  ///< the unit of the time column
  /// The character between cells; ' ' splits at runs of blanks (spaces and
  /// tabs); 0: guessed from the first row (',', tab, else blanks; with a
  /// decimal comma ';', tab, else blanks).
  char delimiter = 0;
  bool decimalComma = false;  ///< numbers are written with ',' as their decimal point
};

/// The delimiter that --delimiter names: ",", ";", "|", "tab" or "\\t",
/// "space", or any other printable character. Throws Refusal on anything
/// else, and on "," together with a decimal comma.
char delimiterOption(const std::string& given, bool decimalComma);

/// Reads the rows of a delimited text from a stream it does not own.
class TextReader {
 public:
  /// Reads the first row (names or numbers) and resolves the columns.
  /// Throws Refusal on an empty text or a column that does not exist.
  TextReader(std::FILE* file, const TextColumns& columns);

  /// Input channel names (header names, or "column N").
  const std::vector<std::string>& channelNames() const { return names_; }
  bool hasHeader() const { return hasHeader_; }
  char delimiter() const { return delimiter_; }
  /// The 1-based column number of each input channel, and of the time column (0 when none).
  const std::vector<size_t>& channelColumns() const { return channelColumns_; }
  size_t timeColumn() const { return timeColumn_; }
  /// The header name of the time column; empty without a header row or time column.
  const std::string& timeColumnName() const { return timeName_; }

  /// Reads the next data row: the values of the input channels and, when
  /// there is a time column, its value and cell (with a decimal comma, the
  /// cell as read with a point). False at the end. Throws Refusal on a
  /// ragged row or a cell that is not a number.
  bool next(std::vector<double>& values, double& time, std::string& timeCell);
  /// The line number of the row last returned by next().
  long long line() const { return rowLine_; }

 private:
  bool nextContentLine();
  void split(const std::string& line, std::vector<std::string>& cells) const;
  size_t resolve(const std::string& column, const std::vector<std::string>& header) const;
  bool parse(const std::string& cell, double& value) const;
  std::string notANumber(size_t column, const std::string& cell, const char* what) const;

  std::FILE* file_;
  std::unique_ptr<char, void (*)(void*)> lineBuffer_{nullptr, std::free};
  size_t lineCapacity_ = 0;
  std::string text_;
  long long lineNumber_ = 0;
  long long rowLine_ = 0;
  char delimiter_ = ' ';
  bool decimalComma_ = false;
  std::string headerLine_;  ///< the first row as read, for messages
  size_t width_ = 0;
  bool hasHeader_ = false;
  bool pending_ = false;  ///< the first line is a data row not yet returned
  std::vector<std::string> names_;
  std::vector<size_t> channelColumns_;
  size_t timeColumn_ = 0;
  std::string timeName_;
  std::vector<std::string> cells_;
};

/// A number cell: optional blanks, a decimal number as strtod reads it,
/// optional blanks. NaN and infinities parse (they are refused later, by place).
/// With a decimal comma, ',' is the decimal point and '.' is refused.
bool parseNumberCell(const std::string& cell, double& value, bool decimalComma = false);

/// The spacing a time column's last printed digit can hide: 10^(exponent − decimals)
/// (the cell written with a decimal point).
double timeQuantum(const std::string& cell);

/// The rate of a time column read whole: checks that the steps are uniform
/// (each within 0.1% plus the printed resolution of the first step) and
/// increasing, naming the first line where they are not. The times are in
/// columns.timeUnit; the rate is in Hz.
double timeColumnRate(std::FILE* file, const TextColumns& columns);

std::unique_ptr<SampleSource> openTextSource(const ReaderOptions& options);

}  // namespace readers
