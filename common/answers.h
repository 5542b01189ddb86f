// Questions and answers at the console: prompts, typed answers and re-asked questions.
//
// The prompt lines, answers read as
// fixed-length text, as single letters (the first column) or as free-form
// numbers, and the questions asked again until their answer is accepted.
//
// The answers come from the installed ProgramIo (program_io.h). End of input
// while a question waits ends the program with a message that names the
// problem and the unsuccessful closing line after the ProgramIo's
// answerFailureBlanks. So does a numeric answer that is not a number, holds
// too few values or lies outside its range, when the answers come from a file
// or a pipe: there a wrong answer would shift every later one. When they come
// from a terminal, such an answer prints the same message and the question is
// asked again. The choice is made in one place, refuseNumeric in answers.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fields.h"

namespace answers {

/// An empty line, then the prompt text from column 1, left open for the answer.
fields::Line prompt(std::string_view text);
/// The prompt text from column 1, left open for the answer, without an empty line before it.
fields::Line promptHere(std::string_view text);

/// One typed line without its line end; ends the program at end of input.
std::string readLine();
/// One typed line as text of exactly `length` characters (padded with blanks or cut).
std::string readText(size_t length);
/// The first column of one typed line; a blank for an empty line.
char readLetter();

/// One 16-bit integer answer, for a question that shows itself again in its
/// own loop: an unusable answer prints an empty line and the line naming the
/// problem; then from a file or a pipe the program ends, and from a terminal
/// the result is empty and the caller asks its question again.
std::optional<int16_t> tryInt16();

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

/// Whether a question prints an empty line after its answer.
enum class EmptyLineAfter {
  none,            ///< never
  acceptedAnswer,  ///< after the answer that is accepted only
  everyAnswer,     ///< after every answer, before it is tested
};

/// Shows `prompt` and reads a letter until it is one of `accepted` (upper-case
/// letters; the lower-case form of each counts as it). Any other answer, a
/// blank line included, shows the prompt again. Returns the upper-case letter.
char askLetter(const fields::Line& prompt, std::string_view accepted, EmptyLineAfter after = EmptyLineAfter::none);
/// Shows `prompt` until the letter typed, upper-cased, is A to Z; each other
/// answer prints 1X, "Enter an alphabetic character (A-Z).", and an empty line.
char askAlphabetic(const fields::Line& prompt);
/// Shows `prompt` and reads an integer until it is 1 or 2.
int16_t askOneOrTwo(const fields::Line& prompt, EmptyLineAfter after = EmptyLineAfter::none);

}  // namespace answers
