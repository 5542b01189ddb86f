// Fuzz target: built file names. The text helpers are checked on every input;
// the mapping onto the file system runs in a private directory holding a fixed
// tree of mixed-case entries and is compared with a model of that tree.
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/names.h"
#include "fuzz_support.h"

namespace {

/// One entry of the fixed tree.
struct Entry {
  std::string name;
  bool directory;
};

/// The fixed tree: directory path ("" for the top) to its entries.
const std::map<std::string, std::vector<Entry>>& tree() {
  static const std::map<std::string, std::vector<Entry>> entries = {
      {"", {{"Data", true}, {"Empty", true}, {"Spectrum.Cfg", false}, {"A001.DAT", false}}},
      {"Data",
       {{"a001.dat", false},
        {"A002.DAT", false},
        {"b003.dat", false},
        {"B003.dat", false},
        {"C004.DAT", false},
        {"c004.dat", false},
        {"Sub", true}}},
      {"Data/Sub", {{"x.prn", false}}},
      {"Empty", {}},
  };
  return entries;
}

/// Makes the tree in the working directory, once.
void makeTree() {
  static bool made = false;
  if (made) return;
  fuzzsupport::InWorkDir inWorkDir;
  for (const auto& [dir, entries] : tree())
    for (const Entry& e : entries) {
      std::string path = dir.empty() ? e.name : dir + "/" + e.name;
      if (e.directory) {
        FUZZ_CHECK(::mkdir(path.c_str(), 0755) == 0);
      } else {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        FUZZ_CHECK(f != nullptr && std::fclose(f) == 0);
      }
    }
  made = true;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

/// The built name as the host sees it: trailing blanks and a drive letter dropped.
std::string hostText(const std::string& name) {
  size_t end = name.find_last_not_of(' ');
  std::string text = end == std::string::npos ? std::string() : name.substr(0, end + 1);
  if (text.size() >= 2 && text[1] == ':' && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')))
    text.erase(0, 2);
  return text;
}

std::vector<std::string> components(const std::string& text) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : text) {
    if (isSeparator(c)) {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

/// True when the name stays inside the working directory: relative, no "..", no NUL.
bool staysInside(const std::string& text) {
  if (text.find('\0') != std::string::npos) return false;
  if (!text.empty() && isSeparator(text[0])) return false;
  for (const std::string& part : components(text))
    if (part == "..") return false;
  return true;
}

/// The entry of `dir` for `part`: the exact one, else the only one equal regardless of case.
const Entry* resolve(const std::string& dir, const std::string& part) {
  auto found = tree().find(dir);
  if (found == tree().end()) return nullptr;
  const Entry* caseless = nullptr;
  int matches = 0;
  for (const Entry& e : found->second) {
    if (e.name == part) return &e;
    if (::strcasecmp(e.name.c_str(), part.c_str()) == 0) {
      caseless = &e;
      ++matches;
    }
  }
  return matches == 1 ? caseless : nullptr;
}

/// Whether the name finds a regular file in the model tree.
bool modelExists(const std::string& text) {
  std::vector<std::string> parts = components(text);
  if (parts.empty() || isSeparator(text.back())) return false;
  std::string dir;
  for (size_t k = 0; k < parts.size(); ++k) {
    bool last = k + 1 == parts.size();
    if (parts[k] == ".") {
      if (last) return false;
      continue;
    }
    const Entry* e = resolve(dir, parts[k]);
    if (!e) return false;
    if (last) return !e->directory;
    if (!e->directory) return false;
    if (!dir.empty()) dir += '/';
    dir += e->name;
  }
  return false;
}

/// The host path differs from the name only in the case of its letters, the drive and the separators.
void checkHostPath(const std::string& text, const std::string& path) {
  std::string expected;
  std::vector<std::string> parts = components(text);
  for (size_t k = 0; k < parts.size(); ++k) expected += (k ? "/" : "") + parts[k];
  if (!parts.empty() && isSeparator(text.back())) expected += "/";
  FUZZ_CHECK(path.size() == expected.size());
  FUZZ_CHECK(::strcasecmp(path.c_str(), expected.c_str()) == 0);
}

void checkText(const std::string& text, size_t length) {
  std::string padded = names::pad(text);
  FUZZ_CHECK(padded.size() == names::kNameLength);
  FUZZ_CHECK(padded.compare(0, std::min(text.size(), names::kNameLength), text, 0, names::kNameLength) == 0);
  std::string cut = names::pad(text, length);
  FUZZ_CHECK(cut.size() == length);
  FUZZ_CHECK(cut.find_first_not_of(' ', std::min(text.size(), length)) == std::string::npos);

  std::string upper = names::upper(text);
  FUZZ_CHECK(upper.size() == text.size());
  for (size_t k = 0; k < text.size(); ++k) {
    char c = text[k];
    FUZZ_CHECK(upper[k] == (c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    FUZZ_CHECK(names::upper(c) == upper[k]);
  }

  std::string shown = names::shown(padded);
  FUZZ_CHECK(shown.size() <= padded.size() && padded.compare(0, shown.size(), shown) == 0);
  size_t dot = padded.rfind('.');
  if (dot != std::string::npos) FUZZ_CHECK(shown.size() == std::min(padded.size(), dot + 4));

  std::string prefix = names::directoryPrefix(text);
  FUZZ_CHECK(text.compare(0, prefix.size(), prefix) == 0);
  FUZZ_CHECK(prefix.empty() || isSeparator(prefix.back()));
  FUZZ_CHECK(text.find_first_of("\\/", prefix.size()) == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  makeTree();
  fuzzsupport::Bytes in(data, size);
  size_t length = in.u8();
  std::string name(reinterpret_cast<const char*>(in.rest()), in.restSize());
  checkText(name, length);

  std::string text = hostText(name);
  if (!staysInside(text)) return 0;
  fuzzsupport::InWorkDir inWorkDir;
  checkHostPath(text, names::hostPath(name));
  FUZZ_CHECK(names::exists(name) == modelExists(text));
  // The blank padding of a built name changes nothing.
  if (name.size() <= names::kNameLength) FUZZ_CHECK(names::exists(names::pad(name)) == modelExists(text));
  return 0;
}
