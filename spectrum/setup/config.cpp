// SPECTRUM.CFG: reading the configuration file and checking its directory settings.
#include "config.h"

#include "common/console.h"
#include "common/ending.h"
#include "common/fields.h"
#include "common/file_handle.h"
#include "common/free_form.h"
#include "common/names.h"

namespace spectrum {
namespace {

/// A directory line: "ROOT" selects the current directory, else the text cut after its last separator.
void applyDirectory(const std::string& line, bool& isCurrent, std::string& directory) {
  // Only the first four characters are compared, and the caller has already passed the line
  // through names::upper, so the rest of a ROOT line is ignored.
  if (line.compare(0, 4, "ROOT") == 0) {
    isCurrent = true;
    return;
  }
  isCurrent = false;
  directory = names::pad(names::directoryPrefix(line));
}

/// True when the line holds more than 72 characters before its trailing blanks.
bool longerThanName(const std::string& rawLine) {
  // end is a zero-based index: a text of exactly 72 characters ends at 71 and passes, one of 73
  // ends at 72 and is too long. A blank line gives npos and counts as short.
  size_t end = rawLine.find_last_not_of(' ');
  return end != std::string::npos && end >= names::kNameLength;
}

}  // namespace

std::string Config::dataPrefix() const { return dataIsCurrent ? std::string() : names::directoryPrefix(dataDirectory); }

std::string Config::scratchPrefix() const {
  return scratchIsCurrent ? std::string() : names::directoryPrefix(scratchDirectory);
}

std::string Config::listingExtension() const { return extensionSet ? extension : ".PRN"; }

void applyConfigLine(Config& config, int n, const std::string& rawLine) {
  // The length checks below use rawLine, because the padded line no longer shows how long the text
  // was.
  std::string line = names::upper(names::pad(rawLine));
  if (n == 1) {
    applyDirectory(line, config.dataIsCurrent, config.dataDirectory);
    // A ROOT line is exempt, since none of its text becomes part of a name.
    config.dataLineCut = !config.dataIsCurrent && longerThanName(rawLine);
  }
  if (n == 2) {
    applyDirectory(line, config.scratchIsCurrent, config.scratchDirectory);
    config.scratchLineCut = !config.scratchIsCurrent && longerThanName(rawLine);
  }
  if (n == 3) {
    // No dot is added here, so the line itself must begin with it.
    config.extension = line.substr(0, 4);
    config.extensionSet = true;
  }
}

// Two counters run here: lineNumber counts every line for the error message, n only those that are
// not comments. An empty line still advances n, so it takes the place of a setting.
long readConfig(std::FILE* file, Config& config) {
  int n = 0;
  long lineNumber = 0;
  std::string line;
  for (freeform::LineRead read; (read = freeform::readLine(file, line)) != freeform::LineRead::end;) {
    ++lineNumber;
    // Tested before the comment mark, so an overlong comment stops the reading too; settings from
    // earlier lines stay applied.
    if (read == freeform::LineRead::tooLong) return lineNumber;
    // Removed before the line is applied, or a 72-character directory with a CR LF ending would
    // count as 73.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '*') continue;
    applyConfigLine(config, ++n, line);
  }
  return 0;
}

// The cut is tested first because the prefix of a shortened line says nothing about the directory
// meant. Only one problem is reported, the data directory's before the scratch directory's. A data
// prefix of 63 passes, as 63 + 9 = 72.
std::string directoryProblem(const Config& config) {
  auto check = [](const char* what, bool cut, size_t prefix, size_t longest) -> std::string {
    if (cut) return std::string("The ") + what + " directory line of SPECTRUM.CFG is longer than 72 characters.";
    if (prefix <= longest) return std::string();
    return std::string("The ") + what + " directory of SPECTRUM.CFG is too long: at most " + std::to_string(longest) +
           " characters fit.";
  };
  std::string data = check("data", config.dataLineCut, config.dataPrefix().size(), kLongestDataPrefix);
  if (!data.empty()) return data;
  return check("scratch", config.scratchLineCut, config.scratchPrefix().size(), kLongestScratchPrefix);
}

Config loadConfig() {
  Config config;
  if (!names::exists("SPECTRUM.CFG")) return config;
  filehandle::FileHandle file = filehandle::openFile(names::hostPath("SPECTRUM.CFG"), "r");
  if (!file) return config;
  // A nonzero result means reading stopped early, so the directories are not checked and the
  // message names that line instead.
  const long longLine = readConfig(file.get(), config);
  file.reset();
  std::string problem = longLine == 0 ? directoryProblem(config)
                                      : "Line " + std::to_string(longLine) + " of SPECTRUM.CFG is longer than " +
                                            std::to_string(freeform::kLongestLine) + " characters.";
  if (!problem.empty()) ending::failure(ending::kSpectrumFailureBlanks, {fields::Line().x(1).t(problem).slash()});
  return config;
}

}  // namespace spectrum
