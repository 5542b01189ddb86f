// SPECTRUM.CFG: data directory, scratch directory and listing extension.
#pragma once

#include <cstdio>
#include <string>

namespace spectrum {

/// The configuration settings; the defaults hold when SPECTRUM.CFG is absent.
struct Config {
  bool dataIsCurrent = true;     ///< data files, coefficient files and listings in the current directory
  std::string dataDirectory;     ///< 72 characters, cut after the last "\" or "/"
  bool scratchIsCurrent = true;  ///< scratch files in the current directory
  std::string scratchDirectory;  ///< 72 characters, cut after the last "\" or "/"
  bool extensionSet = false;     ///< listing extension given by the third line
  std::string extension;         ///< 4 characters, dot included
  bool dataLineCut = false;      ///< the data directory line was longer than 72 characters
  bool scratchLineCut = false;   ///< the scratch directory line was longer than 72 characters

  /// Prefix of data, coefficient and listing names: empty for the current directory.
  std::string dataPrefix() const;
  /// Prefix of the scratch names.
  std::string scratchPrefix() const;
  /// ".PRN", or the configured extension.
  std::string listingExtension() const;
};

/// Applies counted (non-comment) line n (1, 2, 3 ...) of the configuration file.
void applyConfigLine(Config& config, int n, const std::string& rawLine);
/// Reads the configuration lines from an open text file into the settings.
/// Returns 0, or the number of the first line (comments counted) that is
/// longer than freeform::kLongestLine; reading stops there.
long readConfig(std::FILE* file, Config& config);

/// Longest directory prefix whose names still fit 72 characters: data files,
/// coefficient files and listings ("A001P.PRN", "ACON2.DAT": 9 characters) in
/// the data directory; scratch files ("A001.TRF": 8) in the scratch directory.
inline constexpr size_t kLongestDataPrefix = 63;
inline constexpr size_t kLongestScratchPrefix = 64;

/// The lines that say why a directory setting cannot hold its names (cut at
/// 72 characters, or a prefix too long); an empty text when both fit.
std::string directoryProblem(const Config& config);

/// The settings: defaults, then SPECTRUM.CFG of the current directory when it
/// exists. A directory setting that cannot hold its names ends the run.
Config loadConfig();

}  // namespace spectrum
