// Reading specplot's arguments and choosing the picture format from the extension.
#include "command_line.h"

#include <optional>

#include "common/program_info.h"
#include "picture.h"

namespace commandline {
namespace {

/// Reads "WxH" (or "W,H") pixels, each 100 to 10000; false when it is not that.
bool parseSize(const std::string& text, int& width, int& height) {
  // Either separator is accepted and the first one found splits the text. A second one stays in
  // the height and fails the digit test below: "800x600x2" gives "600x2" and is refused.
  const size_t sep = text.find_first_of("x,");
  // An empty width or height must be refused here: the digit test below lets an empty string
  // through, and std::stoi throws on one.
  if (sep == std::string::npos || sep == 0 || sep + 1 == text.size()) return false;
  const std::string w = text.substr(0, sep), h = text.substr(sep + 1);
  // Digits alone keep out signs, spaces and decimals, and five of them at most (99999) keep
  // std::stoi from overflowing. Leading zeros count towards the five, so "00800" reads as 800 but
  // "000800" is refused.
  if (w.find_first_not_of("0123456789") != std::string::npos ||
      h.find_first_not_of("0123456789") != std::string::npos || w.size() > 5 || h.size() > 5)
    return false;
  // Both outputs are written before the range test, so after a false return they may hold the
  // refused numbers.
  width = std::stoi(w);
  height = std::stoi(h);
  return width >= 100 && width <= 10000 && height >= 100 && height <= 10000;
}

}  // namespace

// The text is written by hand, so a change to option(), to the limits in parseSize or to the panel
// sizes in the figure code has to be repeated here.
std::string usage() {
  return "Usage: specplot LISTING [-o PICTURE] [--size WxH] [--script] [--unit NAME]\n"
         "                        [--linear] [--tapered-no-overlap] [--kind KIND]\n"
         "       specplot SPECAN-TABLE.csv [-o PICTURE] [--size WxH] [--script] [--linear]\n"
         "                        [--waterfall]\n"
         "       specplot --csv TABLE [--kind KIND] LISTING\n"
         "       specplot --help | --version\n"
         "\n"
         "Draws a listing of spectrum with gnuplot: a power (xxxxP.PRN) or amplitude\n"
         "(xxxxA.PRN) spectrum, or a cross spectrum (xxxxC.PRN) in panels of magnitude,\n"
         "phase and coherence, with the random errors of the error listing xxxxE.PRN\n"
         "beside it drawn as bands. The listing's name is matched regardless of case.\n"
         "The kind is read from the listing's lines, whatever its name; the error\n"
         "listing of a cross listing is the name with E in place of a C before the\n"
         "extension (none when the name has no C there). A table of specan is drawn\n"
         "as specan --plot draws it: psd and amplitude with their bands, cross in\n"
         "panels of magnitude, phase and coherence, frf as its Bode plot (|H1| in dB,\n"
         "phase) with the coherence below, and a spectrogram (--type spectrogram) as\n"
         "a heat map of time and frequency, its level in dB as colour, or with\n"
         "--waterfall as a spectrum per chosen row.\n"
         "\n"
         "  -o PICTURE   the picture to write; its extension picks the format:\n"
         "               .svg (the default: LISTING with .svg), .png or .pdf\n"
         "  --size WxH   the picture's size in pixels (PDF: 96 to the inch); by default\n"
         "               960x600 for one panel, 960x760 for two, 960x1000 for three\n"
         "  --script     write the gnuplot script PICTURE-without-extension.gp and its\n"
         "               data file .dat beside the picture instead of drawing it;\n"
         "               run \"gnuplot NAME.gp\" in that folder to draw\n"
         "  --unit NAME  the unit of the analysed quantity on the axes (V: V²/Hz, V·s)\n"
         "               in place of \"unit\"\n"
         "  --linear     frequency on a linear axis (a delay's phase is a straight line)\n"
         "  --tapered-no-overlap\n"
         "               say in the key that the bands carry the factor √2 of records\n"
         "               tapered without overlap (the listing does not tell)\n"
         "  --waterfall  a spectrogram table: its spectra raised one above the other\n"
         "               in place of the heat map\n"
         "  --kind KIND  the kind the listing must be: A or amplitude, P or power,\n"
         "               C or cross (E or error: an error listing, drawn only with its\n"
         "               cross listing); refused when its lines are of another kind\n"
         "  --csv TABLE  write the listing as a comma-separated table instead of a\n"
         "               picture: line 1 as # comments, a header row, a row per bin,\n"
         "               nan for a field of asterisks; a cross listing gets the\n"
         "               columns of its error listing when that lies beside it\n"
         "  -h, --help   print this text\n"
         "  --version    print the version\n"
         "\n"
         "Exit status:\n"
         "  0  the picture, the script or the table was written\n"
         "  1  failed (the line on standard error tells why)\n"
         "\n"
         "gnuplot is found on PATH, or named by the variable SPECPLOT_GNUPLOT.\n"
         "The manual: man specplot\n";
}

std::string versionText() { return "specplot (spectral analysis suite) " + std::string(programinfo::version()) + "\n"; }

// The extension is passed with its dot: "out/run.PRN" and ".svg" give "out/run.svg".
std::string withExtension(const std::string& path, const std::string& extension) {
  const size_t slash = path.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  // A dot counts only after the first character of the base name. In "a.b/run" it belongs to the
  // folder and in ".run" it opens the name, so both get the extension appended instead of
  // replaced.
  if (dot == std::string::npos || dot <= base) return path + extension;
  return path.substr(0, dot) + extension;
}

namespace {

/// The value after option args[k], or false with `error` saying what it needs.
bool valueOf(const std::vector<std::string>& args, size_t& k, const std::string& what, std::string& value,
             std::string& error) {
  // An empty argument counts as a missing value, because an empty string in Options means that the
  // option was not given.
  if (k + 1 == args.size() || args[k + 1].empty()) {
    error = args[k] + " needs " + what;
    return false;
  }
  // Moving the caller's k onto the value makes the loop in parse go on behind it: for "-o a.svg
  // run.PRN" k goes from 0 to 1 here, and the loop's own step then reaches the listing.
  value = args[++k];
  return true;
}

/// The picture format from the picture's extension; false with `error` set when it names none.
bool pictureFormat(Options& options, std::string& error) {
  const std::optional<gnuplotscript::Format> format = picture::formatOf(options.picture);
  if (!format) {
    error = picture::unknownFormatText(options.picture);
    return false;
  }
  options.format = *format;
  return true;
}

/// Reads option args[k] (and its value); false with `error` set when it is wrong or unknown.
bool option(const std::vector<std::string>& args, size_t& k, Options& options, std::string& error) {
  // The whole argument is compared, so a value must be an argument of its own: "--size=800x600"
  // ends as an unknown option.
  const std::string& a = args[k];
  if (a == "--script") {
    options.scriptOnly = true;
  } else if (a == "--linear") {
    options.linear = true;
  } else if (a == "--tapered-no-overlap") {
    options.taperedNoOverlap = true;
  } else if (a == "--waterfall") {
    options.waterfall = true;
  } else if (a == "-o" || a == "--output") {
    return valueOf(args, k, "the name of the picture to write", options.picture, error);
  } else if (a == "--csv") {
    return valueOf(args, k, "the name of the table to write", options.csv, error);
  } else if (a == "--unit") {
    return valueOf(args, k, "the name of the unit, as V or Pa", options.unit, error);
  } else if (a == "--kind") {
    // A missing name and one that kindNamed does not know both become unknown, so one test and one
    // message serve both. The size test comes first because args[k + 1] must exist to be read.
    options.kind = k + 1 == args.size() ? listing::Kind::unknown : listing::kindNamed(args[k + 1]);
    if (options.kind == listing::Kind::unknown) {
      error = "--kind needs the kind of the listing: A (amplitude), P (power), C (cross) or E (error)";
      return false;
    }
    ++k;
  } else if (a == "--size") {
    if (k + 1 == args.size() || !parseSize(args[k + 1], options.width, options.height)) {
      error = "--size needs the picture's width and height in pixels, as 800x600 (100 to 10000 each)";
      return false;
    }
    ++k;
  } else {
    error = "unknown option " + a;
    return false;
  }
  return true;
}

}  // namespace

bool parse(const std::vector<std::string>& args, Options& options, std::string& error) {
  // Starting from the defaults keeps settings of an earlier call out. After a failure options
  // holds whatever was read up to the error.
  options = Options();
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    // Help and version end the reading at once, without the checks below, so the listing may be
    // empty and a caller has to look at these two flags first. An error in an earlier argument
    // still wins: "--bogus --help" fails, "--help --bogus" does not.
    if (a == "-h" || a == "--help" || a == "--version") {
      (a == "--version" ? options.version : options.help) = true;
      return true;
    }
    // A lone "-" is not an option but a listing name.
    if (a.size() > 1 && a[0] == '-') {
      if (!option(args, k, options, error)) return false;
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
  // Tested after the loop, so the order of the options does not matter.
  if (!options.csv.empty() && (options.scriptOnly || !options.picture.empty())) {
    error = "--csv writes a table, not a picture: give it without -o and --script";
    return false;
  }
  // Without -o the format stays at its default, svg, and picture stays empty. With -o an extension
  // that names no format makes the whole parse fail.
  return options.picture.empty() || pictureFormat(options, error);
}

}  // namespace commandline
