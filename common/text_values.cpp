#include "text_values.h"

#include <string>

#include "answers.h"

namespace textvalues {

bool readFileLine(std::FILE* file, std::string& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(file)) != EOF) {
    any = true;
    if (c == '\n') return true;
    line += static_cast<char>(c);
  }
  return any;
}

namespace {

// Reads lines until `count` values are taken, converting each with parse.
template <typename T, typename Parse>
ReadStatus readValues(std::FILE* file, size_t count, std::vector<T>& values, Parse parse) {
  values.clear();
  std::string line;
  while (values.size() < count) {
    if (!readFileLine(file, line)) return ReadStatus::EndOfFile;
    for (const std::string& token : answers::splitFreeForm(line)) {
      T v{};
      if (!parse(token, v)) return ReadStatus::BadValue;
      values.push_back(v);
      if (values.size() == count) break;
    }
  }
  return ReadStatus::Ok;
}

}  // namespace

ReadStatus readCounts(std::FILE* file, size_t count, std::vector<int16_t>& values) {
  return readValues(file, count, values, [](const std::string& token, int16_t& v) {
    long long n = 0;
    if (!answers::parseInteger(token, n) || n < -32768 || n > 32767) return false;
    v = static_cast<int16_t>(n);
    return true;
  });
}

ReadStatus readReals(std::FILE* file, size_t count, std::vector<float>& values) {
  return readValues(file, count, values, [](const std::string& token, float& v) {
    return answers::parseReal(token, v);
  });
}

}  // namespace textvalues
