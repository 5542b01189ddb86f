// Building blocks of the expected bytes in the tests: little-endian fields of
// data files, console lines under the control-character discipline, and the
// lines and numbers of listing files.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

/// A 16-bit little-endian field.
inline std::string le16(int v) {
  std::string b(2, '\0');
  b[0] = static_cast<char>(v & 0xff);
  b[1] = static_cast<char>((v >> 8) & 0xff);
  return b;
}

/// A 32-bit little-endian field.
inline std::string le32(int64_t v) {
  std::string b(4, '\0');
  for (int k = 0; k < 4; ++k) b[static_cast<size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xff);
  return b;
}

/// A single-precision value, little-endian.
inline std::string f32(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return le32(u);
}

/// The 28-byte data file header: the four scalars, then eight gain codes (slots 0 and 1 given).
inline std::string dataHeader(int channels, int32_t recordSize, int numrec, int32_t micros, int gain0 = 0,
                              int gain1 = 0) {
  std::string h = le16(channels) + le32(recordSize) + le16(numrec) + le32(micros) + le16(gain0) + le16(gain1);
  for (int k = 2; k < 8; ++k) h += le16(0);
  return h;
}

/// n blanks.
inline std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }
/// An empty console line.
inline std::string E() { return "\r\n"; }
/// A new console line whose text follows the field nX (n = 1: column 1; n > 1: column n).
inline std::string at(int n, const std::string& text) { return "\r\n" + blanks(n - 1) + text; }
/// The console line "+", (n−1)X, text: overwrites the current line.
inline std::string over(int n, const std::string& text) { return "\r" + blanks(n - 1) + text; }

/// True when `needle` stands in `hay`.
inline bool contains(const std::string& hay, const std::string& needle) {
  return hay.find(needle) != std::string::npos;
}

/// The lines of a listing, split at CR LF; a last line without CR LF is marked "<no CR LF>".
inline std::vector<std::string> listingLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(start) + "<no CR LF>");
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

/// The blank-separated numbers of a line; a field of asterisks or other text gives NaN.
inline std::vector<double> numbers(const std::string& line) {
  std::vector<double> v;
  size_t k = 0;
  while (k < line.size()) {
    while (k < line.size() && line[k] == ' ') ++k;
    if (k == line.size()) break;
    size_t end = line.find(' ', k);
    std::string token = line.substr(k, end == std::string::npos ? std::string::npos : end - k);
    char* stop = nullptr;
    double d = std::strtod(token.c_str(), &stop);
    v.push_back(*stop == '\0' ? d : std::nan(""));
    k = end == std::string::npos ? line.size() : end;
  }
  return v;
}

}  // namespace testsupport
