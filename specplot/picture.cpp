// Drawing a picture file: gnuplot located, run on the script, its output put in place.
#include "picture.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>

#include "common/replace_file.h"
#include "gnuplot_run.h"

namespace picture {

// Turns a figure into a picture file by running gnuplot on a generated script, with the output
// sent to the descriptor of a replacement file. The path's extension gives the format. Gnuplot is
// located first, then run, and its output is checked before the replacement is finished. draw owns
// its file and commits it, while drawInto stops before that step and leaves the commit to its
// caller. A failure returns false with the reason in the caller's error string.
std::optional<gnuplotscript::Format> formatOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "out.d/plot" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  std::string ext = path.substr(dot);
  // std::tolower is undefined for negative values, hence the step through unsigned char.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".svg") return gnuplotscript::Format::svg;
  if (ext == ".png") return gnuplotscript::Format::png;
  if (ext == ".pdf") return gnuplotscript::Format::pdf;
  return std::nullopt;
}

std::string unknownFormatText(const std::string& path) {
  return "cannot tell the format of the picture " + path + ": its extension must be .svg, .png or .pdf";
}

namespace {

/// drawInto with the gnuplot already located.
bool drawWith(const std::string& gnuplot, const figure::Figure& fig, gnuplotscript::Format format,
              replacefile::ReplacementFile& file, const std::string& path, const std::string& program,
              std::string& error) {
  gnuplotscript::Target target;
  target.format = format;
  target.program = program;
  // The message is extended here, not replaced, which keeps the text left by the run.
  if (!gnuplotrun::run(gnuplot, gnuplotscript::script(fig, target), fileno(file.file()), error)) {
    error += "; " + path + " was not written";
    file.discard();
    return false;
  }
  struct stat st;
  // A run that reports success can still leave the file empty, so the size is checked before
  // finishing.
  if (::fstat(fileno(file.file()), &st) != 0 || st.st_size == 0) {
    error = gnuplot + " wrote nothing; " + path + " was not written";
    file.discard();
    return false;
  }
  if (!file.finish()) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

bool drawInto(const figure::Figure& fig, gnuplotscript::Format format, replacefile::ReplacementFile& file,
              const std::string& path, const std::string& program, std::string& error) {
  const std::optional<std::string> gnuplot = gnuplotrun::locate(error, program);
  if (!gnuplot) {
    file.discard();
    return false;
  }
  return drawWith(*gnuplot, fig, format, file, path, program, error);
}

bool draw(const figure::Figure& fig, gnuplotscript::Format format, const std::string& path, const std::string& program,
          std::string& error) {
  // Located before the picture is opened: a missing gnuplot is told even where the picture cannot be written.
  const std::optional<std::string> gnuplot = gnuplotrun::locate(error, program);
  if (!gnuplot) return false;
  replacefile::ReplacementFile file;
  if (!file.open(path)) {
    error = "cannot write " + path;
    return false;
  }
  if (!drawWith(*gnuplot, fig, format, file, path, program, error)) return false;
  // The picture takes its place at path only here, after drawWith has finished the file.
  if (!file.commit()) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace picture
