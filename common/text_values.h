// Free-form counts and reals read from an ASCII input file.
//
// The utilities and the ASCII coefficient file read them so: one read takes
// as many values as it needs from as many lines as it needs, starting at the
// beginning of the next unread line; values left on its last line are skipped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace textvalues {

/// How one read ended.
enum class ReadStatus {
  ok,           ///< every value was read
  badValue,     ///< a value is not a number of the requested kind
  endOfFile,    ///< the file ended before the last value
  lineTooLong,  ///< line linesRead is longer than freeform::kLongestLine
};

/// An ASCII input file and the number of lines read from it so far.
struct TextInput {
  std::FILE* file = nullptr;  ///< read, not owned: its owner closes it
  long linesRead = 0;
};

/// Reads `count` whole numbers within -32768 ... 32767 (no fraction, no exponent).
ReadStatus readCounts(TextInput& input, size_t count, std::vector<int16_t>& values);
/// Reads `count` single-precision numbers.
ReadStatus readReals(TextInput& input, size_t count, std::vector<float>& values);

}  // namespace textvalues
