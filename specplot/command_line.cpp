// Reading specplot's arguments and choosing the picture format from the extension.
#include "command_line.h"

#include <cctype>

namespace commandline {
namespace {

/// The extension of a path's base name in lower case, with its ".", or empty.
std::string extensionOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

/// Reads "WxH" (or "W,H") pixels, each 100 to 10000; false when it is not that.
bool parseSize(const std::string& text, int& width, int& height) {
  const size_t sep = text.find_first_of("x,");
  if (sep == std::string::npos || sep == 0 || sep + 1 == text.size()) return false;
  const std::string w = text.substr(0, sep), h = text.substr(sep + 1);
  if (w.find_first_not_of("0123456789") != std::string::npos || h.find_first_not_of("0123456789") != std::string::npos ||
      w.size() > 5 || h.size() > 5)
    return false;
  width = std::stoi(w);
  height = std::stoi(h);
  return width >= 100 && width <= 10000 && height >= 100 && height <= 10000;
}

}  // namespace

std::string usage() {
  return "Usage: specplot LISTING [-o PICTURE] [--size WxH] [--script]\n"
         "\n"
         "Draws a listing of spectrum with gnuplot: a power (xxxxP.PRN) or amplitude\n"
         "(xxxxA.PRN) spectrum, or a cross spectrum (xxxxC.PRN) in panels of magnitude,\n"
         "phase and coherence, with the random errors of the error listing xxxxE.PRN\n"
         "beside it drawn as bands.\n"
         "\n"
         "  -o PICTURE   the picture to write; its extension picks the format:\n"
         "               .svg (the default: LISTING with .svg), .png or .pdf\n"
         "  --size WxH   the picture's size in pixels (PDF: 96 to the inch); by default\n"
         "               960x600 for one panel, 960x760 for two, 960x1000 for three\n"
         "  --script     write the gnuplot script PICTURE-without-extension.gp and its\n"
         "               data file .dat beside the picture instead of drawing it;\n"
         "               run \"gnuplot NAME.gp\" in that folder to draw\n"
         "  -h, --help   print this text\n"
         "\n"
         "gnuplot is found on PATH, or named by the variable SPECPLOT_GNUPLOT.\n";
}

std::string withExtension(const std::string& path, const std::string& extension) {
  const size_t slash = path.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= base) return path + extension;
  return path.substr(0, dot) + extension;
}

bool parse(const std::vector<std::string>& args, Options& options, std::string& error) {
  options = Options();
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (a == "-h" || a == "--help") {
      options.help = true;
      return true;
    }
    if (a == "--script") {
      options.scriptOnly = true;
    } else if (a == "-o" || a == "--output") {
      if (k + 1 == args.size() || args[k + 1].empty()) {
        error = a + " needs the name of the picture to write";
        return false;
      }
      options.picture = args[++k];
    } else if (a == "--size") {
      if (k + 1 == args.size() || !parseSize(args[k + 1], options.width, options.height)) {
        error = "--size needs the picture's width and height in pixels, as 800x600 (100 to 10000 each)";
        return false;
      }
      ++k;
    } else if (a.size() > 1 && a[0] == '-') {
      error = "unknown option " + a;
      return false;
    } else if (!options.listing.empty()) {
      error = "one listing at a time: " + options.listing + " and " + a + " were given";
      return false;
    } else {
      options.listing = a;
    }
  }
  if (options.listing.empty()) {
    error = "no listing given";
    return false;
  }
  if (options.picture.empty()) options.picture = withExtension(options.listing, ".svg");
  const std::string ext = extensionOf(options.picture);
  if (ext == ".svg")
    options.format = gnuplotscript::Format::svg;
  else if (ext == ".png")
    options.format = gnuplotscript::Format::png;
  else if (ext == ".pdf")
    options.format = gnuplotscript::Format::pdf;
  else {
    error = "cannot tell the format of the picture " + options.picture +
            ": its extension must be .svg, .png or .pdf";
    return false;
  }
  return true;
}

}  // namespace commandline
