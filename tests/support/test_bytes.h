// Builders of the bytes the tests expect: fields, data files, console and listing lines.
//
// Little-endian fields and whole
// data files, console lines under the control-character discipline (every
// line begins with its control action, CR LF for a new line or CR alone for
// an overwrite, and a field nX before the text puts it at column n), the
// utilities' recurring lines, and the lines and numbers of listing files.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

/// The environment of a spectrum run that writes its scratch files, whatever
/// SPECTRUM_SCRATCH the tests themselves run under: for the tests of those files.
inline const std::vector<std::pair<std::string, std::string>> kScratchFiles{{"SPECTRUM_SCRATCH", "files"}};

/// Byte values as the string a stream or file holds them in.
inline std::string asString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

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

/// A data file of 16-bit counts whose every record holds `record` (two
/// channels: the values of both, interleaved in pairs).
inline std::string countFile(int channels, const std::vector<int>& record, int numrec, int32_t micros, int gain0 = 0,
                             int gain1 = 0) {
  std::string s = dataHeader(channels, static_cast<int32_t>(2 * record.size()), numrec, micros, gain0, gain1);
  for (int r = 0; r < numrec; ++r)
    for (int v : record) s += le16(v);
  return s;
}

/// A data file of single-precision values whose every record holds `record`.
inline std::string realFile(int channels, const std::vector<float>& record, int numrec, int32_t micros) {
  std::string s = dataHeader(channels, static_cast<int32_t>(4 * record.size()), numrec, micros);
  for (int r = 0; r < numrec; ++r)
    for (float v : record) s += f32(v);
  return s;
}

/// A two-channel data file of 16-bit counts: the series x and y interleaved in pairs, records of n pairs.
inline std::string pairedCountFile(const std::vector<int>& x, const std::vector<int>& y, int n, int32_t micros,
                                   int gain0 = 0, int gain1 = 0) {
  std::string s = dataHeader(2, 4 * n, static_cast<int>(x.size()) / n, micros, gain0, gain1);
  for (size_t i = 0; i < x.size(); ++i) s += le16(x[i]) + le16(y[i]);
  return s;
}

/// A two-channel data file of single-precision values: x and y interleaved in pairs, records of n pairs.
inline std::string pairedRealFile(const std::vector<float>& x, const std::vector<float>& y, int n, int32_t micros) {
  std::string s = dataHeader(2, 8 * n, static_cast<int>(x.size()) / n, micros);
  for (size_t i = 0; i < x.size(); ++i) s += f32(x[i]) + f32(y[i]);
  return s;
}

/// A one-channel data file of 16-bit counts: 8 points per record, 2 records,
/// 1000 µs, gain code 0; `offset` is added to every count.
inline std::string smallCountFile(int offset = 0) {
  const std::vector<int> counts = {10, 30, -20, 5, 40, -35, 0, 12, -8, 22, 17, -40, 3, 9, -1, 25};
  std::string b = dataHeader(1, 16, 2, 1000);
  for (int c : counts) b += le16(c + offset);
  return b;
}

/// n blanks.
inline std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }
/// An empty console line.
inline std::string E() { return "\r\n"; }
/// A new console line whose text follows the field nX (n = 1: column 1; n > 1: column n).
inline std::string at(int n, const std::string& text) { return "\r\n" + blanks(n - 1) + text; }
/// The console line "+", (n−1)X, text: overwrites the current line.
inline std::string over(int n, const std::string& text) { return "\r" + blanks(n - 1) + text; }
/// A new console line showing `text` from column 1.
inline std::string line(const std::string& text) { return at(1, text); }

/// A prompt after an empty line.
inline std::string ask(const std::string& text) { return E() + line(text); }
/// A utility's 21 empty lines and its banner at column `col`.
inline std::string banner(int col, const std::string& text) {
  std::string s;
  for (int k = 0; k < 21; ++k) s += E();
  return s + at(col, text);
}
/// The closing line after `n` blanks, on a line of its own.
inline std::string closing(int n, const std::string& text) { return "\r\n" + blanks(n) + text + "\r\n"; }
/// An empty line, the end of a successful run.
inline std::string success(int n) { return E() + closing(n, "Program terminated successfully."); }
/// A utility's file failure: empty line, message at column 25, empty line, closing line.
inline std::string fileFailure(const std::string& message) {
  return E() + at(25, message) + E() + closing(23, "Program terminated unsuccessfully.");
}
/// The file failure with the system's reason for it on the line after the message, also at column 25.
inline std::string fileFailure(const std::string& message, const std::string& reason) {
  return E() + at(25, message) + at(25, reason) + E() + closing(23, "Program terminated unsuccessfully.");
}
/// The three lines refusing a stem that does not begin with a letter, after an empty line.
inline std::string badStem(const std::string& stem) {
  return E() + line("Filename " + stem + " began with") +
         line("the nonalphabetic character " + stem.substr(0, 1) + ".") + line("Re-enter the filename correctly.");
}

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
