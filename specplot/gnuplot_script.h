// The gnuplot script and data file of a picture, with every text that reaches the
// script (titles, file names) written as a string expression that gnuplot never
// expands (no backquote command, no macro, no escape).
#pragma once

#include <string>
#include <string_view>

#include "figure.h"

namespace gnuplotscript {

/// The picture formats and their gnuplot terminals.
enum class Format { svg, png, pdf };

/// Where the script takes its data from and sends the picture to.
struct Target {
  Format format = Format::svg;
  /// Empty: the data stands in the script as a data block and the picture goes to
  /// gnuplot's standard output. Else the data file and picture that the script names.
  std::string dataFile;
  std::string pictureFile;
  std::string program = "specplot";  ///< who wrote the script, in its first line
};

/// A gnuplot string expression whose value is exactly text: single-quoted pieces joined
/// by ".", with "\n" for a line break and sprintf('%c',N) for a quote, "@", "`" and the
/// other control characters.
std::string quote(std::string_view text);
/// A file name as the script names it: "./" before a name that does not start with
/// "/" or ".", so that gnuplot never takes it for a pipe ("<", "|") or a data block ("$").
std::string safePath(std::string_view path);
/// The table as gnuplot data: a heading comment with the column names, then one
/// line per row, a gap as NaN.
std::string dataText(const figure::Table& table);
/// The whole script.
std::string script(const figure::Figure& fig, const Target& target);

}  // namespace gnuplotscript
