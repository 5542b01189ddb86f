// Answers typed at the console: whole lines as fixed-length text, single
// letters (the first column) and free-form numbers.
//
// End of input while a question waits ends the program with a message that
// names the problem and the unsuccessful closing line
// (ending::answerFailureBlanks()). So does a numeric answer that is not a
// number, holds too few values or lies outside its range, when the answers
// come from a file or a pipe: there a wrong answer would shift every later
// one. When they come from a terminal, such an answer prints the same
// message and the question is asked again. The choice is made in one place,
// refuseNumeric in answers.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace answers {

/// Reads answers from this stream instead of standard input (for tests).
void setInput(std::FILE* stream);

/// One typed line without its line end; ends the program at end of input.
std::string readLine();
/// One typed line as text of exactly `length` characters (padded with blanks or cut).
std::string readText(size_t length);
/// The first column of one typed line; a blank for an empty line.
char readLetter();
/// True when the answers come from a terminal: unusable numeric answers are then asked again.
bool fromTerminal();

// Numeric answers that tell whether they could be used, for questions that
// show themselves again in their own loop. Each reads one typed line. An
// unusable answer prints an empty line and the line naming the problem; then
// from a file or a pipe the program ends (as with the read functions below),
// and from a terminal the result is empty: the caller asks its question again.

/// `count` integers from one typed line, each within [min, max]; empty when refused at a terminal.
std::optional<std::vector<int32_t>> tryIntegers(size_t count, int32_t min, int32_t max);
/// One 16-bit integer answer; empty when refused at a terminal.
std::optional<int16_t> tryInt16();
/// One 32-bit integer answer; empty when refused at a terminal.
std::optional<int32_t> tryInt32();
/// `count` single-precision reals from one typed line; empty when refused at a terminal.
std::optional<std::vector<float>> tryReals(size_t count);
/// One single-precision real answer; empty when refused at a terminal.
std::optional<float> tryReal();

// Numeric answers that are always usable: from a terminal an unusable answer
// is refused as above, then an empty line and the prompt line on which it was
// typed (the console's last record before the answer) are shown again and a
// new answer is read, until one can be used.

/// `count` integers from one typed line, each within [min, max].
std::vector<int32_t> readIntegers(size_t count, int32_t min, int32_t max);
/// One 16-bit integer answer.
int16_t readInt16();
/// One 32-bit integer answer.
int32_t readInt32();
/// `count` single-precision reals from one typed line.
std::vector<float> readReals(size_t count);
/// One single-precision real answer.
float readReal();

/// Splits a free-form line into its values: blanks and commas separate them.
std::vector<std::string> splitFreeForm(std::string_view line);
/// An integer without fraction or exponent: [+-]digits. False when malformed.
bool parseInteger(std::string_view token, long long& value);
/// A real number: 5, 5., .5, -1.5E-3, 1.5D-3 (correctly rounded to single). False when malformed.
bool parseReal(std::string_view token, float& value);

}  // namespace answers
