// The options of --type spectrogram: the rows' grouping and scaling, the
// written format and the picture's style, and their checks against the rest
// of the command line.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace specan {

struct SpecanOptions;

/// What a spectrogram is written as: a table, or three .npy arrays.
enum class SpectrogramFormat { csv, npy };

struct SpectrogramOptions {
  long long group = 1;                                      ///< --group K: segments averaged into one row
  SpectrogramFormat outputFormat = SpectrogramFormat::csv;  ///< --output-format csv|npy
  bool spectrumScaling = false;                             ///< --scaling spectrum: unit² (else density, unit²/Hz)
  bool waterfall = false;                                   ///< --plot-style waterfall (else heatmap)
  bool given = false;                                       ///< any of the four options is on the command line
};

/// Adds --group, --output-format, --scaling and --plot-style, and the check of
/// their combinations with the other options once everything is parsed.
void addSpectrogramOptions(CLI::App& app, SpecanOptions& options);

/// Why the options cannot make a spectrogram, or make one where none is asked
/// for; "" when they can.
std::string spectrogramConflict(const SpecanOptions& options);

}  // namespace specan
