// The command line of specan: the inputs, how they are read, how the
// series is filtered, cut and averaged, and what is written.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "readers/reader_cli.h"
#include "readers/reader_options.h"
#include "readers/refusal.h"
#include "spectrogram_options.h"

namespace specan {

using readers::Format;
using readers::Refusal;
using readers::TimeUnit;

/// What the records of a .DAT file hold: the file does not say.
enum class DatSamples { unknown, counts, values };
enum class SpectrumKind { psd, amplitude, cross, frf, spectrogram };
enum class Averaging { mean, median, max };
enum class WindowName { hann, hanning, parzen, tukey, welch, minSideLobe, maxDecay, flattop, rect };
enum class DetrendName { none, mean, linear };
enum class TailName { drop, pad };

/// --partial and --merge (part_options.h, partial.h).
struct PartOptions {
  std::optional<std::string> partial;  ///< --partial OUT.part: what the average is made of, instead of the table
  std::optional<std::string> merge;    ///< --merge OUT.csv: the table of the parts given as inputs
};

/// Responses against one reference (--type frf, cross with --ref), --split-outputs and --peaks.
struct FrfOptions {
  std::optional<std::string> ref;  ///< --ref A: the reference (input) channel
  bool splitOutputs = false;       ///< one table per response
  std::optional<int> peaks;        ///< --peaks N: a table of the N strongest peaks
};

struct SpecanOptions {
  std::vector<std::string> inputs;
  std::optional<std::string> output;  ///< -o OUT.csv
  Format format = Format::automatic;
  std::vector<std::string> columns;
  std::optional<std::string> timeColumn;
  TimeUnit timeUnit = TimeUnit::seconds;
  std::optional<std::string> delimiter;
  bool decimalComma = false;
  std::vector<std::string> channels;
  std::optional<double> rate;
  std::optional<std::string> matVar;
  std::optional<std::string> rateVar;
  bool transpose = false;
  bool acceptTruncated = false;
  DatSamples samples = DatSamples::unknown;
  std::optional<double> scale;
  std::optional<std::string> unit;
  std::optional<long long> segment;
  std::optional<double> resolution;
  int overlap = 50;
  WindowName window = WindowName::hann;
  DetrendName detrend = DetrendName::mean;
  std::optional<std::string> filter;  ///< lowpass:FC[:SECTIONS], highpass:FC, bandpass:LO:HI, bandstop:LO:HI
  TailName tail = TailName::drop;
  Averaging average = Averaging::mean;
  SpectrumKind type = SpectrumKind::psd;
  std::optional<double> confidence;
  bool json = false;
  bool averageInputs = false;
  std::optional<int> threads;
  std::optional<std::string> plot;  ///< --plot OUT.svg|png|pdf: the picture of the table
  bool plotLinear = false;          ///< --plot-frequency linear: the picture's frequency on a linear axis
  PartOptions parts;
  FrfOptions frf;
  SpectrogramOptions spectrogram;  ///< --type spectrogram: --group, --output-format, --scaling, --plot-style
};

struct ParseResult {
  using Outcome = readers::CommandLineEnd::Outcome;
  Outcome outcome = Outcome::run;
  SpecanOptions options;
  std::string text;  ///< --help / --version text, or the error line
};

/// Parses the arguments with CLI11; never exits.
ParseResult parseOptions(int argc, const char* const* argv);

/// What the reader of one input is told.
readers::ReaderOptions readerOptions(const SpecanOptions& options, const std::string& input);

/// True when the input is one of the suite's data files (.DAT, any case).
bool isDataFile(const std::string& path);

/// The names the options and the summary use.
const char* nameOf(WindowName w);
const char* nameOf(DetrendName d);
const char* nameOf(Averaging a);
const char* nameOf(SpectrumKind k);
const char* nameOf(TailName t);

}  // namespace specan
