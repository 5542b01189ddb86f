// Fuzz target: console answers. Every value of the input is parsed as an
// integer and as a real and compared with an independent reading; then the
// input's lines are typed as answers to line, text, letter, numeric and
// four-character name questions, each compared with what it should give.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/answers.h"
#include "common/fields.h"
#include "common/free_form.h"
#include "common/program_io.h"
#include "common/utility_dialogue.h"
#include "fuzz_support.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// [+-] 1 to 18 digits, and its value.
bool modelInteger(const std::string& token, long long& value) {
  size_t k = !token.empty() && (token[0] == '+' || token[0] == '-') ? 1 : 0;
  if (token.size() == k || token.size() - k > 18) return false;
  long long v = 0;
  for (size_t i = k; i < token.size(); ++i) {
    if (!isDigit(token[i])) return false;
    v = v * 10 + (token[i] - '0');
  }
  value = k == 1 && token[0] == '-' ? -v : v;
  return true;
}

/// [+-] (digits [. [digits]] | . digits) [(E|e|D|d) [+-] digits], as a state machine.
bool modelRealGrammar(const std::string& token) {
  enum State { start, sign, whole, point, fraction, exponent, exponentSign, exponentDigits } s = start;
  bool mantissaDigit = false;
  for (char c : token) {
    switch (s) {
      case start:
        if (c == '+' || c == '-') {
          s = sign;
          break;
        }
        [[fallthrough]];
      case sign:
        if (isDigit(c)) {
          s = whole;
          mantissaDigit = true;
        } else if (c == '.')
          s = point;
        else
          return false;
        break;
      case whole:
        if (isDigit(c)) break;
        if (c == '.') {
          s = point;
          break;
        }
        [[fallthrough]];
      case point:
      case fraction:
        if (isDigit(c)) {
          s = fraction;
          mantissaDigit = true;
          break;
        }
        if (!mantissaDigit) return false;
        if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
          s = exponent;
          break;
        }
        return false;
      case exponent:
        if (c == '+' || c == '-') {
          s = exponentSign;
          break;
        }
        [[fallthrough]];
      case exponentSign:
      case exponentDigits:
        if (!isDigit(c)) return false;
        s = exponentDigits;
        break;
    }
  }
  return mantissaDigit && s != exponent && s != exponentSign;
}

/// The parsed real is the single-precision value nearest to the decimal one.
void checkNearest(const std::string& token, float value) {
  std::string text = token;
  for (char& c : text)
    if (c == 'D' || c == 'd') c = 'E';
  double exact = std::strtod(text.c_str(), nullptr);
  double slack = std::fabs(exact) * DBL_EPSILON + DBL_TRUE_MIN;
  double own = std::fabs(exact - value);
  float below = std::nextafter(value, -INFINITY), above = std::nextafter(value, INFINITY);
  if (std::isfinite(below)) FUZZ_CHECK(own <= std::fabs(exact - below) + slack);
  if (std::isfinite(above)) FUZZ_CHECK(own <= std::fabs(exact - above) + slack);
}

void checkToken(const std::string& token) {
  long long expectedInteger = 0, integer = 0;
  bool isInteger = freeform::parseInteger(token, integer);
  FUZZ_CHECK(isInteger == modelInteger(token, expectedInteger));
  if (isInteger) FUZZ_CHECK(integer == expectedInteger);

  float real = 0.0f;
  bool isReal = freeform::parseReal(token, real);
  bool grammar = modelRealGrammar(token);
  FUZZ_CHECK(!isReal || grammar);
  if (isReal) {
    FUZZ_CHECK(std::isfinite(real));
    checkNearest(token, real);
  } else if (grammar) {
    // Refused only beyond the single-precision range.
    std::string text = token;
    for (char& c : text)
      if (c == 'D' || c == 'd') c = 'E';
    FUZZ_CHECK(std::fabs(std::strtod(text.c_str(), nullptr)) > FLT_MAX);
  }
  if (isInteger) FUZZ_CHECK(isReal && real == static_cast<float>(integer));
}

/// The lines as typed answers: the line end and one carriage return before it dropped.
std::vector<std::string> modelAnswers(const std::string& text) { return fuzzsupport::modelLines(text, true); }

using fuzzsupport::modelTokens;

std::string upperStem(const std::string& line) {
  std::string stem = line;
  stem.resize(4, ' ');
  for (char& c : stem)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return stem;
}

/// Numeric question on `line`: integers within [min, max] when every token is one, else reals
/// when every token is one, else the line read as text (a malformed answer would end the program).
void numericAnswer(const std::vector<std::string>& tokens, const std::string& line, int32_t min, int32_t max) {
  size_t count = tokens.size();
  bool integers = count > 0, reals = count > 0;
  std::vector<long long> expectedIntegers;
  std::vector<float> expectedReals;
  for (const std::string& t : tokens) {
    long long v = 0;
    float r = 0.0f;
    integers = integers && modelInteger(t, v) && v >= min && v <= max;
    expectedIntegers.push_back(v);
    reals = reals && freeform::parseReal(t, r);
    expectedReals.push_back(r);
  }
  if (integers) {
    std::vector<int32_t> got = answers::readIntegers(count, min, max);
    FUZZ_CHECK(got.size() == count);
    for (size_t k = 0; k < count; ++k) FUZZ_CHECK(got[k] == expectedIntegers[k]);
  } else if (reals) {
    std::vector<float> got = answers::readReals(count);
    FUZZ_CHECK(got.size() == count);
    FUZZ_CHECK(std::memcmp(got.data(), expectedReals.data(), count * sizeof(float)) == 0);
  } else {
    FUZZ_CHECK(answers::readLine() == line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::quietConsole();
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines = modelAnswers(text);
  for (const std::string& line : lines) {
    std::vector<std::string> tokens = freeform::split(line);
    FUZZ_CHECK(tokens == modelTokens(line));
    for (const std::string& token : tokens) checkToken(token);
  }

  // The answers come from the input, as from a file: not a terminal.
  fuzzsupport::MemoryFile file(text);
  programio::ProgramIo io(23, stdout, file.get());
  programio::ProgramIo& previous = programio::install(io);
  size_t k = 0;
  while (k < lines.size()) {
    const std::string& line = lines[k];
    switch (k % 6) {
      case 0: FUZZ_CHECK(answers::readLine() == line); break;
      case 1: {
        std::string expected = line;
        expected.resize(72, ' ');
        FUZZ_CHECK(answers::readText(72) == expected);
        break;
      }
      case 2: FUZZ_CHECK(answers::readLetter() == (line.empty() ? ' ' : line[0])); break;
      case 3: numericAnswer(modelTokens(line), line, -32768, 32767); break;
      case 4: numericAnswer(modelTokens(line), line, INT32_MIN, INT32_MAX); break;
      case 5: {
        // The name answer asks again until a stem begins with a letter; without one left
        // in the input it would end the program at the end of it, so it is asked only then.
        size_t accepted = k;
        while (accepted < lines.size() &&
               !(upperStem(lines[accepted])[0] >= 'A' && upperStem(lines[accepted])[0] <= 'Z'))
          ++accepted;
        if (accepted == lines.size()) {
          FUZZ_CHECK(answers::readLine() == line);
          break;
        }
        std::string stem =
            utility::askStem(answers::prompt("Enter name : "),
                             (k & 1) != 0 ? answers::EmptyLineAfter::everyAnswer : answers::EmptyLineAfter::none);
        FUZZ_CHECK(stem == upperStem(lines[accepted]));
        k = accepted;
        break;
      }
    }
    ++k;
  }
  programio::install(previous);
  return 0;
}
