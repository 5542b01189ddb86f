// The command line of specplot: the listing, the picture and its format, --script.
#pragma once

#include <string>
#include <vector>

#include "gnuplot_script.h"

namespace commandline {

/// What one run is asked to do.
struct Options {
  bool help = false;        ///< -h / --help: print the usage text only
  bool scriptOnly = false;  ///< --script: write the script and data file, do not run gnuplot
  std::string listing;      ///< the listing to draw
  std::string picture;      ///< the picture file (-o, else the listing with ".svg")
  gnuplotscript::Format format = gnuplotscript::Format::svg;
  int width = 0, height = 0;  ///< --size in pixels; 0: the picture's own size
};

/// The usage text.
std::string usage();
/// Reads the arguments (without the program name); false with `error` set when they are wrong.
bool parse(const std::vector<std::string>& args, Options& options, std::string& error);
/// The path with its extension (after the last "." of the base name) replaced, or added.
std::string withExtension(const std::string& path, const std::string& extension);

}  // namespace commandline
