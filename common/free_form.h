// Free-form text: lines of a stream and the integer and real values of a line.
//
// Lines of a stream, and the values
// of a line, separated by blanks or commas, as integers or reals.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace freeform {

/// The longest line the readers take, line end not counted: far beyond any
/// real answer, configuration line or line of samples, and a bound on the
/// memory a stream without line ends (/dev/zero) can take.
inline constexpr size_t kLongestLine = 65536;

/// What a line read found.
enum class LineRead {
  line,     ///< a line (a last line without a line end counts)
  end,      ///< the end of the stream, no line
  tooLong,  ///< a line longer than kLongestLine: `line` holds its first kLongestLine characters
};

/// One line of the stream without its line end.
LineRead readLine(std::FILE* stream, std::string& line);

/// Splits a free-form line into its values: blanks, commas, tabs and carriage returns separate them.
std::vector<std::string> split(std::string_view line);
/// An integer without fraction or exponent: [+-] and 1 to 18 digits. False when malformed.
bool parseInteger(std::string_view token, long long& value);
/// A real number: 5, 5., .5, -1.5E-3, 1.5D-3 (correctly rounded to single). False when
/// malformed or beyond the single-precision range.
bool parseReal(std::string_view token, float& value);

}  // namespace freeform
