// Data file names for dataimport's output.
#include "output_name.h"

#include <cctype>

namespace dataimport {
namespace {

// The index of the first character after the last slash, or 0 without one: 5 for runs/A001.DAT.
size_t baseStart(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// The length is checked first, which makes the fixed positions below valid: 0 for the letter, 1 to
// 3 for the rest of the stem, 4 to 7 for the extension.
bool isDataFileName(const std::string& path) {
  std::string base = path.substr(baseStart(path));
  if (base.size() != 8) return false;
  char first = base[0];
  if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) return false;
  for (size_t k = 1; k < 4; ++k)
    if (!isAlnum(base[k])) return false;
  std::string ext = base.substr(4);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext == ".DAT";
}

std::string dataFileNameRule(const std::string& path) {
  return path +
         ": spectrum cannot find this data file: its name must be a four-character stem, a letter and "
         "three more letters or digits (A001, the letter A and file number 001), followed by .DAT, "
         "as in A001.DAT, optionally in a folder";
}

// Expects a path that isDataFileName accepts, as the digits are taken by position. Index 0 gives
// the same name back.
std::string splitName(const std::string& path, int index) {
  size_t base = baseStart(path);
  std::string digits = path.substr(base + 1, 3);
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return "";
  int number = std::stoi(digits) + index;
  if (number > 999) return "";
  std::string text = std::to_string(number);
  // Pads to three digits, so A001 with index 1 goes from "2" to "002". The limit of 999 above
  // keeps the subtraction from wrapping.
  text.insert(0, 3 - text.size(), '0');
  std::string name = path;
  name.replace(base + 1, 3, text);
  return name;
}

}  // namespace dataimport
