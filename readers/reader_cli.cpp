// The readers' command-line options.
#include "readers/reader_cli.h"

#include <CLI/CLI.hpp>

#include <map>

namespace readers {

// Turns a command line into reader settings with CLI11, in two steps that must run in this order.
// addReaderOptions ties the options to the references held in the fields struct, then
// parseCommandLine runs the parse, which writes through those references. The variables behind
// them must therefore outlive the parse, and an option that is not given leaves its variable as it
// was.
void addReaderOptions(CLI::App& app, const ReaderOptionFields& f, const std::string& channelsHelp) {
  std::map<std::string, Format> formats{
      {"audio", Format::audio}, {"text", Format::text}, {"npy", Format::npy}, {"mat", Format::mat}};
  // The transformer holds its own copy of the map, so the local may be gone by the time of the
  // parse. Format::automatic has no entry, so it cannot be asked for by name.
  app.add_option("--format", f.format, "audio, text, npy or mat (default: by the extension)")
      ->transform(CLI::CheckedTransformer(formats, CLI::ignore_case))
      ->option_text("FORMAT");
  app.add_option("--rate", f.rate, "sampling rate in Hz (text, .npy, .mat)")->option_text("HZ");
  // The comma splits one argument into entries: 1,3 arrives as "1" and "3".
  app.add_option("--columns", f.columns, "text: the columns that are the input channels, by number or name")
      ->delimiter(',')
      ->option_text("LIST");
  app.add_option("--time-column", f.timeColumn, "text: a column of times that gives the rate")->option_text("NAME|N");
  std::map<std::string, TimeUnit> units{
      {"s", TimeUnit::seconds}, {"ms", TimeUnit::milliseconds}, {"us", TimeUnit::microseconds}};
  app.add_option("--time-unit", f.timeUnit, "text: the unit of the time column, s (default), ms or us")
      ->transform(CLI::CheckedTransformer(units, CLI::ignore_case))
      ->option_text("UNIT");
  app.add_option("--delimiter", f.delimiter,
                 "text: the character between columns: \",\" \";\" \"|\", tab, space (runs of blanks) or any "
                 "other printable character; default: guessed")
      ->option_text("C");
  app.add_flag("--decimal-comma", f.decimalComma, "text: numbers are written with a decimal comma (3,14)");
  app.add_option("--channels", f.channels, channelsHelp)->delimiter(',')->option_text("LIST");
  app.add_option("--var", f.matVar, ".mat: the variable of samples")->option_text("NAME");
  app.add_option("--rate-var", f.rateVar, ".mat: a variable holding the rate in Hz")->option_text("NAME");
  app.add_flag("--transpose", f.transpose, ".npy, .mat: the array holds channels by samples (one row per channel)");
}

CommandLineEnd parseCommandLine(CLI::App& app, int argc, const char* const* argv, const std::string& version) {
  CommandLineEnd end;
  // CLI11 reports help, version and bad input alike by throwing. The two call types derive from
  // ParseError, so they must be caught before it, or --help would end as a refusal.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    end.outcome = CommandLineEnd::Outcome::exitDone;
    end.text = app.help();
  } catch (const CLI::CallForVersion&) {
    end.outcome = CommandLineEnd::Outcome::exitDone;
    end.text = version + "\n";
  } catch (const CLI::ParseError& e) {
    end.outcome = CommandLineEnd::Outcome::exitRefused;
    const std::string& name = app.get_name();
    end.text = name + ": " + std::string(e.what()) + " (" + name + " --help tells the options)\n";
  }
  return end;
}

}  // namespace readers
