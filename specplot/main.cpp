// specplot: draws a listing of spectrum, or a table of specan, as a picture, by writing a gnuplot script and running
// gnuplot.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "command_line.h"
#include "common/names.h"
#include "common/replace_file.h"
#include "common/std_descriptors.h"
#include "figure.h"
#include "gnuplot_script.h"
#include "listing.h"
#include "listing_csv.h"
#include "picture.h"
#include "specan_table.h"
#include "spectrogram_table.h"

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
/// when one is there but cannot serve) when there is none to draw. A cross listing whose
/// name has no C before the extension has none.
std::optional<listing::Listing> errorListingOf(const listing::Listing& cross) {
  const std::string beside = listing::errorListingBeside(cross.path);
  if (beside.empty()) return std::nullopt;
  const std::string path = names::matchedPath(beside);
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

/// A name for a shell command line, in single quotes when it holds anything but plain
/// characters, after "./" when it starts with "-" (so that it is not taken for an option).
std::string shellWord(const std::string& name) {
  std::string s = !name.empty() && name[0] == '-' ? "./" + name : name;
  if (!s.empty() &&
      s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-/+") == std::string::npos)
    return s;
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

/// The files that a run would write, each with what it is called in messages.
std::vector<std::pair<std::string, std::string>> outputsOf(const commandline::Options& opt) {
  if (!opt.csv.empty()) return {{"table", opt.csv}};
  std::vector<std::pair<std::string, std::string>> outputs{{"picture", opt.picture}};
  if (opt.scriptOnly) {
    outputs.push_back({"script", commandline::withExtension(opt.picture, ".gp")});
    outputs.push_back({"data file", commandline::withExtension(opt.picture, ".dat")});
  }
  return outputs;
}

/// True when both paths name one existing file (the same device and inode, whatever the names).
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

/// Why an output of the run would replace one of its inputs; empty when none would.
std::string overwrittenInput(const commandline::Options& opt, const std::vector<std::string>& inputs) {
  for (const auto& [what, path] : outputsOf(opt))
    for (const std::string& input : inputs)
      if (path == input || sameFile(path, input)) {
        std::string message = "the ";
        for (const std::string& part : {what, std::string(" "), path, std::string(" would replace the listing "), input,
                                        std::string("; choose another name")})
          message += part;
        if (opt.csv.empty()) message += " with -o";
        return message;
      }
  return "";
}

/// --csv: the listing (with its error listing's columns) as a table.
int writeTable(const listing::Listing& l, const listing::Listing* errors, const std::string& path) {
  if (!writeText(path, listingcsv::table(l, errors))) return fail("cannot write " + path);
  std::cout << "specplot: wrote " << path << "\n";
  return 0;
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
  std::cout << "specplot: wrote " << scriptPath << " and " << dataPath << "; to draw " << target.pictureFile << ": "
            << (folder.empty() ? "" : "cd " + shellWord(folder) + " && ") << "gnuplot "
            << shellWord(figure::baseName(scriptPath)) << "\n";
  return 0;
}

/// Runs gnuplot on the script and puts its output in place of the picture when it succeeded.
int draw(const figure::Figure& fig, const commandline::Options& opt) {
  std::string error;
  if (!picture::draw(fig, opt.format, opt.picture, "specplot", error)) return fail(error);
  std::cout << "specplot: wrote " << opt.picture << "\n";
  return 0;
}

/// A table of specan: its picture (made by `figureOf`), or its script.
template <class FigureOf>
int drawTable(commandline::Options& opt, FigureOf figureOf) {
  if (!opt.csv.empty()) return fail(opt.listing + " is a table already: --csv turns listings into tables");
  const std::string overwritten = overwrittenInput(opt, {opt.listing});
  if (!overwritten.empty()) return fail(overwritten);
  std::string error;
  std::optional<figure::Figure> fig = figureOf(error);
  if (!fig) return fail(error);
  if (opt.width > 0) {
    fig->width = opt.width;
    fig->height = opt.height;
  }
  return opt.scriptOnly ? writeScript(*fig, opt) : draw(*fig, opt);
}

}  // namespace

/// The whole run: the command line, the listing, then the table, the script or the picture.
int drawListing(int argc, char** argv) {
  commandline::Options opt;
  std::string error;
  if (!commandline::parse(std::vector<std::string>(argv + 1, argv + argc), opt, error)) {
    std::cerr << "specplot: " << error << "\n\n" << commandline::usage();
    return 1;
  }
  if (opt.help || opt.version) {
    std::cout << (opt.help ? commandline::usage() : commandline::versionText());
    return 0;
  }
  // The listing as the other programs find their files: its name regardless of case.
  opt.listing = names::matchedPath(opt.listing);
  if (opt.picture.empty()) opt.picture = commandline::withExtension(opt.listing, ".svg");
  // specan's tables: a spectrogram's heat map or waterfall; the picture of a psd, amplitude, cross or frf table.
  if (spectrogramtable::isSpectrogramTable(opt.listing))
    return drawTable(
        opt, [&opt](std::string& e) { return spectrogramtable::figureOf(opt.listing, opt.listing, opt.waterfall, e); });
  if (!specantable::typeOf(opt.listing).empty())
    return drawTable(opt,
                     [&opt](std::string& e) { return specantable::figureOf(opt.listing, opt.listing, opt.linear, e); });
  const std::optional<listing::Listing> l = listing::read(opt.listing, error, opt.kind);
  if (!l) return fail(error);
  const std::optional<listing::Listing> errors = l->kind == listing::Kind::cross ? errorListingOf(*l) : std::nullopt;
  std::vector<std::string> inputs{l->path};
  if (errors) inputs.push_back(errors->path);
  const std::string overwritten = overwrittenInput(opt, inputs);
  if (!overwritten.empty()) return fail(overwritten);
  if (!opt.csv.empty()) return writeTable(*l, errors ? &*errors : nullptr, opt.csv);

  figure::Choices choices;
  choices.unit = opt.unit;
  choices.linearFrequency = opt.linear;
  choices.taperedNoOverlap = opt.taperedNoOverlap;
  figure::Figure fig = l->kind == listing::Kind::cross ? figure::ofCross(*l, errors ? &*errors : nullptr, choices)
                                                       : figure::ofSpectrum(*l, choices);
  if (opt.width > 0) {
    fig.width = opt.width;
    fig.height = opt.height;
  }
  return opt.scriptOnly ? writeScript(fig, opt) : draw(fig, opt);
}

int main(int argc, char** argv) {
  stddescriptors::openMissingStandardDescriptors();
  // Storage or a system resource that cannot be had ends the run with a line, never in terminate.
  try {
    const int status = drawListing(argc, argv);
    if (!std::cout.flush()) return fail(std::string("write error on standard output: ") + std::strerror(errno));
    return status;
  } catch (const std::bad_alloc&) {
    return fail("not enough storage");
  } catch (const std::runtime_error& e) {
    return fail(e.what());
  }
}
