/*
 * Loads the data directory, scratch directory and listing extension from SPECTRUM.CFG, where a
 * line's position decides which setting it gives. loadConfig opens the file and readConfig numbers
 * its lines for applyConfigLine; the accessors then turn the stored values into prefixes and an
 * extension. A file that is absent or cannot be opened leaves the defaults.
 */
#include "config.h"

#include "names.h"
#include "text_values.h"

namespace spectrum {
namespace {

/// A directory line: "ROOT" selects the current directory, else the text cut after its last separator.
void applyDirectory(const std::string& line, bool& isCurrent, std::string& directory) {
  // The line arrives in upper case, so "root" matches too; whatever follows these four characters
  // is ignored.
  if (line.compare(0, 4, "ROOT") == 0) {
    isCurrent = true;
    return;
  }
  isCurrent = false;
  directory = names::pad(names::directoryPrefix(line));
}

}  // namespace

std::string Config::dataPrefix() const {
  return dataIsCurrent ? std::string() : names::directoryPrefix(dataDirectory);
}

std::string Config::scratchPrefix() const {
  return scratchIsCurrent ? std::string() : names::directoryPrefix(scratchDirectory);
}

std::string Config::listingExtension() const { return extensionSet ? extension : ".PRN"; }

void applyConfigLine(Config& config, int n, const std::string& rawLine) {
  std::string line = names::upper(names::pad(rawLine));
  if (n == 1) applyDirectory(line, config.dataIsCurrent, config.dataDirectory);
  if (n == 2) applyDirectory(line, config.scratchIsCurrent, config.scratchDirectory);
  if (n == 3) {
    config.extension = line.substr(0, 4);
    config.extensionSet = true;
  }
}

void readConfig(std::FILE* file, Config& config) {
  int n = 0;
  std::string line;
  while (textvalues::readFileLine(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Lines starting with "*" do not advance n, but empty lines do, so an empty first line makes
    // the next one the scratch directory.
    if (!line.empty() && line[0] == '*') continue;
    applyConfigLine(config, ++n, line);
  }
}

Config loadConfig() {
  Config config;
  if (!names::exists("SPECTRUM.CFG")) return config;
  std::FILE* file = std::fopen(names::hostPath("SPECTRUM.CFG").c_str(), "r");
  if (!file) return config;
  readConfig(file, config);
  std::fclose(file);
  return config;
}

}  // namespace spectrum
