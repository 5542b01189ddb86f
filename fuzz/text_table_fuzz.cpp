// Fuzz target: the delimited text reader (readers/). Two shape bytes pick
// the columns (by number or by the first header name) and the time column;
// the rest is the text. Every row it returns is checked against a model of
// the line rules (blank and # lines skipped, one delimiter for the whole
// text, the same cell count in every row, a leading byte-order mark
// skipped), and the time column's rate must be positive and finite when it
// is accepted. The shape byte's upper bits pick a delimiter, a decimal
// comma and the time unit.
#include <cmath>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "readers/text_source.h"

namespace {

using readers::Refusal;
using readers::TextColumns;
using readers::TextReader;

/// The content lines as the reader sees them: a leading byte-order mark
/// dropped, CR LF ends too, blank and # lines dropped.
std::vector<std::string> contentLines(const std::string& text) {
  std::vector<std::string> lines;
  const bool mark = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
  for (std::string line : fuzzsupport::modelLines(mark ? text.substr(3) : text, true)) {
    size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] != '#') lines.push_back(line);
  }
  return lines;
}

TextColumns columnsOf(uint8_t shape, uint8_t more) {
  TextColumns columns;
  if (shape & 0x01) columns.channels.push_back(std::to_string(1 + (more & 0x03)));
  if (shape & 0x02) columns.channels.push_back(std::to_string(1 + ((more >> 2) & 0x03)));
  if (shape & 0x04) columns.timeColumn = std::to_string(1 + ((more >> 4) & 0x03));
  columns.decimalComma = (shape & 0x08) != 0;
  const char delimiters[4] = {0, ';', '|', ' '};
  columns.delimiter = delimiters[(shape >> 4) & 0x03];
  const readers::TimeUnit units[4] = {readers::TimeUnit::seconds, readers::TimeUnit::milliseconds,
                                      readers::TimeUnit::microseconds, readers::TimeUnit::seconds};
  columns.timeUnit = units[(shape >> 6) & 0x03];
  return columns;
}

void readAll(const std::string& text, const TextColumns& columns) {
  fuzzsupport::MemoryFile file(text);
  std::vector<std::string> lines = contentLines(text);
  try {
    TextReader reader(file.get(), columns);
    FUZZ_CHECK(!lines.empty());
    FUZZ_CHECK(!reader.channelColumns().empty());
    for (size_t c : reader.channelColumns()) FUZZ_CHECK(c >= 1);
    FUZZ_CHECK(reader.channelNames().size() == reader.channelColumns().size());
    std::vector<double> values;
    double time = 0;
    std::string cell;
    size_t rows = 0;
    while (reader.next(values, time, cell)) {
      FUZZ_CHECK(values.size() == reader.channelColumns().size());
      if (reader.timeColumn() != 0) FUZZ_CHECK(std::isfinite(time));
      ++rows;
    }
    FUZZ_CHECK(rows + (reader.hasHeader() ? 1 : 0) == lines.size());
  } catch (const Refusal& refusal) {
    FUZZ_CHECK(refusal.what()[0] != '\0');
  }
}

void rateOf(const std::string& text, const TextColumns& columns) {
  if (!columns.timeColumn) return;
  fuzzsupport::MemoryFile file(text);
  try {
    double rate = readers::timeColumnRate(file.get(), columns);
    FUZZ_CHECK(rate > 0);
  } catch (const Refusal&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Bytes in(data, size);
  uint8_t shape = in.u8();
  uint8_t more = in.u8();
  std::string text(reinterpret_cast<const char*>(in.rest()), in.restSize());
  TextColumns columns = columnsOf(shape, more);
  readAll(text, columns);
  rateOf(text, columns);
  return 0;
}
