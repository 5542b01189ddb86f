// The options of --type spectrogram.
#include "spectrogram_options.h"

#include <CLI/CLI.hpp>

#include <map>

#include "options.h"

namespace specan {

// Declares the spectrogram's options and, once the command line is parsed, checks them against the
// rest. The parser stores values straight into o, then the final callback records whether one of
// these options was given and turns the text from spectrogramConflict into a validation error.
// Both o and the option pointers are used after this function returns, so o must outlive the
// parsing.
void addSpectrogramOptions(CLI::App& app, SpecanOptions& o) {
  SpectrogramOptions& s = o.spectrogram;
  std::vector<CLI::Option*> given;
  given.push_back(
      app.add_option("--group", s.group, "spectrogram: segments averaged into each row (default 1)")->option_text("K"));
  // The transformer maps the word, in upper or lower case, to its enum value and rejects words
  // outside the map.
  given.push_back(
      app.add_option("--output-format", s.outputFormat,
                     "spectrogram: csv (default: a table) or npy (OUT.npy, OUT_times.npy, "
                     "OUT_frequencies.npy)")
          ->transform(CLI::CheckedTransformer(std::map<std::string, SpectrogramFormat>{{"csv", SpectrogramFormat::csv},
                                                                                       {"npy", SpectrogramFormat::npy}},
                                              CLI::ignore_case))
          ->option_text("csv|npy"));
  given.push_back(app.add_option("--scaling", s.spectrumScaling,
                                 "spectrogram: density (default, unit²/Hz) or spectrum (unit²: a sine of amplitude "
                                 "a on a bin reads a²/2)")
                      ->transform(CLI::CheckedTransformer(
                          std::map<std::string, bool>{{"density", false}, {"spectrum", true}}, CLI::ignore_case))
                      ->option_text("density|spectrum"));
  given.push_back(
      app.add_option("--plot-style", s.waterfall, "spectrogram: the picture of --plot, heatmap (default) or waterfall")
          ->transform(CLI::CheckedTransformer(std::map<std::string, bool>{{"heatmap", false}, {"waterfall", true}},
                                              CLI::ignore_case))
          ->option_text("heatmap|waterfall"));
  // Waits for the end of parsing because the conflicts involve options declared elsewhere, in
  // whatever order they were typed. The list of pointers is captured by copy, since the local one
  // is gone by then.
  app.final_callback([&o, given] {
    // Counts appearances instead of comparing values, so an explicit --group 1 is noticed although
    // it equals the default. This must precede the conflict check, which reads the flag.
    for (const CLI::Option* option : given) o.spectrogram.given = o.spectrogram.given || option->count() > 0;
    const std::string conflict = spectrogramConflict(o);
    if (!conflict.empty()) throw CLI::ValidationError(conflict);
  });
}

// Returns the first conflict as a message, or empty text when there is none. It reads only o, and
// its answer for other spectrum types depends on the given flag having been set.
std::string spectrogramConflict(const SpecanOptions& o) {
  const SpectrogramOptions& s = o.spectrogram;
  if (o.type != SpectrumKind::spectrogram) {
    // Comes before the general test below, which would also catch npy but with a less specific
    // message.
    if (s.outputFormat == SpectrogramFormat::npy)
      return "--output-format npy writes spectrograms only (--type spectrogram); the " + std::string(nameOf(o.type)) +
             " table is CSV";
    if (s.given)
      return "--group, --output-format, --scaling and --plot-style shape a spectrogram: give --type spectrogram";
    return "";
  }
  // Reached only for a spectrogram; with another type, --group 0 is refused above for being given
  // at all.
  if (s.group < 1) return "--group " + std::to_string(s.group) + " must be 1 or more segments per row";
  // Only a value other than mean can be noticed here, so an explicit --average mean passes.
  if (o.average != Averaging::mean)
    return "--type spectrogram averages the segments of a row by their mean (--group K): leave out --average";
  if (o.confidence) return "--confidence gives bounds of an averaged spectrum, not of a spectrogram";
  if (o.averageInputs) return "--average-inputs joins inputs into one spectrum: a spectrogram is made per input";
  if (o.plot && s.outputFormat == SpectrogramFormat::npy)
    return "--plot draws a spectrogram from its CSV table: leave out --output-format npy, or draw without --plot";
  return "";
}

}  // namespace specan
