// The command line of specan, parsed with CLI11.
#include "options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <map>

#include "common/program_info.h"
#include "option_names.h"
#include "readers/reader_cli.h"
#include "part_options.h"
#include "frf_options.h"

namespace specan {
namespace {

// Declares the command line to CLI11 and turns the enum choices back into names. parseOptions
// binds each option to a field of one SpecanOptions, lets the readers' parser run over the
// arguments, and hands back the filled options with the outcome and any text to print. The add
// functions only register, so all of them must have run before the parse. The nameOf functions go
// the other way, from value to name, and the part file relies on their spelling too.
const char* const kDescription =
    "Estimates the power spectral density, the amplitude spectrum or the cross\n"
    "spectrum of recordings (audio files, delimited text, NumPy .npy, MATLAB .mat,\n"
    "the suite's .DAT files) by Welch's method over the whole series, and writes\n"
    "them as comma-separated tables.";

const char* const kFooter =
    "Exit status:\n"
    "  0      done\n"
    "  1      refused (the line on standard error tells why; no file made or changed)\n"
    "  128+N  ended by signal N\n"
    "\n"
    "Manual: man specan";

std::string versionText() { return "specan (spectral analysis suite) " + std::string(programinfo::version()); }

// Adds an option whose argument is looked up in `choices` without regard to case and stored as the
// mapped value: "Hann" for --window stores WindowName::hann. A word that is not in the map is an
// error of the parse. `text` replaces the type and list of values that CLI11 would otherwise show
// in the help.
template <typename T>
CLI::Option* addChoice(CLI::App& app, const std::string& name, T& value, const std::map<std::string, T>& choices,
                       const std::string& help, const std::string& text) {
  return app.add_option(name, value, help)
      ->transform(CLI::CheckedTransformer(choices, CLI::ignore_case))
      ->option_text(text);
}

void addReadingOptions(CLI::App& app, SpecanOptions& o) {
  app.add_option("INPUT", o.inputs, "the recordings to analyse")->required();
  // The fields are matched by position, so their order here has to stay that of the type
  // addReaderOptions takes.
  readers::addReaderOptions(app,
                            {o.format, o.rate, o.columns, o.timeColumn, o.timeUnit, o.delimiter, o.decimalComma,
                             o.channels, o.matVar, o.rateVar, o.transpose},
                            "the input channels to analyse, e.g. 3,1 (cross: exactly two)");
  app.add_flag("--accept-truncated", o.acceptTruncated,
               "analyse what a recording cut short holds, instead of refusing it");
  // DatSamples::unknown has no name here, so it remains only when the option is not given, and
  // later code can tell that nothing was chosen.
  addChoice<DatSamples>(app, "--samples", o.samples, {{"counts", DatSamples::counts}, {"values", DatSamples::values}},
                        ".DAT: the records hold counts (converted to volts with the gain codes) or values",
                        "counts|values");
  app.add_option("--scale", o.scale, "multiply every sample by X (into the unit of --unit)")->option_text("X");
  app.add_option("--unit", o.unit, "the physical unit of the samples, e.g. Pa (letters, digits, _)")
      ->option_text("NAME");
}

void addAnalysisOptions(CLI::App& app, SpecanOptions& o) {
  // The pointer is kept because --resolution has to name this option as the one it excludes.
  auto* segment =
      app.add_option("--segment", o.segment, "points per segment, a power of two from 16 to 1048576")->option_text("N");
  // Both options settle the segment length, so CLI11 refuses a command line that gives the two
  // together.
  app.add_option("--resolution", o.resolution, "the smallest segment whose bin spacing is at most HZ")
      ->option_text("HZ")
      ->excludes(segment);
  app.add_option("--overlap", o.overlap, "overlap of the segments in percent, 0 to 95 (default 50)")
      ->option_text("PCT");
  addChoice<WindowName>(app, "--window", o.window, windowNames(),
                        "hann (default), hanning, parzen, tukey, welch, minsidelobe, maxdecay, flattop or rect",
                        "NAME");
  addChoice<DetrendName>(app, "--detrend", o.detrend, detrendNames(), "per segment: none, mean (default) or linear",
                         "KIND");
  app.add_option("--filter", o.filter,
                 "lowpass:FC[:SECTIONS], highpass:FC[:SECTIONS], bandpass:LO:HI[:SECTIONS] or "
                 "bandstop:LO:HI[:SECTIONS], run across the whole series")
      ->option_text("KIND:HZ...");
  addChoice<TailName>(app, "--tail", o.tail, tailNames(),
                      "the samples after the last whole segment: drop (default) or pad with zeros", "drop|pad");
  addChoice<Averaging>(app, "--average", o.average, averagingNames(),
                       "how the segments' spectra are combined: mean (default), median or max", "HOW");
  addChoice<SpectrumKind>(app, "--type", o.type, spectrumKindNames(),
                          "psd (default), amplitude, cross (two channels, or responses against --ref), frf (--ref and "
                          "--channels) or spectrogram (rows of segments in time)",
                          "TYPE");
  app.add_option("--confidence", o.confidence, "add the lower and upper bounds of this confidence level, e.g. 0.95")
      ->option_text("P");
  app.add_option("-o,--output", o.output, "the table to write (default: INPUT's name with _psd.csv ...)")
      ->option_text("OUT.csv");
  app.add_option("--plot", o.plot,
                 "draw the table with gnuplot into this picture (.svg, .png or .pdf): the spectrum with its bands of "
                 "random error; cross: magnitude, phase and coherence")
      ->option_text("OUT.svg");
  // The field is a bool, true for a linear axis; "lin" and "linear" are two spellings of the same
  // value.
  addChoice<bool>(app, "--plot-frequency", o.plotLinear, {{"log", false}, {"linear", true}, {"lin", true}},
                  "the picture's frequency axis: log (default) or linear", "log|linear");
  app.add_flag("--json", o.json, "print the summary as one JSON object");
  app.add_flag("--average-inputs", o.averageInputs, "average one analysis over every input, into one table");
  app.add_option("--threads", o.threads, "threads of the analysis (default: SPECTRUM_THREADS, else all)")
      ->option_text("N");
}

}  // namespace

// The options are bound by reference to the fields of `result`, so `result` must exist before they
// are added and stay in place until the parse is over. An option that is not given leaves its
// field at the default set in SpecanOptions.
ParseResult parseOptions(int argc, const char* const* argv) {
  ParseResult result;
  CLI::App app{kDescription, "specan"};
  app.footer(kFooter);
  app.set_version_flag("--version", versionText());
  addReadingOptions(app, result.options);
  addAnalysisOptions(app, result.options);
  addPartOptions(app, result.options);
  addFrfOptions(app, result.options.frf);
  addSpectrogramOptions(app, result.options);
  readers::CommandLineEnd end = readers::parseCommandLine(app, argc, argv, versionText());
  result.outcome = end.outcome;
  result.text = std::move(end.text);
  return result;
}

readers::ReaderOptions readerOptions(const SpecanOptions& o, const std::string& input) {
  return readers::readerOptionsOf(o, input);
}

// Compares the last four characters in lower case, so "run.DAT" and "run.dat" both match. A path
// shorter than that is turned away first, as the subtraction would wrap below zero.
bool isDataFile(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".dat";
}

// The names must be the keys of windowNames: a part file records this text, and its reader finds
// the window again by comparing it with nameOf of each value. Changing a spelling makes parts
// already written unreadable.
const char* nameOf(WindowName w) {
  switch (w) {
    case WindowName::hann: return "hann";
    case WindowName::hanning: return "hanning";
    case WindowName::parzen: return "parzen";
    case WindowName::tukey: return "tukey";
    case WindowName::welch: return "welch";
    case WindowName::minSideLobe: return "minsidelobe";
    case WindowName::maxDecay: return "maxdecay";
    case WindowName::flattop: return "flattop";
    case WindowName::rect: return "rect";
  }
  // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
  // when a new enumerator has no case.
  return "";
}

const char* nameOf(DetrendName d) {
  switch (d) {
    case DetrendName::none: return "none";
    case DetrendName::mean: return "mean";
    case DetrendName::linear: return "linear";
  }
  return "";
}

const char* nameOf(Averaging a) {
  switch (a) {
    case Averaging::mean: return "mean";
    case Averaging::median: return "median";
    case Averaging::max: return "max";
  }
  return "";
}

const char* nameOf(SpectrumKind k) {
  switch (k) {
    case SpectrumKind::psd: return "psd";
    case SpectrumKind::amplitude: return "amplitude";
    case SpectrumKind::cross: return "cross";
    case SpectrumKind::frf: return "frf";
    case SpectrumKind::spectrogram: return "spectrogram";
  }
  return "";
}

// Everything but drop reads as "pad", so a third TailName would need a switch here.
const char* nameOf(TailName t) { return t == TailName::drop ? "drop" : "pad"; }

}  // namespace specan
