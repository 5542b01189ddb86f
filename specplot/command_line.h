// The command line of specplot: the listing and its kind, the picture and its format, the script or table, the axes.
#pragma once

#include <string>
#include <vector>

#include "gnuplot_script.h"
#include "listing.h"

namespace commandline {

/// What one run is asked to do.
struct Options {
  bool help = false;                            ///< -h / --help: print the usage text only
  bool version = false;                         ///< --version: print the version only
  bool scriptOnly = false;                      ///< --script: write the script and data file, do not run gnuplot
  std::string csv;                              ///< --csv: the table to write instead of a picture; empty for none
  std::string listing;                          ///< the listing to draw
  listing::Kind kind = listing::Kind::unknown;  ///< --kind: the kind the listing must be; unknown: its layout tells
  std::string picture;                          ///< the picture file (-o); empty: the listing with ".svg"
  gnuplotscript::Format format = gnuplotscript::Format::svg;
  int width = 0, height = 0;      ///< --size in pixels; 0: the picture's own size
  std::string unit = "unit";      ///< --unit: the unit of the listing's quantity on the axes
  bool linear = false;            ///< --linear: frequency on a linear axis
  bool taperedNoOverlap = false;  ///< --tapered-no-overlap: the bands carry the factor √2
  bool waterfall = false;         ///< --waterfall: a spectrogram table as a waterfall, not a heat map
};

/// The usage text.
std::string usage();
/// The --version text.
std::string versionText();
/// Reads the arguments (without the program name); false with `error` set when they are wrong.
bool parse(const std::vector<std::string>& args, Options& options, std::string& error);
/// The path with its extension (after the last "." of the base name) replaced, or added.
std::string withExtension(const std::string& path, const std::string& extension);

}  // namespace commandline
