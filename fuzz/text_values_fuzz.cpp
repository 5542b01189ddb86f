// Fuzz target: free-form sample values of an ASCII input file, read as counts
// or as reals in two successive reads, checked against a model of the line rule
// (every read starts on a new line; values left on its last line are skipped).
#include <cmath>
#include <string>
#include <vector>

#include "common/free_form.h"
#include "common/text_values.h"
#include "fuzz_support.h"

namespace {

using textvalues::ReadStatus;

/// The text cut into lines as the reader sees them: a last line without a line end still counts.
std::vector<std::string> modelLines(const std::string& text) { return fuzzsupport::modelLines(text, false); }

using fuzzsupport::modelTokens;

/// A whole number as a count: optional sign, 1 to 18 digits, within -32768 ... 32767.
bool modelCount(const std::string& token, int16_t& value) {
  size_t k = token[0] == '+' || token[0] == '-' ? 1 : 0;
  size_t digits = token.size() - k;
  if (digits == 0 || digits > 18) return false;
  long long magnitude = 0;
  for (size_t i = k; i < token.size(); ++i) {
    if (token[i] < '0' || token[i] > '9') return false;
    if (magnitude <= 100000) magnitude = magnitude * 10 + (token[i] - '0');
  }
  long long v = token[0] == '-' ? -magnitude : magnitude;
  if (v < -32768 || v > 32767) return false;
  value = static_cast<int16_t>(v);
  return true;
}

/// The expected outcome of reading `count` values from line `next` on; advances `next`.
template <typename T, typename Parse>
ReadStatus modelRead(const std::vector<std::string>& lines, size_t& next, size_t count, std::vector<T>& values,
                     Parse parse) {
  values.clear();
  while (values.size() < count) {
    if (next >= lines.size()) return ReadStatus::endOfFile;
    if (lines[next].size() > freeform::kLongestLine) return ReadStatus::lineTooLong;
    for (const std::string& token : modelTokens(lines[next])) {
      T v{};
      if (!parse(token, v)) {
        ++next;
        return ReadStatus::badValue;
      }
      values.push_back(v);
      if (values.size() == count) break;
    }
    ++next;
  }
  return ReadStatus::ok;
}

ReadStatus checkCounts(std::FILE* file, const std::vector<std::string>& lines, size_t& next, size_t count) {
  std::vector<int16_t> got, expected;
  textvalues::TextInput input{file, 0};
  ReadStatus status = textvalues::readCounts(input, count, got);
  ReadStatus model = modelRead(lines, next, count, expected, modelCount);
  FUZZ_CHECK(status == model);
  if (status == ReadStatus::ok) FUZZ_CHECK(got == expected);
  return status;
}

ReadStatus checkReals(std::FILE* file, const std::vector<std::string>& lines, size_t& next, size_t count) {
  std::vector<float> got, expected;
  textvalues::TextInput input{file, 0};
  ReadStatus status = textvalues::readReals(input, count, got);
  ReadStatus model = modelRead(lines, next, count, expected,
                               [](const std::string& token, float& v) { return freeform::parseReal(token, v); });
  FUZZ_CHECK(status == model);
  if (status != ReadStatus::ok) return status;
  FUZZ_CHECK(got.size() == count);
  for (size_t k = 0; k < count; ++k) {
    FUZZ_CHECK(std::isfinite(got[k]));
    FUZZ_CHECK(got[k] == expected[k] || (std::isnan(got[k]) && std::isnan(expected[k])));
  }
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Bytes in(data, size);
  uint8_t shape = in.u8();
  size_t firstCount = 1 + (shape & 0x1F);
  size_t secondCount = 1 + (in.u8() & 0x1F);
  bool reals = (shape & 0x80) != 0;
  std::string text(reinterpret_cast<const char*>(in.rest()), in.restSize());

  fuzzsupport::MemoryFile file(text);
  std::vector<std::string> lines = modelLines(text);
  size_t next = 0;
  for (size_t count : {firstCount, secondCount}) {
    const ReadStatus status =
        reals ? checkReals(file.get(), lines, next, count) : checkCounts(file.get(), lines, next, count);
    if (status == ReadStatus::lineTooLong) break;  // the programs end there; the reader stopped inside the line
  }
  return 0;
}
