// Free-form text: the line reader and the integer and real grammars of the values.
#include "free_form.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace freeform {
namespace {

// Empty text counts as no digits, so parseInteger refuses a lone sign and parseReal refuses an
// exponent letter with nothing after it, such as 1E.
bool isDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

LineRead readLine(std::FILE* stream, std::string& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(stream)) != EOF) {
    any = true;
    if (c == '\n') return LineRead::line;
    // Tested before the append, so a line of exactly kLongestLine characters still passes. The
    // character that exceeds the limit is already consumed and not stored; the rest of the line
    // stays in the stream.
    if (line.size() == kLongestLine) return LineRead::tooLong;
    line += static_cast<char>(c);
  }
  return any ? LineRead::line : LineRead::end;
}

std::vector<std::string> split(std::string_view line) {
  std::vector<std::string> tokens;
  std::string current;
  bool inToken = false;
  for (char c : line) {
    if (c == ' ' || c == ',' || c == '\t' || c == '\r') {
      // A run of separators yields no empty values: "1, ,2" gives two tokens.
      if (inToken) tokens.push_back(current);
      current.clear();
      inToken = false;
    } else {
      current += c;
      inToken = true;
    }
  }
  if (inToken) tokens.push_back(current);
  return tokens;
}

bool parseInteger(std::string_view token, long long& value) {
  std::string_view digits = token;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // Any 18 digits fit a long long, whose maximum has 19, so strtoll cannot overflow; leading zeros
  // count towards the 18.
  if (!isDigits(digits) || digits.size() > 18) return false;
  value = std::strtoll(std::string(token).c_str(), nullptr, 10);
  return true;
}

bool parseReal(std::string_view token, float& value) {
  // Grammar: [+-] (digits [. [digits]] | . digits) [(E|D) [+-] digits]
  std::string text(token);
  size_t k = 0;
  if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
  size_t intStart = k;
  while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
  size_t intDigits = k - intStart;
  size_t fracDigits = 0;
  if (k < text.size() && text[k] == '.') {
    ++k;
    size_t fracStart = k;
    while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
    fracDigits = k - fracStart;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." and "+" do not.
  if (intDigits + fracDigits == 0) return false;
  if (k < text.size()) {
    char e = static_cast<char>(std::toupper(static_cast<unsigned char>(text[k])));
    if (e != 'E' && e != 'D') return false;
    // strtof does not know the D exponent, so 1.5D-3 is converted as 1.5E-3.
    text[k] = 'E';
    ++k;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
    if (!isDigits(std::string_view(text).substr(k))) return false;
  }
  // On overflow value is still overwritten, with an infinity, before false is returned; the
  // earlier refusals leave it untouched.
  value = std::strtof(text.c_str(), nullptr);
  // A value beyond the single-precision range has no float to stand for it.
  return std::isfinite(value);
}

}  // namespace freeform
