// The delimited text reader.
#include "readers/text_source.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace readers {
namespace {

// Reads delimited text as rows of numbers and serves them as a sample source. Opening checks the
// options, then, when a time column is asked for, reads the whole text once for the rate, rewinds,
// and builds a second reader for the samples. A reader uses the first content line to settle the
// delimiter, the width, the header and the column numbers; later rows are split, checked against
// that width and parsed. Faults in a row are thrown as Refusal naming its line. The source owns
// the file handle only once it is fully built; until then the opening function closes it on
// failure.
std::string trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  std::string cell = text.substr(begin, end - begin + 1);
  if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') cell = cell.substr(1, cell.size() - 2);
  return cell;
}

// An empty text, a sign or a point gives false, so "-1" can only match a column as a name, and
// what passes can go straight to strtoul.
bool allDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

/// One line without its line end (LF, or CR LF); false at the end of the
/// text. getline's buffer (malloc'd, free() its release) is kept from line
/// to line.
bool readLine(std::FILE* file, std::unique_ptr<char, void (*)(void*)>& buffer, size_t& capacity, std::string& line) {
  // getline may move the buffer as it grows it, so the bare pointer is handed over for the call.
  // The address is taken back before the length is checked, so the buffer is still freed when the
  // read fails.
  char* raw = buffer.release();
  const ssize_t length = ::getline(&raw, &capacity, file);
  buffer.reset(raw);
  if (length < 0) {
    line.clear();
    return false;
  }
  line.assign(buffer.get(), static_cast<size_t>(length));
  // The LF has to go first to bare the CR of a CR LF end. A last line without an LF loses nothing
  // and is still returned.
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

/// A UTF-8 byte-order mark, which some programs write at the start of a text.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

/// How a message names the delimiter the columns were split at.
std::string delimiterName(char delimiter) {
  if (delimiter == ' ') return "blanks";
  if (delimiter == '\t') return "tabs";
  return std::string("\"") + delimiter + "\"";
}

const char* unitSymbol(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::milliseconds: return "ms";
    case TimeUnit::microseconds: return "us";
    case TimeUnit::seconds: break;
  }
  return "s";
}

// Dividing a time by this factor gives seconds: 250 ms / 1e3 is 0.25 s.
double unitsPerSecond(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::milliseconds: return 1e3;
    case TimeUnit::microseconds: return 1e6;
    case TimeUnit::seconds: break;
  }
  return 1;
}

/// Text of the user's for a message: printable ASCII as it is, other bytes as \xNN.
std::string shown(const std::string& text) {
  std::string out;
  for (char c : text) {
    // A plain char may be negative, which would fail the range test below and print as more than
    // two hex digits; as an unsigned byte, 0xE9 becomes \xE9.
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out;
}

bool isBlankOrComment(const std::string& line) {
  size_t first = line.find_first_not_of(" \t");
  // A line of blanks alone has no first character, so that test must come before the indexing.
  // Blanks may stand before the '#'.
  return first == std::string::npos || line[first] == '#';
}

}  // namespace

char delimiterOption(const std::string& given, bool decimalComma) {
  std::string word = given;
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  char delimiter = 0;
  // The lowered word is compared, so "TAB" works too; a backslash followed by a t and a real tab
  // character mean the same.
  if (word == "tab" || word == "\\t" || word == "\t") {
    delimiter = '\t';
  } else if (word == "space") {
    delimiter = ' ';
  } else if (given.size() == 1 && given[0] >= 0x20 && given[0] < 0x7f) {
    // Taken from the text as given, not from the lowered word, so "T" splits at "T" and not at
    // "t". A single blank character ends up here and acts like "space".
    delimiter = given[0];
  } else {
    throw Refusal("--delimiter \"" + shown(given) + "\" is not one printable character, \"tab\" or \"space\"");
  }
  if (decimalComma && delimiter == ',')
    throw Refusal(
        "--decimal-comma makes \",\" the decimal point, so it cannot be the --delimiter too: give ';', tab or space");
  return delimiter;
}

bool parseNumberCell(const std::string& cell, double& value, bool decimalComma) {
  std::string text = trim(cell);
  // strtod stops at once on an empty text, which the check at the end would take for a cell fully
  // read, so empty cells must be turned away here.
  if (text.empty()) return false;
  if (decimalComma) {
    for (char& c : text) {
      // With a decimal comma "1,5" becomes "1.5" for strtod, while a cell written "1.5" is refused
      // and not silently accepted.
      if (c == '.') return false;
      if (c == ',') c = '.';
    }
  }
  // Hexadecimal forms are no numbers of a measurement table.
  if (text.find_first_of("xX") != std::string::npos && text.find_first_of("nN") == std::string::npos) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  // The whole text must be used up: "12 V" stops at the blank and fails. A value too large is not
  // refused here: "1e999" passes as infinity.
  return end == text.c_str() + text.size();
}

double timeQuantum(const std::string& cell) {
  std::string text = trim(cell);
  size_t e = text.find_first_of("eE");
  // Without an exponent, e is npos and the mantissa is the whole text. "1.250e-3" has three
  // decimals and exponent -3, so the result is 10^(-3 - 3) = 1e-6; "12" gives 1. Trailing zeros
  // count as printed digits.
  std::string mantissa = text.substr(0, e);
  int exponent = e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1);
  size_t dot = mantissa.find('.');
  int decimals = dot == std::string::npos ? 0 : static_cast<int>(mantissa.size() - dot - 1);
  return std::pow(10.0, exponent - decimals);
}

TextReader::TextReader(std::FILE* file, const TextColumns& columns) : file_(file), decimalComma_(columns.decimalComma) {
  if (!nextContentLine()) throw Refusal("no samples: the text holds no rows");
  // A delimiter the user gives wins over any guess. With a decimal comma, a ',' says nothing about
  // the delimiter, so "1,5;2,5" is split at ';'. When no branch applies, delimiter_ keeps its
  // default ' ' and the row is split at blanks.
  if (columns.delimiter != 0) {
    delimiter_ = columns.delimiter;
  } else if (!decimalComma_ && text_.find(',') != std::string::npos) {
    delimiter_ = ',';
  } else if (decimalComma_ && text_.find(';') != std::string::npos) {
    delimiter_ = ';';
  } else if (text_.find('\t') != std::string::npos) {
    delimiter_ = '\t';
  }
  headerLine_ = text_;
  std::vector<std::string> first;
  split(text_, first);
  width_ = first.size();
  for (const std::string& cell : first) {
    double v;
    // One cell that does not parse, an empty one included, makes the whole row a header.
    if (!parse(cell, v)) hasHeader_ = true;
  }
  std::vector<std::string> header;
  if (hasHeader_) {
    for (const std::string& cell : first) header.push_back(trim(cell));
  } else {
    // The first row is already data, so it is held for next() to return, with its own line number.
    // The width was taken before the move empties the vector.
    pending_ = true;
    cells_ = std::move(first);
    rowLine_ = lineNumber_;
  }
  if (columns.timeColumn) {
    timeColumn_ = resolve(*columns.timeColumn, header);
    if (hasHeader_) timeName_ = header[timeColumn_ - 1];
  }
  if (columns.channels.empty()) {
    // Without a time column timeColumn_ is 0, which equals no column number, so every column
    // becomes a channel.
    for (size_t c = 1; c <= width_; ++c)
      if (c != timeColumn_) channelColumns_.push_back(c);
  } else {
    // Channels keep the order and the repeats the user gave, and the time column may be named
    // among them.
    for (const std::string& column : columns.channels) channelColumns_.push_back(resolve(column, header));
  }
  if (channelColumns_.empty()) throw Refusal("no samples: the text has no column besides the time column");
  for (size_t c : channelColumns_) names_.push_back(hasHeader_ ? header[c - 1] : "column " + std::to_string(c));
}

size_t TextReader::resolve(const std::string& column, const std::vector<std::string>& header) const {
  // Names are tried before numbers: under the header "2,1", asking for "1" gives column 2. Of two
  // equal names the first wins.
  for (size_t c = 0; c < header.size(); ++c)
    if (header[c] == column) return c + 1;
  if (allDigits(column)) {
    // A number too long for the type comes back as the largest unsigned long, so it fails the
    // range check below and does not wrap round to a real column.
    unsigned long number = std::strtoul(column.c_str(), nullptr, 10);
    if (number >= 1 && number <= width_) return static_cast<size_t>(number);
    throw Refusal("there is no column " + column + ": the text has " + std::to_string(width_) +
                  (width_ == 1 ? " column" : " columns") + " (split at " + delimiterName(delimiter_) +
                  "; --delimiter sets another)");
  }
  if (header.empty()) throw Refusal("there is no column named \"" + column + "\": the text has no header row");
  constexpr size_t kShownHeader = 80;
  std::string line = shown(headerLine_.substr(0, kShownHeader)) + (headerLine_.size() > kShownHeader ? "..." : "");
  throw Refusal("there is no column named \"" + column + "\" (the columns were split at " + delimiterName(delimiter_) +
                "; --delimiter sets another): the header is \"" + line + "\"");
}

bool TextReader::parse(const std::string& cell, double& value) const {
  return parseNumberCell(cell, value, decimalComma_);
}

std::string TextReader::notANumber(size_t column, const std::string& cell, const char* what) const {
  std::string text = trim(cell);
  std::string message = "line " + std::to_string(rowLine_) + ", column " + std::to_string(column) + ": \"" +
                        shown(text) + "\" is not " + what;
  if (decimalComma_ && text.find('.') != std::string::npos)
    message += " (with --decimal-comma the decimal point is ',')";
  else if (!decimalComma_ && delimiter_ != ',' && text.find(',') != std::string::npos)
    message += " (--decimal-comma reads ',' as the decimal point)";
  return message;
}

bool TextReader::nextContentLine() {
  while (readLine(file_, lineBuffer_, lineCapacity_, text_)) {
    // Blank and comment lines are counted too, so messages give the line numbers of the text
    // itself. The mark must go before the test below, or a '#' right after it would not be seen as
    // the line's first character.
    if (++lineNumber_ == 1 && text_.compare(0, 3, kByteOrderMark) == 0) text_.erase(0, 3);
    if (!isBlankOrComment(text_)) return true;
  }
  // readLine() returns false for a failed read as well as for the end; without this check a read
  // error would pass as a shorter text.
  if (std::ferror(file_)) throw Refusal(std::string("read error: ") + std::strerror(errno));
  return false;
}

void TextReader::split(const std::string& line, std::vector<std::string>& cells) const {
  // The cells' strings are kept from row to row, and so is their room.
  size_t count = 0;
  auto put = [&](size_t pos, size_t end) {
    if (count == cells.size()) cells.emplace_back();
    cells[count++].assign(line, pos, end == std::string::npos ? std::string::npos : end - pos);
  };
  size_t pos = 0;
  if (delimiter_ == ' ') {
    // A run of blanks is one separator and leading blanks give no cell. After a last cell that
    // reaches the line's end, pos is npos, and the next search ends the loop.
    while ((pos = line.find_first_not_of(" \t", pos)) != std::string::npos) {
      size_t end = line.find_first_of(" \t", pos);
      put(pos, end);
      pos = end;
    }
  } else {
    while (true) {
      // Every delimiter counts here, so empty cells are kept: "1,,3" gives three cells, and so
      // does "1,2,".
      size_t end = line.find(delimiter_, pos);
      put(pos, end);
      if (end == std::string::npos) break;
      pos = end + 1;
    }
  }
  // Drops cells left from a longer row, so that the size is this row's own count, which next()
  // compares with the width.
  cells.resize(count);
}

bool TextReader::next(std::vector<double>& values, double& time, std::string& timeCell) {
  if (pending_) {
    // The constructor has already split this row into cells_ and set rowLine_.
    pending_ = false;
  } else {
    if (!nextContentLine()) return false;
    rowLine_ = lineNumber_;
    split(text_, cells_);
  }
  if (cells_.size() != width_)
    throw Refusal("line " + std::to_string(rowLine_) + ": a ragged row of " + std::to_string(cells_.size()) +
                  " cells where the first row has " + std::to_string(width_));
  values.resize(channelColumns_.size());
  for (size_t k = 0; k < channelColumns_.size(); ++k) {
    size_t c = channelColumns_[k];
    if (!parse(cells_[c - 1], values[k])) throw Refusal(notANumber(c, cells_[c - 1], "a number"));
  }
  if (timeColumn_ != 0) {
    const std::string& cell = cells_[timeColumn_ - 1];
    // A sample may be NaN or infinite at this point, but a time may not, since the steps and the
    // rate are computed from it.
    if (!parse(cell, time) || !std::isfinite(time)) throw Refusal(notANumber(timeColumn_, cell, "a time"));
    timeCell = cell;
    // timeQuantum() looks for a '.' to count the decimals.
    if (decimalComma_) std::replace(timeCell.begin(), timeCell.end(), ',', '.');
  }
  return true;
}

double timeColumnRate(std::FILE* file, const TextColumns& columns) {
  // This reader runs to the end of the file, so the caller must rewind before it reads samples.
  // The settings must name a time column, or next() leaves the time and its cell unset.
  TextReader reader(file, columns);
  const char* const unit = unitSymbol(columns.timeUnit);
  std::vector<double> values;
  double time = 0, first = 0, previous = 0, firstStep = 0, firstQuantum = 0, previousQuantum = 0;
  std::string cell;
  long long rows = 0;
  while (reader.next(values, time, cell)) {
    double quantum = timeQuantum(cell);
    if (rows == 0) {
      first = time;
    } else {
      double step = time - previous;
      if (!(step > 0)) throw Refusal("line " + std::to_string(reader.line()) + ": the time column does not increase");
      if (rows == 1) {
        firstStep = step;
        // A step is only as exact as the coarser of the two times it lies between.
        firstQuantum = std::max(quantum, previousQuantum);
      } else {
        // Each step is held against the first one, so a slow drift cannot pass unnoticed. For
        // 0.000, 0.333, 0.667 the steps are 0.333 and 0.334; the difference of 0.001 is within
        // 0.000333 + 2 × 0.001.
        double allowed = 1e-3 * firstStep + 2 * std::max({firstQuantum, quantum, previousQuantum});
        if (std::fabs(step - firstStep) > allowed)
          throw Refusal("line " + std::to_string(reader.line()) + ": the time step " + std::to_string(step) + " " +
                        unit + " differs from the first step " + std::to_string(firstStep) + " " + unit +
                        "; the time column is not uniform");
      }
    }
    previous = time;
    previousQuantum = quantum;
    ++rows;
  }
  if (rows < 2) throw Refusal("the time column needs at least two rows to give a rate");
  // The mean over the whole span evens out the rounding of single steps. With 1001 rows from 0 to
  // 500 ms it is 1000 × 1e3 / 500 = 2000 Hz. The checks above make the divisor positive.
  return static_cast<double>(rows - 1) * unitsPerSecond(columns.timeUnit) / (previous - first);
}

namespace {

class TextSource : public SampleSource {
 public:
  // If this constructor throws, the destructor does not run and the file is still the caller's to
  // close.
  TextSource(std::FILE* file, const TextColumns& columns, const std::string& format) : file_(file) {
    struct stat st;
    if (::fstat(fileno(file_), &st) == 0) bytes_ = static_cast<double>(st.st_size);
    reader_ = std::make_unique<TextReader>(file_, columns);
    info_.format = format + (reader_->hasHeader() ? " with a header row" : "");
    if (columns.decimalComma) info_.format += ", decimal commas";
    if (reader_->timeColumn() != 0)
      info_.format +=
          std::string(", times in ") + unitSymbol(columns.timeUnit) + " from column " +
          (reader_->hasHeader() ? "'" + shown(reader_->timeColumnName()) + "'" : std::to_string(reader_->timeColumn()));
    info_.channels = static_cast<int>(reader_->channelColumns().size());
    info_.channelNames = reader_->channelNames();
  }
  ~TextSource() override { std::fclose(file_); }
  TextSource(const TextSource&) = delete;
  TextSource& operator=(const TextSource&) = delete;

  void setRate(double rate) { info_.rate = rate; }

  size_t read(std::vector<double>& out, size_t maxFrames) override {
    out.clear();
    lines_.clear();
    // Line numbers are kept for the latest block only; this is the series' frame that lines_[0]
    // belongs to.
    blockStart_ = framesRead_;
    size_t frames = 0;
    double time;
    std::string cell;
    // The count is tested first, so no row is taken from the reader and lost once the block is
    // full.
    while (frames < maxFrames && reader_->next(row_, time, cell)) {
      out.insert(out.end(), row_.begin(), row_.end());
      lines_.push_back(reader_->line());
      ++frames;
    }
    framesRead_ += static_cast<int64_t>(frames);
    return frames;
  }

  std::string where(int64_t frame, int channel) const override {
    // In a block that starts at frame 4096, frame 4100 is entry 4. Frames outside the latest block
    // have no line number here and are left to the base class. The channel counts from 0, the
    // column it maps to from 1.
    int64_t index = frame - blockStart_;
    if (index < 0 || index >= static_cast<int64_t>(lines_.size())) return SampleSource::where(frame, channel);
    return "line " + std::to_string(lines_[static_cast<size_t>(index)]) + ", column " +
           std::to_string(reader_->channelColumns()[static_cast<size_t>(channel)]);
  }

  double progress() const override {
    // ftell gives -1 on a stream without a position, such as a pipe; that, or an unknown size,
    // shows as no progress.
    long position = std::ftell(file_);
    return bytes_ > 0 && position >= 0 ? static_cast<double>(position) / bytes_ : 0.0;
  }

 private:
  std::FILE* file_;
  std::unique_ptr<TextReader> reader_;
  std::vector<double> row_;
  std::vector<long long> lines_;
  int64_t blockStart_ = 0;
  int64_t framesRead_ = 0;
  double bytes_ = 0;
};

std::string textFormat(const std::string& path) {
  size_t dot = path.find_last_of('.');
  std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return (ext == "CSV" || ext == "TSV" ? ext : std::string("delimited")) + " text";
}

}  // namespace

std::unique_ptr<SampleSource> openTextSource(const ReaderOptions& options) {
  TextColumns columns{options.columns, options.timeColumn, options.timeUnit, 0, options.decimalComma};
  // Done before the file is opened, so a refusal here has nothing to close.
  if (options.delimiter) columns.delimiter = delimiterOption(*options.delimiter, options.decimalComma);
  std::FILE* file = std::fopen(options.path.c_str(), "rb");
  if (!file) throw Refusal(std::string("cannot be opened: ") + std::strerror(errno));
  double rate = 0;
  if (columns.timeColumn) {
    // The rate comes from a first pass over the whole text, so the input
    // must be one that can be read again from its start.
    if (::lseek(fileno(file), 0, SEEK_CUR) < 0) {
      std::fclose(file);
      throw Refusal(
          "--time-column reads the input twice and a pipe cannot be read again: write it to a file "
          "first, or give --rate HZ");
    }
    try {
      rate = timeColumnRate(file, columns);
    } catch (...) {
      std::fclose(file);
      throw;
    }
    // The first pass left the stream at its end. The second reader must start at the first line
    // again to find the same header and columns.
    std::rewind(file);
  }
  std::unique_ptr<TextSource> source;
  try {
    // Once this succeeds the source closes the file itself, so nothing after it may stand inside
    // the try, or the file could be closed twice.
    source = std::make_unique<TextSource>(file, columns, textFormat(options.path));
  } catch (...) {
    std::fclose(file);
    throw;
  }
  source->setRate(rate);
  return source;
}

}  // namespace readers
