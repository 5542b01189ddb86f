// Reads of free-form counts and reals from an ASCII input file, line by line.
#include "text_values.h"

#include <string>

#include "free_form.h"

namespace textvalues {
namespace {

// Reads lines until `count` values are taken, converting each with parse.
template <typename T, typename Parse>
ReadStatus readValues(TextInput& input, size_t count, std::vector<T>& values, Parse parse) {
  values.clear();
  std::string line;
  while (values.size() < count) {
    const freeform::LineRead read = freeform::readLine(input.file, line);
    if (read == freeform::LineRead::end) return ReadStatus::endOfFile;
    ++input.linesRead;
    if (read == freeform::LineRead::tooLong) return ReadStatus::lineTooLong;
    for (const std::string& token : freeform::split(line)) {
      T v{};
      if (!parse(token, v)) return ReadStatus::badValue;
      values.push_back(v);
      if (values.size() == count) break;
    }
  }
  return ReadStatus::ok;
}

}  // namespace

ReadStatus readCounts(TextInput& input, size_t count, std::vector<int16_t>& values) {
  return readValues(input, count, values, [](const std::string& token, int16_t& v) {
    long long n = 0;
    if (!freeform::parseInteger(token, n) || n < -32768 || n > 32767) return false;
    v = static_cast<int16_t>(n);
    return true;
  });
}

ReadStatus readReals(TextInput& input, size_t count, std::vector<float>& values) {
  return readValues(input, count, values,
                    [](const std::string& token, float& v) { return freeform::parseReal(token, v); });
}

}  // namespace textvalues
