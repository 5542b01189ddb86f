#include "answers.h"

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "console.h"
#include "ending.h"
#include "fields.h"
#include "text_values.h"

namespace answers {
namespace {

std::FILE* g_input = stdin;

/// Prints the reason between an empty line and the closing line, and ends.
[[noreturn]] void answerFailure(const std::string& reason) {
  console::Console& con = console::out();
  con.write(fields::Line().slash().x(1).t(reason));
  ending::failure(ending::answerFailureBlanks());
}

/// The one decision on an unusable numeric answer: from a file or a pipe the
/// program ends as answerFailure does; from a terminal the reason is printed
/// in the same lines and the caller asks again.
void refuseNumeric(const std::string& reason) {
  if (!fromTerminal()) answerFailure(reason);
  console::out().write(fields::Line().slash().x(1).t(reason));
}

/// Asks until `attempt` gives a usable answer, showing an empty line and the
/// prompt line again after each refusal (which only a terminal gets back from).
template <class T, class Attempt>
T untilUsable(Attempt attempt) {
  console::Console& con = console::out();
  const std::string prompt = con.lastRecord();
  for (;;) {
    if (std::optional<T> value = attempt()) return *value;
    con.write(fields::Line());
    con.record(prompt);
  }
}

bool isDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

/// The first `count` values of one typed line; empty when the line holds fewer (refused).
std::optional<std::vector<std::string>> takeValues(size_t count, const char* kind) {
  std::string line = readLine();
  std::vector<std::string> tokens = splitFreeForm(line);
  if (tokens.size() < count) {
    refuseNumeric(std::string("Input error: expected ") + std::to_string(count) + " " + kind +
                  (count == 1 ? "" : "s") + ", found " + std::to_string(tokens.size()) +
                  " in the answer \"" + line + "\".");
    return std::nullopt;
  }
  tokens.resize(count);
  return tokens;
}

}  // namespace

void setInput(std::FILE* stream) { g_input = stream; }

bool fromTerminal() { return ::isatty(::fileno(g_input)) == 1; }

std::string readLine() {
  console::out().flush();
  std::string line;
  if (!textvalues::readFileLine(g_input, line)) answerFailure("Input error: end of input while an answer was expected.");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string readText(size_t length) {
  std::string text = readLine();
  text.resize(length, ' ');
  return text;
}

char readLetter() {
  std::string line = readLine();
  return line.empty() ? ' ' : line.front();
}

std::optional<std::vector<int32_t>> tryIntegers(size_t count, int32_t min, int32_t max) {
  std::optional<std::vector<std::string>> tokens = takeValues(count, "integer");
  if (!tokens) return std::nullopt;
  std::vector<int32_t> values;
  for (const std::string& token : *tokens) {
    long long v = 0;
    if (!parseInteger(token, v)) {
      refuseNumeric("Input error: \"" + token + "\" is not an integer.");
      return std::nullopt;
    }
    if (v < min || v > max) {
      refuseNumeric("Input error: " + token + " lies outside " + std::to_string(min) + " ... " +
                    std::to_string(max) + ".");
      return std::nullopt;
    }
    values.push_back(static_cast<int32_t>(v));
  }
  return values;
}

std::optional<int16_t> tryInt16() {
  std::optional<std::vector<int32_t>> v =
      tryIntegers(1, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
  if (!v) return std::nullopt;
  return static_cast<int16_t>((*v)[0]);
}

std::optional<int32_t> tryInt32() {
  std::optional<std::vector<int32_t>> v =
      tryIntegers(1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  if (!v) return std::nullopt;
  return (*v)[0];
}

std::optional<std::vector<float>> tryReals(size_t count) {
  std::optional<std::vector<std::string>> tokens = takeValues(count, "number");
  if (!tokens) return std::nullopt;
  std::vector<float> values;
  for (const std::string& token : *tokens) {
    float v = 0.0f;
    if (!parseReal(token, v)) {
      refuseNumeric("Input error: \"" + token + "\" is not a number.");
      return std::nullopt;
    }
    values.push_back(v);
  }
  return values;
}

std::optional<float> tryReal() {
  std::optional<std::vector<float>> v = tryReals(1);
  if (!v) return std::nullopt;
  return (*v)[0];
}

std::vector<int32_t> readIntegers(size_t count, int32_t min, int32_t max) {
  return untilUsable<std::vector<int32_t>>([&] { return tryIntegers(count, min, max); });
}

int16_t readInt16() { return untilUsable<int16_t>(tryInt16); }

int32_t readInt32() { return untilUsable<int32_t>(tryInt32); }

std::vector<float> readReals(size_t count) {
  return untilUsable<std::vector<float>>([&] { return tryReals(count); });
}

float readReal() { return untilUsable<float>(tryReal); }

std::vector<std::string> splitFreeForm(std::string_view line) {
  std::vector<std::string> tokens;
  std::string current;
  bool inToken = false;
  for (char c : line) {
    if (c == ' ' || c == ',' || c == '\t' || c == '\r') {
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
  if (intDigits + fracDigits == 0) return false;
  if (k < text.size()) {
    char e = static_cast<char>(std::toupper(static_cast<unsigned char>(text[k])));
    if (e != 'E' && e != 'D') return false;
    text[k] = 'E';
    ++k;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
    if (!isDigits(std::string_view(text).substr(k))) return false;
  }
  value = std::strtof(text.c_str(), nullptr);
  // A value beyond the single-precision range has no float to stand for it.
  return std::isfinite(value);
}

}  // namespace answers
