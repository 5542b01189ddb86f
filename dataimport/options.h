// The command line of dataimport: what to read, how to cut it into records
// and what to store.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "readers/reader_cli.h"
#include "readers/reader_options.h"
#include "readers/refusal.h"

namespace dataimport {

/// Input formats, chosen by extension unless --format names one.
using readers::Format;
/// What dataimport refuses, with the one line that tells why.
using readers::Refusal;

/// How the values are stored in the data file.
enum class ValueType { float32, int16 };

struct ImportOptions {
  std::string input;
  std::string output;
  /// The reader's own options (format, text columns, .mat variables,
  /// --transpose, --accept-truncated); its path, its channelsPicked and its
  /// counts are set by readerOptions.
  readers::ReaderOptions reader;
  std::vector<std::string> channels;  ///< input channels that become channel 1 and 2
  std::optional<double> rate;         ///< --rate HZ
  int points = 1024;                  ///< points per channel per record
  bool split = false;
  std::optional<int> recordsPerFile;  ///< --split: records per file (at most 32767)
  ValueType type = ValueType::float32;
  std::optional<double> scale;
  std::optional<double> resample;  ///< --resample HZ
  bool roundInterval = false;
};

/// What parsing the command line came to.
struct ParseResult {
  using Outcome = readers::CommandLineEnd::Outcome;
  Outcome outcome = Outcome::run;
  ImportOptions options;
  std::string text;  ///< --help / --version text, or the error line
};

/// Parses the arguments with CLI11; never exits.
ParseResult parseOptions(int argc, const char* const* argv);

/// What the reader of the input is told: the input, its format and the
/// options of its kind; counts for --type int16.
readers::ReaderOptions readerOptions(const ImportOptions& options);

/// The format named by --format, or the one the input's extension implies.
Format resolveFormat(const ImportOptions& options);

}  // namespace dataimport
