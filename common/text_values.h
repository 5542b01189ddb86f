// Free-form numbers read from a text file, as the utilities read their ASCII
// input: values separated by blanks, commas or line ends, one read taking as
// many values as it needs from as many lines as it needs. A read starts at the
// beginning of the next unread line; values left on its last line are skipped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace textvalues {

/// How one read ended.
enum class ReadStatus {
  Ok,         ///< every value was read
  BadValue,   ///< a value is not a number of the requested kind
  EndOfFile,  ///< the file ended before the last value
};

/// One line of the file without its line end; false at the end of the file.
bool readFileLine(std::FILE* file, std::string& line);
/// Reads `count` whole numbers within -32768 ... 32767 (no fraction, no exponent).
ReadStatus readCounts(std::FILE* file, size_t count, std::vector<int16_t>& values);
/// Reads `count` single-precision numbers.
ReadStatus readReals(std::FILE* file, size_t count, std::vector<float>& values);

}  // namespace textvalues
