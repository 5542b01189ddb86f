// Pieces the three file-making utilities share: prompts after an empty line,
// the banner after 21 empty lines, and the end after a file failure.
#pragma once

#include <string_view>

#include "fields.h"

namespace utility {

/// Blanks before "Program terminated unsuccessfully." after a file failure.
inline constexpr int kFailureBlanks = 23;

/// An empty line, then the prompt text from column 1, left open for the answer.
fields::Line prompt(std::string_view text);
/// The prompt text from column 1 without a preceding empty line.
fields::Line promptHere(std::string_view text);
/// 21 empty lines, then the banner text after `indent` blank columns.
fields::Line banner(int indent, std::string_view text);

/// Prints an empty line, the message at column 25 and an empty line, then
/// ends with "Program terminated unsuccessfully." after 23 blanks (status 1).
[[noreturn]] void fileFailure(std::string_view message);

}  // namespace utility
