// Reading answers from the installed answer source, refusing unusable ones, and the re-asked questions.
#include "answers.h"

#include <limits>

#include "console.h"
#include "ending.h"
#include "free_form.h"
#include "names.h"
#include "program_io.h"

namespace answers {
namespace {

using fields::Line;

/// Prints the reason between an empty line and the closing line, and ends.
[[noreturn]] void answerFailure(const std::string& reason) {
  programio::ProgramIo& io = programio::current();
  io.console.write(Line().slash().x(1).t(reason));
  ending::failure(io.answerFailureBlanks);
}

/// The one decision on an unusable numeric answer: from a file or a pipe the
/// program ends as answerFailure does; from a terminal the reason is printed
/// in the same lines and the caller asks again.
void refuseNumeric(const std::string& reason) {
  programio::ProgramIo& io = programio::current();
  if (!io.answers.fromTerminal) answerFailure(reason);
  io.console.write(Line().slash().x(1).t(reason));
}

/// Asks until `attempt` gives a usable answer, showing an empty line and the
/// prompt line again after each refusal (which only a terminal gets back from).
template <class T, class Attempt>
T untilUsable(Attempt attempt) {
  console::Console& con = console::out();
  const std::string prompt = con.lastRecord();
  for (;;) {
    if (std::optional<T> value = attempt()) return *value;
    con.write(Line());
    con.record(prompt);
  }
}

/// The first `count` values of one typed line; empty when the line holds fewer (refused).
std::optional<std::vector<std::string>> takeValues(size_t count, const char* kind) {
  std::string line = readLine();
  std::vector<std::string> tokens = freeform::split(line);
  if (tokens.size() < count) {
    refuseNumeric(std::string("Input error: expected ") + std::to_string(count) + " " + kind + (count == 1 ? "" : "s") +
                  ", found " + std::to_string(tokens.size()) + " in the answer \"" + line + "\".");
    return std::nullopt;
  }
  tokens.resize(count);
  return tokens;
}

/// `count` integers from one typed line, each within [min, max]; empty when refused at a terminal.
std::optional<std::vector<int32_t>> tryIntegers(size_t count, int32_t min, int32_t max) {
  std::optional<std::vector<std::string>> tokens = takeValues(count, "integer");
  if (!tokens) return std::nullopt;
  std::vector<int32_t> values;
  for (const std::string& token : *tokens) {
    long long v = 0;
    if (!freeform::parseInteger(token, v)) {
      refuseNumeric("Input error: \"" + token + "\" is not an integer.");
      return std::nullopt;
    }
    if (v < min || v > max) {
      refuseNumeric("Input error: " + token + " lies outside " + std::to_string(min) + " ... " + std::to_string(max) +
                    ".");
      return std::nullopt;
    }
    values.push_back(static_cast<int32_t>(v));
  }
  return values;
}

/// One integer within [min, max]; empty when refused at a terminal.
std::optional<int32_t> tryInteger(int32_t min, int32_t max) {
  std::optional<std::vector<int32_t>> v = tryIntegers(1, min, max);
  if (!v) return std::nullopt;
  return (*v)[0];
}

std::optional<int32_t> tryInt32() {
  return tryInteger(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

/// `count` single-precision reals from one typed line; empty when refused at a terminal.
std::optional<std::vector<float>> tryReals(size_t count) {
  std::optional<std::vector<std::string>> tokens = takeValues(count, "number");
  if (!tokens) return std::nullopt;
  std::vector<float> values;
  for (const std::string& token : *tokens) {
    float v = 0.0f;
    if (!freeform::parseReal(token, v)) {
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

/// The empty line of a question after an answer, as `after` asks for it.
void emptyLineAfter(EmptyLineAfter after, bool accepted) {
  if (after == EmptyLineAfter::everyAnswer || (accepted && after == EmptyLineAfter::acceptedAnswer))
    console::out().write(Line());
}

}  // namespace

fields::Line prompt(std::string_view text) { return Line().slash().x(1).t(text).dollar(); }

fields::Line promptHere(std::string_view text) { return Line().x(1).t(text).dollar(); }

std::string readLine() {
  programio::ProgramIo& io = programio::current();
  io.console.flush();
  std::string line;
  const freeform::LineRead read = freeform::readLine(io.answers.stream, line);
  if (read == freeform::LineRead::end) answerFailure("Input error: end of input while an answer was expected.");
  ++io.answers.linesRead;
  if (read == freeform::LineRead::tooLong)
    answerFailure("Input error: line " + std::to_string(io.answers.linesRead) + " of standard input is longer than " +
                  std::to_string(freeform::kLongestLine) + " characters.");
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

std::optional<int16_t> tryInt16() {
  std::optional<int32_t> v = tryInteger(std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
  if (!v) return std::nullopt;
  return static_cast<int16_t>(*v);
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

char askLetter(const fields::Line& prompt, std::string_view accepted, EmptyLineAfter after) {
  for (;;) {
    console::out().write(prompt);
    char answer = names::upper(readLetter());
    bool ok = answer != ' ' && accepted.find(answer) != std::string_view::npos;
    emptyLineAfter(after, ok);
    if (ok) return answer;
  }
}

char askAlphabetic(const fields::Line& prompt) {
  for (;;) {
    console::out().write(prompt);
    char letter = names::upper(readLetter());
    if (letter >= 'A' && letter <= 'Z') return letter;
    console::out().write(Line().x(1).t("Enter an alphabetic character (A-Z).").slash());
  }
}

int16_t askOneOrTwo(const fields::Line& prompt, EmptyLineAfter after) {
  for (;;) {
    console::out().write(prompt);
    int16_t n = readInt16();
    bool ok = n == 1 || n == 2;
    emptyLineAfter(after, ok);
    if (ok) return n;
  }
}

}  // namespace answers
