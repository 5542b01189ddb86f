// Fuzz target: SPECTRUM.CFG, read from a FILE* and loaded from the current
// directory (a private one, with the name in one of several cases), checked
// against a model of the line rules and the directory check.
#include <unistd.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "setup/config.h"

namespace {

using spectrum::Config;

/// The settings that the lines of `text` give, worked out without the reader.
Config modelConfig(const std::string& text) {
  Config c;
  int n = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '*') continue;
    ++n;
    size_t lastText = line.find_last_not_of(' ');
    bool cut = lastText != std::string::npos && lastText >= 72;
    line.resize(72, ' ');
    for (char& ch : line)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (n == 1 || n == 2) {
      bool& isCurrent = n == 1 ? c.dataIsCurrent : c.scratchIsCurrent;
      std::string& directory = n == 1 ? c.dataDirectory : c.scratchDirectory;
      (n == 1 ? c.dataLineCut : c.scratchLineCut) = cut && line.substr(0, 4) != "ROOT";
      if (line.substr(0, 4) == "ROOT") {
        isCurrent = true;
      } else {
        isCurrent = false;
        size_t lastSeparator = line.find_last_of("\\/");
        directory = lastSeparator == std::string::npos ? std::string() : line.substr(0, lastSeparator + 1);
        directory.resize(72, ' ');
      }
    } else if (n == 3) {
      c.extension = line.substr(0, 4);
      c.extensionSet = true;
    }
  }
  return c;
}

bool sameSettings(const Config& a, const Config& b) {
  return a.dataIsCurrent == b.dataIsCurrent && a.dataDirectory == b.dataDirectory &&
         a.scratchIsCurrent == b.scratchIsCurrent && a.scratchDirectory == b.scratchDirectory &&
         a.extensionSet == b.extensionSet && a.extension == b.extension && a.dataLineCut == b.dataLineCut &&
         a.scratchLineCut == b.scratchLineCut;
}

/// A directory prefix is empty or a cut of at most 72 characters ending in a separator.
void checkPrefix(const std::string& prefix) {
  FUZZ_CHECK(prefix.size() <= 72);
  FUZZ_CHECK(prefix.empty() || prefix.back() == '\\' || prefix.back() == '/');
}

void checkSettings(const Config& c) {
  if (!c.dataIsCurrent) FUZZ_CHECK(c.dataDirectory.size() == 72);
  if (!c.scratchIsCurrent) FUZZ_CHECK(c.scratchDirectory.size() == 72);
  checkPrefix(c.dataPrefix());
  checkPrefix(c.scratchPrefix());
  FUZZ_CHECK(c.listingExtension().size() == 4);
  // A setting passes the directory check only when every name built on it fits.
  bool fits = !c.dataLineCut && !c.scratchLineCut && c.dataPrefix().size() <= spectrum::kLongestDataPrefix &&
              c.scratchPrefix().size() <= spectrum::kLongestScratchPrefix;
  FUZZ_CHECK(spectrum::directoryProblem(c).empty() == fits);
}

/// Writes the bytes to a file of the working directory; false when that fails.
bool writeFile(const char* name, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(name, "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  Config expected = modelConfig(text);

  Config read;
  {
    fuzzsupport::MemoryFile file(data, size);
    spectrum::readConfig(file.get(), read);
  }
  FUZZ_CHECK(sameSettings(read, expected));
  checkSettings(read);

  // The same file loaded from the current directory; the fourth variant has none.
  // A setting refused by the directory check ends the run, which a fuzz target cannot.
  if (!spectrum::directoryProblem(read).empty()) return 0;
  static const char* const kNames[] = {"SPECTRUM.CFG", "spectrum.cfg", "Spectrum.Cfg"};
  size_t variant = size % 4;
  fuzzsupport::InWorkDir inWorkDir;
  if (variant < 3) FUZZ_CHECK(writeFile(kNames[variant], data, size));
  Config loaded = spectrum::loadConfig();
  if (variant < 3) FUZZ_CHECK(::unlink(kNames[variant]) == 0);
  FUZZ_CHECK(sameSettings(loaded, variant < 3 ? expected : Config{}));
  return 0;
}
