// Answers typed at the console: whole lines as fixed-length text, single
// letters (the first column) and free-form numbers.
//
// End of input while a question waits, and a numeric answer that is missing
// or malformed, end the program with a message that names the problem and
// the unsuccessful closing line (ending::answerFailureBlanks()).
#pragma once

#include <cstdint>
#include <cstdio>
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
