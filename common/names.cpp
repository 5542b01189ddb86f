// DOS-style names onto the host file system: padding, upper case, shown names and the case-insensitive path lookup.
#include "names.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace names {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool entryExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

/// The entry of `dir` (a host directory, "" for the current one) that stands for `component`.
std::string matchComponent(const std::string& dir, const std::string& component) {
  std::string base = dir.empty() ? std::string() : dir;
  // The directory is joined as it stands, so dir must be empty or end in a slash.
  std::string exact = base + component;
  // An exact spelling wins without a directory scan, even when other entries differ from it only
  // in case.
  if (component == "." || component == ".." || entryExists(exact)) return component;
  DIR* d = ::opendir(base.empty() ? "." : base.c_str());
  if (!d) return component;
  std::string found;
  int matches = 0;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, component.c_str()) == 0) {
      found = e->d_name;
      ++matches;
    }
  }
  ::closedir(d);
  // With no match, as for a file yet to be created, or with several, such as Data and DATA for
  // data, the spelling given is kept rather than one entry picked arbitrarily.
  return matches == 1 ? found : component;
}

}  // namespace

// The result has exactly length characters: longer text is cut, shorter text filled with blanks.
std::string pad(std::string_view text, size_t length) {
  std::string r(text.substr(0, std::min(text.size(), length)));
  r.resize(length, ' ');
  return r;
}

// Only a to z change, whatever the locale; other bytes pass through.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper(std::string_view text) {
  std::string r(text);
  for (char& c : r) c = upper(c);
  return r;
}

std::string shown(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    size_t end = name.find_last_not_of(' ');
    return std::string(name.substr(0, end == std::string_view::npos ? 0 : end + 1));
  }
  // At most three characters are kept after the last dot: for RUN.DATA the dot is at 3, so 7
  // characters remain, RUN.DAT.
  return std::string(name.substr(0, std::min(name.size(), dot + 4)));
}

// The separator stays in the result, so a file name can be appended directly.
std::string directoryPrefix(std::string_view text) {
  size_t last = text.find_last_of("\\/");
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

// Trailing blanks and a drive letter are dropped, then each component is looked up in the path
// built so far, so its directories are already in their host spelling. With entries data and
// RUN.DAT on the host, C:\DATA\Run.dat becomes /data/RUN.DAT.
std::string hostPath(std::string_view name) {
  size_t end = name.find_last_not_of(' ');
  std::string text(name.substr(0, end == std::string_view::npos ? 0 : end + 1));
  if (text.size() >= 2 && text[1] == ':' && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')))
    text.erase(0, 2);
  std::string path;
  size_t k = 0;
  if (!text.empty() && isSeparator(text[0])) {
    path = "/";
    k = 1;
  }
  while (k < text.size()) {
    size_t next = k;
    while (next < text.size() && !isSeparator(text[next])) ++next;
    std::string component = text.substr(k, next - k);
    // Doubled separators collapse here, while a single trailing one is kept as a slash.
    if (!component.empty()) {
      path += matchComponent(path, component);
      if (next < text.size()) path += '/';
    }
    k = next + 1;
  }
  return path;
}

// Unlike hostPath, this splits at / only and keeps blanks, drive letters and doubled slashes; just
// the case of the components can change.
std::string matchedPath(std::string_view path) {
  std::string matched;
  size_t k = 0;
  while (k <= path.size()) {
    size_t slash = path.find('/', k);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string component(path.substr(k, slash - k));
    // An empty component, as before a leading slash, is not looked up; the slash added next makes
    // the following lookup start at the root.
    matched += component.empty() ? component : matchComponent(matched, component);
    if (slash < path.size()) matched += '/';
    k = slash + 1;
  }
  return matched;
}

bool exists(std::string_view name) {
  std::string path = hostPath(name);
  struct stat st;
  // Only a regular file counts, reached directly or through a link; a directory or an all-blank
  // name gives false.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The name goes through the same lookup as in exists, so a file whose host spelling differs in
// case is deleted too.
bool remove(std::string_view name) { return std::remove(hostPath(name).c_str()) == 0; }

}  // namespace names
