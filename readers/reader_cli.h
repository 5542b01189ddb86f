// The command-line options of the readers that dataimport and specan both
// take, declared once with CLI11: the same names, help texts and checks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "readers/reader_options.h"

namespace CLI {
class App;
}  // namespace CLI

namespace readers {

/// Where a front end keeps the values of the reader options.
struct ReaderOptionFields {
  Format& format;
  std::optional<double>& rate;
  std::vector<std::string>& columns;
  std::optional<std::string>& timeColumn;
  TimeUnit& timeUnit;
  std::optional<std::string>& delimiter;
  bool& decimalComma;
  std::vector<std::string>& channels;
  std::optional<std::string>& matVar;
  std::optional<std::string>& rateVar;
  bool& transpose;
};

/// Adds, in this order, --format, --rate, --columns, --time-column,
/// --time-unit, --delimiter, --decimal-comma, --channels (with the help text
/// `channelsHelp`), --var, --rate-var and --transpose.
void addReaderOptions(CLI::App& app, const ReaderOptionFields& fields, const std::string& channelsHelp);

/// What a reader is told from a front end's options `o` (which have the
/// fields of ReaderOptionFields and acceptTruncated) for the input `path`.
template <typename Options>
ReaderOptions readerOptionsOf(const Options& o, const std::string& path) {
  ReaderOptions r;
  r.path = path;
  r.format = o.format;
  r.columns = o.columns;
  r.timeColumn = o.timeColumn;
  r.timeUnit = o.timeUnit;
  r.delimiter = o.delimiter;
  r.decimalComma = o.decimalComma;
  r.matVar = o.matVar;
  r.rateVar = o.rateVar;
  r.transpose = o.transpose;
  r.acceptTruncated = o.acceptTruncated;
  r.channelsPicked = !o.channels.empty();
  return r;
}

/// How the parse of a command line ends: with a run, or with a text and an exit.
struct CommandLineEnd {
  enum class Outcome { run, exitDone, exitRefused } outcome = Outcome::run;
  std::string text;  ///< --help / --version text, or the error line
};

/// Parses the arguments with app, whose --version flag tells `version`:
/// --help and --version end done with their text, a parse error refused
/// with "NAME: WHAT (NAME --help tells the options)", NAME the app's. Never exits.
CommandLineEnd parseCommandLine(CLI::App& app, int argc, const char* const* argv, const std::string& version);

}  // namespace readers
