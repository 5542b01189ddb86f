// The .npy reader.
#include "readers/npy_source.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>

#include "common/datafile.h"

namespace readers {
namespace {

// Turns a NumPy .npy file into a stream of rows of doubles. The text header is parsed first into
// type, byte order, shape and data offset, then checked, and the source object compares the
// declared shape with the real file size before a row is handed out. Each read seeks to its own
// place, fetches raw bytes and decodes them through one shared routine. Where a row's values are
// not adjacent, the kept columns are fetched one after another and interleaved. Unusable input
// ends in a thrown Refusal.
constexpr size_t kMaxHeaderBytes = 1 << 20;

/// A value of the header dictionary: a string, a boolean or a tuple of integers.
struct DictValue {
  // Tells which field below was filled; other fills none of them, so a caller must check the kind
  // before using a value.
  enum class Kind { string, boolean, tuple, other } kind = Kind::other;
  std::string text;
  bool flag = false;
  std::vector<uint64_t> numbers;
};

/// The header dictionary's little grammar: {'key': value, ...}, values being
/// 'strings', True/False, or tuples of non-negative integers. A list (the
/// dtype of a structured array) reads as Kind::other.
class DictParser {
 public:
  // Keeps a reference, so the text must outlive the parser; the parsed map holds its own strings.
  explicit DictParser(const std::string& text) : text_(text) {}

  // Stops at the closing brace and ignores what follows, such as padding. A comma may come right
  // before the brace, an empty dictionary is accepted, and a repeated key keeps its last value.
  std::map<std::string, DictValue> parse() {
    std::map<std::string, DictValue> dict;
    expect('{');
    while (true) {
      skipBlanks();
      if (peek() == '}') break;
      std::string key = quoted();
      expect(':');
      dict[key] = value();
      skipBlanks();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      expect('}');
      return dict;
    }
    ++pos_;
    return dict;
  }

 private:
  [[noreturn]] void fail() const { throw Refusal("corrupt .npy header: the dictionary cannot be read"); }
  // Past the end this gives a zero character, which matches no token, so the callers fail on
  // cut-off text without bounds checks of their own.
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  void skipBlanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  void expect(char c) {
    skipBlanks();
    if (peek() != c) fail();
    ++pos_;
  }
  // Accepts either quote mark and ends at the next one of the same kind. Backslash escapes are not
  // interpreted.
  std::string quoted() {
    skipBlanks();
    char quote = peek();
    if (quote != '\'' && quote != '"') fail();
    size_t end = text_.find(quote, pos_ + 1);
    if (end == std::string::npos) fail();
    std::string s = text_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    return s;
  }
  uint64_t integer() {
    skipBlanks();
    if (!std::isdigit(static_cast<unsigned char>(peek()))) fail();
    uint64_t n = 0;
    while (std::isdigit(static_cast<unsigned char>(peek()))) {
      uint64_t digit = static_cast<uint64_t>(peek() - '0');
      // Tests before multiplying, so n cannot wrap. With n = 1844674407370955161 a next digit 5
      // still fits, giving 2^64 - 1, while 6 makes the limit 1844674407370955160 and fails.
      if (n > (UINT64_MAX - digit) / 10) fail();
      n = n * 10 + digit;
      ++pos_;
    }
    // Python 2 could write long integers with an L at the end, as in 1000L.
    if (peek() == 'L') ++pos_;
    return n;
  }
  // Starts on the opening bracket, so the depth is 1 after the first turn, and leaves pos_ just
  // behind the matching close. Quoted strings are jumped over whole, so a bracket inside a field
  // name does not count.
  void skipNested(char open, char close) {
    int depth = 0;
    do {
      if (pos_ >= text_.size()) fail();
      char c = text_[pos_++];
      if (c == '\'' || c == '"') {
        size_t end = text_.find(c, pos_);
        if (end == std::string::npos) fail();
        pos_ = end + 1;
      } else if (c == open) {
        ++depth;
      } else if (c == close) {
        --depth;
      }
    } while (depth > 0);
  }
  DictValue value() {
    skipBlanks();
    DictValue v;
    char c = peek();
    if (c == '\'' || c == '"') {
      v.kind = DictValue::Kind::string;
      v.text = quoted();
    } else if (text_.compare(pos_, 4, "True") == 0) {
      v.kind = DictValue::Kind::boolean;
      v.flag = true;
      pos_ += 4;
    } else if (text_.compare(pos_, 5, "False") == 0) {
      v.kind = DictValue::Kind::boolean;
      pos_ += 5;
    } else if (c == '(') {
      v.kind = DictValue::Kind::tuple;
      ++pos_;
      skipBlanks();
      // Handles (), (1000,) and (1000, 8). Numbers without a comma between them fail, as does a
      // doubled comma, since integer() needs a digit.
      while (peek() != ')') {
        v.numbers.push_back(integer());
        skipBlanks();
        if (peek() == ',') {
          ++pos_;
          skipBlanks();
        } else if (peek() != ')') {
          fail();
        }
      }
      ++pos_;
    } else if (c == '[') {
      // The content is dropped and the kind stays other, which lets readNpyHeader refuse a
      // structured array with its own message instead of calling the header corrupt.
      skipNested('[', ']');
    } else {
      fail();
    }
    return v;
  }

  const std::string& text_;
  size_t pos_ = 0;
};

// Splits a dtype such as '>i2' into byte order, kind and item size, and fills those header fields
// only after all checks pass. decodeNpyValues relies on the combinations let through here.
void parseDescr(const std::string& descr, NpyHeader& header) {
  if (descr.size() < 3) throw Refusal("unsupported .npy dtype '" + descr + "'");
  char order = descr[0];
  char kind = descr[1];
  std::string digits = descr.substr(2);
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) throw Refusal("unsupported .npy dtype '" + descr + "'");
  // More than two digits become size 0, which no accepted type has; this also keeps stoul away
  // from numbers too large for it.
  size_t size = digits.size() > 2 ? 0 : static_cast<size_t>(std::stoul(digits));
  if (kind == 'c') throw Refusal("unsupported .npy dtype '" + descr + "': complex values");
  if (kind == 'O') throw Refusal("unsupported .npy dtype '" + descr + "': Python objects");
  bool integer = (kind == 'i' || kind == 'u') && (size == 1 || size == 2 || size == 4 || size == 8);
  bool real = kind == 'f' && (size == 4 || size == 8);
  if (!integer && !real)
    throw Refusal("unsupported .npy dtype '" + descr + "': only int8 … int64, uint8 … uint64, float32 and float64");
  if (order != '<' && order != '>' && order != '|' && order != '=')
    throw Refusal("unsupported .npy dtype '" + descr + "'");
  header.kind = kind;
  header.itemSize = size;
  // '=' means the host's own order. '|' counts as not big-endian, which makes no difference for
  // one-byte items.
  header.bigEndian = order == '>' || (order == '=' && !datafile::kLittleEndianHost);
}

}  // namespace

// Expects the file to stand at its start, as dataOffset is counted from there. Reads the fixed
// lead, the length field and then the dictionary, leaving the position at the first data byte.
NpyHeader readNpyHeader(std::FILE* file) {
  uint8_t lead[12];
  if (std::fread(lead, 1, 8, file) != 8 || std::memcmp(lead, "\x93NUMPY", 6) != 0)
    throw Refusal("not a .npy file: the magic string is missing");
  uint8_t major = lead[6];
  // Version 1 stores the header length in 2 bytes, versions 2 and 3 in 4; 0 marks a version that
  // is refused.
  size_t lengthBytes = major == 1 ? 2 : (major == 2 || major == 3 ? 4 : 0);
  if (lengthBytes == 0) throw Refusal("unsupported .npy version " + std::to_string(major));
  if (std::fread(lead + 8, 1, lengthBytes, file) != lengthBytes) throw Refusal("corrupt .npy header: cut short");
  uint64_t length = 0;
  // The length is little-endian on every host: bytes 0x76 0x00 give 118.
  for (size_t k = 0; k < lengthBytes; ++k) length |= static_cast<uint64_t>(lead[8 + k]) << (8 * k);
  // Checked before the text is allocated, since a corrupt 4-byte length could otherwise ask for
  // almost 4 GiB.
  if (length > kMaxHeaderBytes) throw Refusal("corrupt .npy header: " + std::to_string(length) + " bytes long");
  std::string text(static_cast<size_t>(length), '\0');
  if (std::fread(&text[0], 1, text.size(), file) != text.size()) throw Refusal("corrupt .npy header: cut short");

  std::map<std::string, DictValue> dict = DictParser(text).parse();
  auto descr = dict.find("descr");
  auto order = dict.find("fortran_order");
  auto shape = dict.find("shape");
  if (descr == dict.end() || order == dict.end() || shape == dict.end() ||
      order->second.kind != DictValue::Kind::boolean || shape->second.kind != DictValue::Kind::tuple)
    throw Refusal("corrupt .npy header: descr, fortran_order or shape missing");
  if (descr->second.kind != DictValue::Kind::string) throw Refusal("unsupported .npy dtype: a structured array");
  NpyHeader header;
  header.descr = descr->second.text;
  parseDescr(header.descr, header);
  header.fortranOrder = order->second.flag;
  header.shape = shape->second.numbers;
  if (header.shape.empty() || header.shape.size() > 2)
    throw Refusal("unsupported .npy shape of " + std::to_string(header.shape.size()) +
                  " dimensions: only 1-D, or 2-D as samples x channels");
  // For version 1 with a length of 118 the data start at 8 + 2 + 118 = 128.
  header.dataOffset = 8 + lengthBytes + length;
  return header;
}

// The bytes must hold count items of header.itemSize each, lying back to back. 64-bit integers
// come out with float precision: 16777217 gives 16777216.
void decodeNpyValues(const NpyHeader& header, const uint8_t* bytes, size_t count, double* out) {
  const size_t size = header.itemSize;
  uint8_t item[8];
  for (size_t n = 0; n < count; ++n) {
    const uint8_t* in = bytes + n * size;
    // True when the data's byte order differs from the host's: big-endian data on a little-endian
    // host, or little-endian data on a big-endian one.
    bool swap = header.bigEndian == datafile::kLittleEndianHost;
    // Copying into item also frees the input from alignment needs, as the typed values are then
    // taken out by memcpy.
    for (size_t k = 0; k < size; ++k) item[k] = swap ? in[size - 1 - k] : in[k];
    double v = 0;
    if (header.kind == 'f') {
      if (size == 4) {
        float f;
        std::memcpy(&f, item, 4);
        v = f;
      } else {
        std::memcpy(&v, item, 8);
      }
    } else if (header.kind == 'i') {
      switch (size) {
        case 1: {
          int8_t x;
          std::memcpy(&x, item, 1);
          v = x;
          break;
        }
        case 2: {
          int16_t x;
          std::memcpy(&x, item, 2);
          v = x;
          break;
        }
        case 4: {
          int32_t x;
          std::memcpy(&x, item, 4);
          v = x;
          break;
        }
        default: {
          int64_t x;
          std::memcpy(&x, item, 8);
          v = static_cast<double>(static_cast<float>(x));  // rounded once, to the stored float
          break;
        }
      }
    } else {
      switch (size) {
        case 1: {
          uint8_t x;
          std::memcpy(&x, item, 1);
          v = x;
          break;
        }
        case 2: {
          uint16_t x;
          std::memcpy(&x, item, 2);
          v = x;
          break;
        }
        case 4: {
          uint32_t x;
          std::memcpy(&x, item, 4);
          v = x;
          break;
        }
        default: {
          uint64_t x;
          std::memcpy(&x, item, 8);
          v = static_cast<double>(static_cast<float>(x));  // rounded once, to the stored float
          break;
        }
      }
    }
    out[n] = v;
  }
}

namespace {

/// Few rows and many columns: perhaps channels by samples.
bool looksTransposed(const NpyHeader& header) {
  // An 8x100000 array qualifies, a 100000x8 one does not. The result only feeds the shape noted in
  // info_.wideShape; the array is still read as it stands.
  return header.shape.size() == 2 && header.shape[0] >= 1 && header.shape[0] <= 16 && header.shape[1] >= 1024;
}

// Serves rows from next_ up to held_, in the order of the file. rows_, columns_ and
// header_.fortranOrder describe the array after any transposing, so the reading code needs no case
// for it.
class NpySource : public SampleSource {
 public:
  NpySource(std::FILE* file, bool own, const NpyHeader& header, const NpyReading& reading)
      : file_(file), own_(own), header_(header) {
    const bool twoD = header.shape.size() == 2;
    // A channels × samples array is read as the samples × channels array of the other order.
    const bool transpose = reading.transpose && twoD;
    rows_ = transpose ? header.shape[1] : header.shape[0];
    columns_ = twoD ? (transpose ? header.shape[0] : header.shape[1]) : 1;
    // Swapping the axes and flipping the order names the same bytes: an 8x1000 C-order array
    // becomes 1000 rows by 8 columns in Fortran order, each channel's 1000 samples together.
    if (transpose) header_.fortranOrder = !header.fortranOrder;
    // Uses the header passed in, not header_, so the text names the order stored in the file.
    std::string order = twoD ? (header.fortranOrder ? ", Fortran order" : ", C order") : "";
    info_.format = "NumPy .npy '" + header.descr + "'" + order + (transpose ? ", transposed" : "");
    if (!reading.transpose && looksTransposed(header))
      info_.wideShape = std::to_string(header.shape[0]) + "x" + std::to_string(header.shape[1]);
    // Has to come before checkLength, which divides by columns_.
    if (columns_ == 0) throw Refusal("no samples: the array has 0 channels");
    // However wide, blocks hold a few MiB and only the picked columns are kept.
    if (columns_ > static_cast<uint64_t>(std::numeric_limits<int>::max()))
      throw Refusal(".npy shape of " + std::to_string(columns_) + " channels is too wide" + transposeHint(info_));
    info_.channels = static_cast<int>(columns_);
    info_.frames = static_cast<int64_t>(rows_);
    info_.lengthDeclared = true;
    // int8, int16 and uint8 count as small; uint16 does not.
    info_.smallIntegers = (header.kind == 'i' && header.itemSize <= 2) || (header.kind == 'u' && header.itemSize == 1);
    // Needs rows_, columns_ and the flipped order to be final. It sets held_, which may be below
    // info_.frames when a cut file is accepted.
    checkLength(reading.acceptTruncated);
    // A read takes the stored bytes of whole rows where they lie together, else of the kept columns.
    info_.picksChannels = true;
    info_.storedValueBytes = header_.itemSize;
    info_.readsWholeFrames = contiguous();
  }
  ~NpySource() override {
    if (own_) std::fclose(file_);
  }
  NpySource(const NpySource&) = delete;
  NpySource& operator=(const NpySource&) = delete;

  // Every index must be below columns_, as read() computes file offsets from it unchecked. An
  // empty list means all columns.
  bool keepOnly(const std::vector<int>& channels) override {
    keep_ = channels;
    return true;
  }

  // Fills out with frames times kept values, row by row, and returns the number of rows, 0 at the
  // end. next_ moves on only after all reads succeeded.
  size_t read(std::vector<double>& out, size_t maxFrames) override {
    uint64_t left = held_ - next_;
    size_t frames = static_cast<size_t>(std::min<uint64_t>(left, maxFrames));
    const size_t kept = keptCount();
    out.resize(frames * kept);
    if (frames == 0) return 0;
    if (contiguous()) {
      const size_t values = frames * static_cast<size_t>(columns_);
      bytes_.resize(values * header_.itemSize);
      // Seeking each time is needed: checkLength leaves the file at its end.
      seek(header_.dataOffset + next_ * columns_ * header_.itemSize);
      readBytes(bytes_.data(), bytes_.size());
      // With all columns in place the block decodes in one call; otherwise whole rows are still
      // read, and the kept values are picked out one by one.
      if (keepsAll()) {
        decodeNpyValues(header_, bytes_.data(), values, out.data());
      } else {
        for (size_t n = 0; n < frames; ++n)
          for (size_t k = 0; k < kept; ++k)
            decodeNpyValues(header_, bytes_.data() + (n * columns_ + keptColumn(k)) * header_.itemSize, 1,
                            &out[n * kept + k]);
      }
    } else {
      bytes_.resize(frames * header_.itemSize);
      column_.resize(frames);
      for (size_t k = 0; k < kept; ++k) {
        // Columns lie one after another, each rows_ long. With 1000 rows of float32, column 2 from
        // row 200 starts (2 * 1000 + 200) * 4 = 8800 bytes into the data. The declared rows_ is
        // the stride even if the file is cut short.
        seek(header_.dataOffset + (keptColumn(k) * rows_ + next_) * header_.itemSize);
        readBytes(bytes_.data(), frames * header_.itemSize);
        decodeNpyValues(header_, bytes_.data(), frames, column_.data());
        for (size_t n = 0; n < frames; ++n) out[n * kept + k] = column_[n];
      }
    }
    next_ += frames;
    return frames;
  }

  double progress() const override { return held_ > 0 ? static_cast<double>(next_) / static_cast<double>(held_) : 0.0; }

 private:
  bool keepsAll() const { return keep_.empty() || everyChannelInPlace(keep_, static_cast<size_t>(columns_)); }
  /// Each frame's values lie together in the file.
  bool contiguous() const { return !header_.fortranOrder || columns_ == 1; }

  /// The frames the data hold: all that the shape declares, or, with
  /// acceptTruncated, the complete ones of a file cut short.
  void checkLength(bool acceptTruncated) {
    if (std::fseek(file_, 0, SEEK_END) != 0) throw Refusal(std::string("cannot be read: ") + std::strerror(errno));
    long end = std::ftell(file_);
    uint64_t available = end > 0 && static_cast<uint64_t>(end) > header_.dataOffset
                             ? static_cast<uint64_t>(end) - header_.dataOffset
                             : 0;
    uint64_t items = available / header_.itemSize;
    // Divides instead of multiplying, so the test itself cannot wrap. The products of rows and
    // columns below, and the offsets in read(), depend on it.
    bool overflow = columns_ != 0 && rows_ > UINT64_MAX / columns_ / header_.itemSize;
    if (overflow)
      throw Refusal("corrupt .npy file: the data end after " + std::to_string(items) + " of more than 2^64 values");
    held_ = rows_;
    if (items >= rows_ * columns_) return;
    // Frames whose every value is there: whole rows, or the rows the last column reaches.
    const uint64_t before = (columns_ - 1) * rows_;
    // Take 10 rows, 3 columns and 25 stored values. Row-wise, 25 / 3 gives 8 complete rows.
    // Column-wise, the first two columns use 20, so the last one reaches 5 rows; with 18 values it
    // has none, and 0 rows are held.
    held_ = contiguous() ? items / columns_ : (items > before ? items - before : 0);
    if (!acceptTruncated) throw Refusal(cutShortText(static_cast<int64_t>(held_), static_cast<int64_t>(rows_)));
  }
  void seek(uint64_t offset) {
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0)
      throw Refusal(std::string("read error: ") + std::strerror(errno));
  }
  // held_ was derived from the file's size, so a short read is treated as an error instead of as
  // the end of the data.
  void readBytes(uint8_t* to, size_t count) {
    if (std::fread(to, 1, count, file_) != count) throw Refusal("corrupt .npy file: the data end early");
  }

  std::FILE* file_;
  // Whether the destructor closes file_.
  bool own_;
  // A copy of the header whose fortranOrder is flipped when transposing.
  NpyHeader header_;
  uint64_t rows_ = 0;
  uint64_t columns_ = 1;
  uint64_t held_ = 0;  ///< rows there are to read
  uint64_t next_ = 0;
  std::vector<int> keep_;  ///< the columns read() yields, in this order; empty for every column
  size_t keptCount() const { return keep_.empty() ? static_cast<size_t>(columns_) : keep_.size(); }
  size_t keptColumn(size_t k) const { return keep_.empty() ? k : static_cast<size_t>(keep_[k]); }
  // Both buffers are members so that their memory is reused from one read to the next.
  std::vector<uint8_t> bytes_;
  std::vector<double> column_;
};

}  // namespace

// With own set, the file is taken over from the moment of the call, even if this throws; otherwise
// closing it stays with the caller.
std::unique_ptr<SampleSource> makeNpySource(std::FILE* file, bool own, const NpyReading& reading) {
  try {
    NpyHeader header = readNpyHeader(file);
    return std::make_unique<NpySource>(file, own, header, reading);
  } catch (...) {
    // A constructor that throws never runs its destructor, so closing here happens once, whether
    // the header or the source was refused.
    if (own) std::fclose(file);
    throw;
  }
}

std::unique_ptr<SampleSource> openNpySource(const ReaderOptions& options) {
  std::FILE* file = std::fopen(options.path.c_str(), "rb");
  if (!file) throw Refusal(std::string("cannot be opened: ") + std::strerror(errno));
  return makeNpySource(file, true, NpyReading{options.transpose, options.acceptTruncated});
}

}  // namespace readers
