// A picture file drawn by gnuplot: its format from its extension, and the drawing,
// put in place only when gnuplot has written it whole.
#pragma once

#include <optional>
#include <string>

#include "common/replace_file.h"
#include "figure.h"
#include "gnuplot_script.h"

namespace picture {

/// The format that the path's extension names (.svg, .png or .pdf, any case); nothing for another one.
std::optional<gnuplotscript::Format> formatOf(const std::string& path);
/// Why the path names no picture format.
std::string unknownFormatText(const std::string& path);

/// Draws the figure into path with gnuplot, which is located first (`program` names
/// who draws with it in the line of a missing gnuplot); the path is replaced only by a
/// whole picture. False with `error` set when it could not be drawn.
bool draw(const figure::Figure& fig, gnuplotscript::Format format, const std::string& path, const std::string& program,
          std::string& error);

/// The same drawing into `file`, open at path, which is left finished and not
/// yet in place, for the caller to commit (with other files, say). False with
/// `error` set, and the file discarded, when it could not be drawn.
bool drawInto(const figure::Figure& fig, gnuplotscript::Format format, replacefile::ReplacementFile& file,
              const std::string& path, const std::string& program, std::string& error);

}  // namespace picture
