// Expected console bytes of the file-making utilities, written from their
// line layouts: every line begins with its control action (CR LF for a new
// line, CR alone for an overwrite) and shows its text from column 1; a field
// nX before the text puts the text at column n.
#pragma once

#include <cstring>
#include <string>

namespace screen {

/// A new line showing `text`.
inline std::string line(const std::string& text) { return "\r\n" + text; }
/// An empty line.
inline std::string empty() { return "\r\n"; }
/// A new line whose text starts at column `col`.
inline std::string at(int col, const std::string& text) {
  return "\r\n" + std::string(static_cast<size_t>(col - 1), ' ') + text;
}
/// The current line overwritten by `text` starting at column `col`.
inline std::string over(int col, const std::string& text) {
  return "\r" + std::string(static_cast<size_t>(col - 1), ' ') + text;
}
/// A prompt after an empty line.
inline std::string ask(const std::string& text) { return empty() + line(text); }
/// 21 empty lines and the banner at column `col`.
inline std::string banner(int col, const std::string& text) {
  std::string s;
  for (int k = 0; k < 21; ++k) s += empty();
  return s + at(col, text);
}
/// The closing line after `blanks` blanks, on a line of its own.
inline std::string closing(int blanks, const std::string& text) {
  return "\r\n" + std::string(static_cast<size_t>(blanks), ' ') + text + "\r\n";
}
/// An empty line, the end of a successful run.
inline std::string success(int blanks) {
  return empty() + closing(blanks, "Program terminated successfully.");
}
/// The file failure: empty line, message at column 25, empty line, closing line.
inline std::string fileFailure(const std::string& message) {
  return empty() + at(25, message) + empty() + closing(23, "Program terminated unsuccessfully.");
}
/// The file failure with the system's reason for it on the line after the message, also at column 25.
inline std::string fileFailure(const std::string& message, const std::string& reason) {
  return empty() + at(25, message) + at(25, reason) + empty() +
         closing(23, "Program terminated unsuccessfully.");
}
/// The three lines refusing a stem that does not begin with a letter, after an empty line.
inline std::string badStem(const std::string& stem) {
  return empty() + line("Filename " + stem + " began with") +
         line("the nonalphabetic character " + stem.substr(0, 1) + ".") +
         line("Re-enter the filename correctly.");
}

/// Little-endian bytes.
inline std::string i16(int v) {
  unsigned u = static_cast<unsigned>(v) & 0xFFFFu;
  return std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}
inline std::string i32(long v) {
  unsigned long u = static_cast<unsigned long>(v) & 0xFFFFFFFFul;
  std::string s;
  for (int k = 0; k < 4; ++k) s += static_cast<char>((u >> (8 * k)) & 0xFF);
  return s;
}
inline std::string f32(float v) {
  unsigned int u;
  std::memcpy(&u, &v, 4);
  return i32(static_cast<long>(u));
}
/// A data file header: the four scalar fields and the eight gain codes.
inline std::string header(int channels, long recordSize, int records, long micros,
                          const int (&gains)[8]) {
  std::string s = i16(channels) + i32(recordSize) + i16(records) + i32(micros);
  for (int g : gains) s += i16(g);
  return s;
}

}  // namespace screen
