// specplot: draws a listing of spectrum as a picture, by writing a gnuplot script and running gnuplot.
#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "figure.h"
#include "gnuplot_run.h"
#include "gnuplot_script.h"
#include "listing.h"
#include "replace_file.h"

namespace {

/// Prints "specplot: message" on standard error and gives the failure status.
int fail(const std::string& message) {
  std::cerr << "specplot: " << message << "\n";
  return 1;
}

/// True when a file of that path exists.
bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

/// The error listing beside a cross listing, read and checked; nothing (with a warning
/// when one is there but cannot serve) when there is none to draw.
std::optional<listing::Listing> errorListingOf(const listing::Listing& cross) {
  const std::string path = listing::withLetter(cross.path, 'E');
  if (path == cross.path || !exists(path)) return std::nullopt;
  std::string error;
  std::optional<listing::Listing> errors = listing::readError(path, error);
  if (errors) error = figure::errorsMismatch(cross, *errors);
  if (!error.empty()) {
    std::cerr << "specplot: warning: " << error << "; the picture has no error bands\n";
    return std::nullopt;
  }
  return errors;
}

/// Writes text to path, replacing it only when complete.
bool writeText(const std::string& path, const std::string& text) {
  replacefile::ReplacementFile out;
  if (!out.open(path)) return false;
  if (std::fwrite(text.data(), 1, text.size(), out.file()) != text.size()) return false;
  return out.commit();
}

/// A name for a shell command line, in single quotes when it holds anything but plain characters.
std::string shellWord(const std::string& s) {
  if (!s.empty() && s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-/+") ==
                        std::string::npos)
    return s;
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

/// --script: the script and its data file beside the picture, which the script names.
int writeScript(const figure::Figure& fig, const commandline::Options& opt) {
  const std::string scriptPath = commandline::withExtension(opt.picture, ".gp");
  const std::string dataPath = commandline::withExtension(opt.picture, ".dat");
  gnuplotscript::Target target;
  target.format = opt.format;
  target.dataFile = figure::baseName(dataPath);
  target.pictureFile = figure::baseName(opt.picture);
  if (!writeText(dataPath, gnuplotscript::dataText(fig.table))) return fail("cannot write " + dataPath);
  if (!writeText(scriptPath, gnuplotscript::script(fig, target))) return fail("cannot write " + scriptPath);
  const size_t slash = scriptPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : scriptPath.substr(0, slash + 1);
  std::cout << "specplot: wrote " << scriptPath << " and " << dataPath << "; to draw "
            << target.pictureFile << ": " << (folder.empty() ? "" : "cd " + shellWord(folder) + " && ")
            << "gnuplot " << shellWord(figure::baseName(scriptPath)) << "\n";
  return 0;
}

/// Runs gnuplot on the script and puts its output in place of the picture when it succeeded.
int draw(const figure::Figure& fig, const commandline::Options& opt) {
  std::string error;
  const std::optional<std::string> gnuplot = gnuplotrun::locate(error);
  if (!gnuplot) return fail(error);
  gnuplotscript::Target target;
  target.format = opt.format;
  replacefile::ReplacementFile picture;
  if (!picture.open(opt.picture)) return fail("cannot write " + opt.picture);
  if (!gnuplotrun::run(*gnuplot, gnuplotscript::script(fig, target), fileno(picture.file()), error))
    return fail(error + "; " + opt.picture + " was not written");
  struct stat st;
  if (::fstat(fileno(picture.file()), &st) != 0 || st.st_size == 0)
    return fail(*gnuplot + " wrote nothing; " + opt.picture + " was not written");
  if (!picture.commit()) return fail("cannot write " + opt.picture);
  std::cout << "specplot: wrote " << opt.picture << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  commandline::Options opt;
  std::string error;
  if (!commandline::parse(std::vector<std::string>(argv + 1, argv + argc), opt, error)) {
    std::cerr << "specplot: " << error << "\n\n" << commandline::usage();
    return 1;
  }
  if (opt.help) {
    std::cout << commandline::usage();
    return 0;
  }
  if (opt.picture == opt.listing) return fail("the picture " + opt.picture + " would replace the listing");
  const std::optional<listing::Listing> l = listing::read(opt.listing, error);
  if (!l) return fail(error);

  figure::Figure fig;
  if (l->kind == listing::Kind::cross) {
    const std::optional<listing::Listing> errors = errorListingOf(*l);
    fig = figure::ofCross(*l, errors ? &*errors : nullptr);
  } else {
    fig = figure::ofSpectrum(*l);
  }
  if (opt.width > 0) {
    fig.width = opt.width;
    fig.height = opt.height;
  }
  return opt.scriptOnly ? writeScript(fig, opt) : draw(fig, opt);
}
