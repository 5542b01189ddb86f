// Values as the JSON summaries write them.
#pragma once

#include <string>

namespace specan {

/// A JSON string: the text in double quotes, '"' and '\' escaped by a
/// backslash, control characters as \u00XX, every other byte as it is.
std::string jsonString(const std::string& text);

/// A JSON number as numberText writes it, or null when not finite.
std::string jsonNumber(double value);

}  // namespace specan
