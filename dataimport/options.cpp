// The command line of dataimport, parsed with CLI11.
#include "options.h"

#include <CLI/CLI.hpp>

#include <map>

#include "common/program_info.h"
#include "readers/reader_cli.h"

namespace dataimport {
namespace {

// Describes the command line to CLI11 and turns the arguments into ImportOptions. addOptions binds
// the options to fields of the result, so parsing fills them directly, and parseOptions then hands
// on the outcome and text that the shared parser returns. readerOptions later derives what a
// reader needs, and resolveFormat works from that. Rules such as the power of two for --points are
// left to the import plan.
const char* const kDescription =
    "Converts a recording (audio file, delimited text, NumPy .npy or MATLAB .mat)\n"
    "into a binary data file that spectrum reads. OUTPUT is a data file name:\n"
    "a letter, three more characters and .DAT (A001.DAT), optionally in a folder.";

// Has to stay in step with main(), which returns 0 or 1, and with runImport, which adds the names
// of full files to a refusal.
const char* const kFooter =
    "Exit status:\n"
    "  0      done\n"
    "  1      refused (the line on standard error tells why; no file made or changed,\n"
    "         but for the full files of --split before the refusal, which it names)\n"
    "  128+N  ended by signal N\n"
    "\n"
    "Manual: man dataimport";

std::string versionText() { return "dataimport (spectral analysis suite) " + std::string(programinfo::version()); }

// CLI11 keeps references to the fields bound here, so `o` must outlive the parsing of `app`.
void addOptions(CLI::App& app, ImportOptions& o) {
  app.add_option("INPUT", o.input, "the recording to read")->required();
  app.add_option("OUTPUT", o.output, "the data file to write, e.g. A001.DAT")->required();
  // The braces match fields to options by position; two of the same type swapped would compile and
  // fill each other's field.
  readers::addReaderOptions(
      app,
      {o.reader.format, o.rate, o.reader.columns, o.reader.timeColumn, o.reader.timeUnit, o.reader.delimiter,
       o.reader.decimalComma, o.channels, o.reader.matVar, o.reader.rateVar, o.reader.transpose},
      "the input channels that become channel 1 (and 2), e.g. 3,1");
  app.add_option("--points", o.points, "points per channel per record, a power of two (default 1024)")
      ->option_text("N");
  app.add_flag("--split", o.split,
               "write consecutive files A001.DAT, A002.DAT ... when one would hold too many records");
  // The field is optional, which lets checkOutputOptions tell a number given without --split from
  // no number at all.
  app.add_option("--records-per-file", o.recordsPerFile,
                 "--split: records per file, at most 32767 (16383 lets spectrum overlap them)")
      ->option_text("N");
  app.add_flag("--accept-truncated", o.reader.acceptTruncated,
               "import what a recording cut short holds, instead of refusing it");
  // The names are matched without regard to case, so INT16 works too, and an unlisted word is
  // refused while parsing.
  std::map<std::string, ValueType> types{{"float32", ValueType::float32}, {"int16", ValueType::int16}};
  app.add_option("--type", o.type, "float32 (default) or int16 (counts of integer sources up to 16 bits)")
      ->transform(CLI::CheckedTransformer(types, CLI::ignore_case))
      ->option_text("TYPE");
  app.add_option("--scale", o.scale, "multiply every value by X first")->option_text("X");
  auto* resample =
      app.add_option("--resample", o.resample, "resample to HZ, whose interval is a whole number of microseconds")
          ->option_text("HZ");
  // Parsing fails when both are given, so the plan need not choose between rounding and
  // resampling.
  app.add_flag("--round-interval", o.roundInterval, "store the nearest whole-microsecond interval as it is")
      ->excludes(resample);
}

}  // namespace

ParseResult parseOptions(int argc, const char* const* argv) {
  ParseResult result;
  CLI::App app{kDescription, "dataimport"};
  app.footer(kFooter);
  app.set_version_flag("--version", versionText());
  addOptions(app, result.options);
  readers::CommandLineEnd end = readers::parseCommandLine(app, argc, argv, versionText());
  result.outcome = end.outcome;
  result.text = std::move(end.text);
  return result;
}

// Works on a copy and adds the path, whether channels were picked, and whether counts are wanted
// for int16. The options passed in stay as they are, so resolveFormat and runImport can each call
// it.
readers::ReaderOptions readerOptions(const ImportOptions& o) {
  readers::ReaderOptions r = o.reader;
  r.path = o.input;
  r.channelsPicked = !o.channels.empty();
  r.counts = o.type == ValueType::int16;
  return r;
}

Format resolveFormat(const ImportOptions& options) { return readers::resolveFormat(readerOptions(options)); }

}  // namespace dataimport
