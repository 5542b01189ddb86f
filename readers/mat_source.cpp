// The .mat reader. Version 5 files are parsed here from their bytes: every
// size a variable declares is checked against the file before a value is
// read, and a compressed variable is inflated here, its length and the end of
// its stream checked. Version 4 and 7.3 (HDF5) files go through libmatio,
// HDF5's error printing turned off and its errors counted instead.
#include "readers/mat_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "readers/matio_library.h"

namespace readers {
namespace {

constexpr const char* kCorrupt = "is corrupt or truncated: ";

[[noreturn]] void corrupt(const std::string& what) { throw Refusal(kCorrupt + what); }

bool numericClass(int c) { return c >= MAT_C_DOUBLE && c <= MAT_C_UINT64; }

const char* className(int c) {
  switch (c) {
    case MAT_C_DOUBLE: return "double";
    case MAT_C_SINGLE: return "single";
    case MAT_C_INT8: return "int8";
    case MAT_C_UINT8: return "uint8";
    case MAT_C_INT16: return "int16";
    case MAT_C_UINT16: return "uint16";
    case MAT_C_INT32: return "int32";
    case MAT_C_UINT32: return "uint32";
    case MAT_C_INT64: return "int64";
    case MAT_C_UINT64: return "uint64";
    case MAT_C_CHAR: return "char";
    case MAT_C_CELL: return "cell";
    case MAT_C_STRUCT: return "struct";
    case MAT_C_SPARSE: return "sparse";
    case MAT_C_OBJECT: return "object";
    default: return "non-numeric";
  }
}

/// The storage type matio hands a class's values in.
matio_types typeOfClass(int c) {
  switch (c) {
    case MAT_C_DOUBLE: return MAT_T_DOUBLE;
    case MAT_C_SINGLE: return MAT_T_SINGLE;
    case MAT_C_INT8: return MAT_T_INT8;
    case MAT_C_UINT8: return MAT_T_UINT8;
    case MAT_C_INT16: return MAT_T_INT16;
    case MAT_C_UINT16: return MAT_T_UINT16;
    case MAT_C_INT32: return MAT_T_INT32;
    case MAT_C_UINT32: return MAT_T_UINT32;
    case MAT_C_INT64: return MAT_T_INT64;
    case MAT_C_UINT64: return MAT_T_UINT64;
    default: return MAT_T_UNKNOWN;
  }
}

/// Bytes of one value of a numeric storage type; 0 for any other type.
size_t typeSize(uint32_t t) {
  switch (t) {
    case MAT_T_INT8:
    case MAT_T_UINT8: return 1;
    case MAT_T_INT16:
    case MAT_T_UINT16: return 2;
    case MAT_T_INT32:
    case MAT_T_UINT32:
    case MAT_T_SINGLE: return 4;
    case MAT_T_DOUBLE:
    case MAT_T_INT64:
    case MAT_T_UINT64: return 8;
    default: return 0;
  }
}

template <typename T>
T load(const uint8_t* p, bool swap) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, p, sizeof b);
  if (swap) std::reverse(b, b + sizeof b);
  T v;
  std::memcpy(&v, b, sizeof v);
  return v;
}

/// The value as a double that the later cast to float keeps. 64-bit integers
/// are rounded once, to the nearest float, and then widened exactly; through
/// double they would be rounded twice (to 53 bits, then to 24).
template <typename T>
double widen(T v) {
  if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t>) {
    return static_cast<double>(static_cast<float>(v));
  } else {
    return static_cast<double>(v);
  }
}

template <typename T>
void convertAll(const uint8_t* in, size_t count, bool swap, double* out) {
  for (size_t k = 0; k < count; ++k) out[k] = widen(load<T>(in + k * sizeof(T), swap));
}

/// count values of storage type t at in, as doubles.
void toDoubles(uint32_t t, const uint8_t* in, size_t count, bool swap, double* out) {
  switch (t) {
    case MAT_T_DOUBLE: convertAll<double>(in, count, swap, out); break;
    case MAT_T_SINGLE: convertAll<float>(in, count, swap, out); break;
    case MAT_T_INT8: convertAll<int8_t>(in, count, swap, out); break;
    case MAT_T_UINT8: convertAll<uint8_t>(in, count, swap, out); break;
    case MAT_T_INT16: convertAll<int16_t>(in, count, swap, out); break;
    case MAT_T_UINT16: convertAll<uint16_t>(in, count, swap, out); break;
    case MAT_T_INT32: convertAll<int32_t>(in, count, swap, out); break;
    case MAT_T_UINT32: convertAll<uint32_t>(in, count, swap, out); break;
    case MAT_T_INT64: convertAll<int64_t>(in, count, swap, out); break;
    case MAT_T_UINT64: convertAll<uint64_t>(in, count, swap, out); break;
    default: std::fill(out, out + count, 0.0); break;
  }
}

/// a × b, or nullopt when it overflows 64 bits.
std::optional<uint64_t> times(uint64_t a, uint64_t b) {
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) return std::nullopt;
  return a * b;
}

std::string dimsText(const std::vector<uint64_t>& dims) {
  std::string text;
  for (size_t k = 0; k < dims.size(); ++k) text += (k ? "x" : "") + std::to_string(dims[k]);
  return text;
}

/// What the file says of one variable or field.
struct Entry {
  std::string name;  ///< a field as "rec.x"
  int cls = 0;       ///< matio_classes
  bool complex = false;
  std::vector<uint64_t> dims;
  uint32_t dataType = 0;   ///< version 5: the storage type of the values
  uint64_t dataBytes = 0;  ///< version 5: the byte count of the data element
  uint64_t dataAt = 0;     ///< version 5: where the values start in their stream
  bool hasData = false;
  std::vector<Entry> fields;  ///< a 1×1 struct's fields

  bool readable() const { return numericClass(cls) && !complex && dims.size() <= 2; }
  std::string describe() const { return name + " (" + className(cls) + " " + dimsText(dims) + ")"; }
};

/// The values of a variable in column-major order.
class Values {
 public:
  virtual ~Values() = default;
  /// The count values from index start on, into out.
  virtual void read(uint64_t start, size_t count, double* out) = 0;
  /// How the values are read, for the summary.
  virtual std::string note() const = 0;
};

/// Values held in memory, as stored.
class MemoryValues : public Values {
 public:
  MemoryValues(std::vector<uint8_t> bytes, uint32_t type, bool swap)
      : bytes_(std::move(bytes)), type_(type), swap_(swap) {}
  void read(uint64_t start, size_t count, double* out) override {
    toDoubles(type_, bytes_.data() + start * typeSize(type_), count, swap_, out);
  }
  std::string note() const override { return "the variable was read whole (it is compressed or a field)"; }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t type_;
  bool swap_;
};

/// An open file descriptor, closed at the end.
class Fd {
 public:
  explicit Fd(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) throw Refusal(std::string("cannot be opened: ") + std::strerror(errno));
  }
  ~Fd() { ::close(fd_); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  /// Up to n bytes at offset; fewer only at the end of the file.
  size_t readAt(uint8_t* to, size_t n, uint64_t offset) const {
    size_t done = 0;
    while (done < n) {
      ssize_t got = ::pread(fd_, to + done, n - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw Refusal(std::string("cannot be read: ") + std::strerror(errno));
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    return done;
  }

 private:
  int fd_;
};

/// Values of an uncompressed version 5 variable, read from the file in parts.
class FileValues : public Values {
 public:
  FileValues(std::shared_ptr<Fd> fd, uint64_t at, uint32_t type, bool swap, std::string name)
      : fd_(std::move(fd)), at_(at), type_(type), swap_(swap), name_(std::move(name)) {}
  void read(uint64_t start, size_t count, double* out) override {
    const size_t size = typeSize(type_);
    buffer_.resize(count * size);
    size_t got = fd_->readAt(buffer_.data(), buffer_.size(), at_ + start * size);
    if (got != buffer_.size())
      corrupt("the values of the variable '" + name_ + "' end after " + std::to_string(start + got / size));
    toDoubles(type_, buffer_.data(), count, swap_, out);
  }
  std::string note() const override { return "the variable was read in parts"; }

 private:
  std::shared_ptr<Fd> fd_;
  uint64_t at_;
  uint32_t type_;
  bool swap_;
  std::string name_;
  std::vector<uint8_t> buffer_;
};

// ---- version 5 -------------------------------------------------------------

constexpr uint32_t kMiMatrix = MAT_T_MATRIX;
constexpr uint32_t kMiCompressed = MAT_T_COMPRESSED;

/// The bytes of one element, read in order.
class Stream {
 public:
  virtual ~Stream() = default;
  /// Up to n bytes; fewer only at the end.
  virtual size_t read(uint8_t* to, size_t n) = 0;
  /// Passes over n bytes; false when the stream ends first.
  virtual bool skip(uint64_t n) {
    uint8_t scratch[16384];
    while (n > 0) {
      size_t take = static_cast<size_t>(std::min<uint64_t>(n, sizeof scratch));
      if (read(scratch, take) != take) return false;
      n -= take;
    }
    return true;
  }
  /// Bytes read or passed over so far (in a file: the offset).
  virtual uint64_t position() const = 0;
};

/// The file's bytes from start to end (the file's end at most).
class FileStream : public Stream {
 public:
  FileStream(const Fd& fd, uint64_t start, uint64_t end) : fd_(fd), pos_(start), end_(end) {}
  size_t read(uint8_t* to, size_t n) override {
    size_t take = pos_ >= end_ ? 0 : static_cast<size_t>(std::min<uint64_t>(n, end_ - pos_));
    size_t got = fd_.readAt(to, take, pos_);
    pos_ += got;
    return got;
  }
  bool skip(uint64_t n) override {
    pos_ += n;
    return pos_ <= end_;
  }
  uint64_t position() const override { return pos_; }

 private:
  const Fd& fd_;
  uint64_t pos_;
  uint64_t end_;
};

/// The inflated bytes of a compressed element: `compressed` bytes of the file from start.
class InflateStream : public Stream {
 public:
  /// element: where the compressed element's tag starts, for messages.
  InflateStream(const Fd& fd, uint64_t element, uint64_t compressed, uint64_t fileSize)
      : in_(fd, element + 8, std::min(element + 8 + compressed, fileSize)), start_(element) {
    if (inflateInit(&z_) != Z_OK) throw Refusal("cannot inflate: zlib refuses to start");
  }
  ~InflateStream() override { inflateEnd(&z_); }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;

  size_t read(uint8_t* to, size_t n) override {
    size_t done = 0;
    while (done < n && !ended_) {
      if (z_.avail_in == 0) {
        z_.next_in = input_;
        z_.avail_in = static_cast<uInt>(in_.read(input_, sizeof input_));
      }
      const bool noInput = z_.avail_in == 0;
      z_.next_out = to + done;
      z_.avail_out = static_cast<uInt>(std::min<size_t>(n - done, 1u << 30));
      const uInt before = z_.avail_out;
      int rc = inflate(&z_, Z_NO_FLUSH);
      done += before - z_.avail_out;
      if (rc == Z_STREAM_END) {
        ended_ = true;
      } else if (rc == Z_BUF_ERROR && noInput) {
        corrupt("the compressed variable at byte " + std::to_string(start_) + " ends inside its stream");
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        corrupt("the compressed variable at byte " + std::to_string(start_) +
                " cannot be inflated: " + (z_.msg ? z_.msg : "zlib error " + std::to_string(rc)));
      }
    }
    pos_ += done;
    return done;
  }
  uint64_t position() const override { return pos_; }
  /// True when the stream ends here, its check sum right.
  bool endsHere() {
    uint8_t extra = 0;
    return read(&extra, 1) == 0 && ended_;
  }

 private:
  FileStream in_;
  uint64_t start_;
  z_stream z_{};
  uint8_t input_[65536];
  uint64_t pos_ = 0;
  bool ended_ = false;
};

/// The parts of a version 5 file's matrix elements.
class Mat5Parser {
 public:
  Mat5Parser(Stream& s, bool swap, std::string where, std::string capture)
      : s_(s), swap_(swap), where_(std::move(where)), capture_(std::move(capture)) {}

  /// The matrix whose contents (after its tag) are the next `bytes` bytes; a field
  /// (depth 1) is named `field`. Reads the values of the variable named `capture`
  /// into captured().
  Entry matrix(uint64_t bytes, const std::string& field, int depth) {
    const uint64_t start = s_.position();
    Entry e;
    Tag flags = tag();
    std::vector<uint8_t> f = contents(flags, 8, 8);
    if (flags.type != MAT_T_UINT32) malformed();
    const uint32_t flagWord = u32(f.data());
    e.cls = static_cast<int>(flagWord & 0xFF);
    e.complex = (flagWord & 0x800) != 0;
    Tag dimsTag = tag();
    std::vector<uint8_t> d = contents(dimsTag, 8, 4 * 32);
    if (dimsTag.type != MAT_T_INT32 || dimsTag.bytes % 4 != 0) malformed();
    for (size_t k = 0; k < d.size(); k += 4) {
      int32_t n = static_cast<int32_t>(u32(d.data() + k));
      if (n < 0) malformed();
      e.dims.push_back(static_cast<uint64_t>(n));
    }
    Tag nameTag = tag();
    std::vector<uint8_t> n = contents(nameTag, 0, 4096);
    e.name = depth > 0 ? field : std::string(n.begin(), std::find(n.begin(), n.end(), uint8_t{0}));
    if (numericClass(e.cls)) {
      Tag data = tag();
      e.dataType = data.type;
      e.dataBytes = data.bytes;
      e.dataAt = s_.position() - (data.small ? 4 : 0);
      e.hasData = true;
      if (e.name == capture_) {
        checkDeclared(e);
        take(e, data);
        return e;  // the caller checks what follows
      }
    } else if (e.cls == MAT_C_STRUCT) {
      structFields(e, depth);
    }
    if (depth > 0) {  // the next field follows this one
      const uint64_t used = s_.position() - start;
      if (used > bytes) malformed();
      ended_ = !s_.skip(bytes - used);
    }
    return e;
  }

  std::vector<uint8_t>& captured() { return captured_; }

  /// Refuses a variable whose dimensions and data element disagree.
  static void checkDeclared(const Entry& e) {
    const size_t size = typeSize(e.dataType);
    if (size == 0)
      corrupt("the variable '" + e.name + "' has values of the unknown type " + std::to_string(e.dataType));
    std::optional<uint64_t> bytes = size;
    for (uint64_t d : e.dims)
      if (bytes) bytes = times(*bytes, d);
    if (!bytes || *bytes != e.dataBytes)
      corrupt("the variable '" + e.name + "' is " + dimsText(e.dims) + " (" +
              (bytes ? std::to_string(*bytes) : std::string("more than 2^64")) + " bytes of " + className(e.cls) +
              ") but its data element holds " + std::to_string(e.dataBytes) + " bytes");
  }

 private:
  struct Tag {
    uint32_t type = 0;
    uint32_t bytes = 0;
    bool small = false;
    uint8_t word[4] = {};
  };

  uint32_t u32(const uint8_t* p) const { return load<uint32_t>(p, swap_); }

  [[noreturn]] void cut() const { corrupt("the file ends inside " + where_); }
  [[noreturn]] void malformed() const { corrupt(where_ + " has a malformed header"); }

  Tag tag() {
    uint8_t b[8];
    if (s_.read(b, 8) != 8) cut();
    Tag t;
    const uint32_t first = u32(b);
    if ((first >> 16) != 0) {  // the small element: type and bytes in one word, the data in the next
      t.small = true;
      t.type = first & 0xFFFF;
      t.bytes = first >> 16;
      if (t.bytes > 4) malformed();
      std::memcpy(t.word, b + 4, 4);
    } else {
      t.type = first;
      t.bytes = u32(b + 4);
    }
    return t;
  }

  /// The data of a short element, between least and most bytes, its padding passed over.
  std::vector<uint8_t> contents(const Tag& t, size_t least, size_t most) {
    if (t.bytes < least || t.bytes > most) malformed();
    std::vector<uint8_t> bytes(t.bytes);
    if (t.small) {
      std::memcpy(bytes.data(), t.word, std::min<size_t>(bytes.size(), sizeof t.word));
      return bytes;
    }
    if (s_.read(bytes.data(), bytes.size()) != bytes.size()) cut();
    if (!s_.skip(padding(t.bytes))) cut();
    return bytes;
  }

  static uint64_t padding(uint64_t bytes) { return (8 - bytes % 8) % 8; }

  /// Reads the values of e, in steps so that a lying length costs no more memory than the data there are.
  void take(const Entry& e, const Tag& data) {
    if (data.small) {
      captured_.resize(std::min<size_t>(data.bytes, sizeof data.word));
      std::memcpy(captured_.data(), data.word, captured_.size());
      return;
    }
    constexpr size_t kStep = size_t(1) << 20;
    while (captured_.size() < e.dataBytes) {
      const size_t step = static_cast<size_t>(std::min<uint64_t>(kStep, e.dataBytes - captured_.size()));
      const size_t had = captured_.size();
      captured_.resize(had + step);
      const size_t got = s_.read(captured_.data() + had, step);
      if (got != step) {
        corrupt("the variable '" + e.name + "' declares " + std::to_string(e.dataBytes) +
                " bytes of data and its compressed stream holds " + std::to_string(had + got));
      }
    }
  }

  void structFields(Entry& e, int depth) {
    Tag lengthTag = tag();
    std::vector<uint8_t> l = contents(lengthTag, 4, 4);
    const uint32_t length = u32(l.data());
    Tag namesTag = tag();
    if (length == 0 || length > 4096 || namesTag.bytes % length != 0) malformed();
    std::vector<uint8_t> names = contents(namesTag, 0, size_t(1) << 24);
    uint64_t elements = 1;
    for (uint64_t d : e.dims) elements = times(elements, d).value_or(0);
    if (depth > 0 || elements != 1) return;  // fields of a 1×1 struct at the top only
    for (size_t k = 0; k + length <= names.size(); k += length) {
      const uint8_t* nameAt = names.data() + k;
      std::string field(nameAt, std::find(nameAt, nameAt + length, uint8_t{0}));
      Tag child = tag();
      if (child.small || child.type != kMiMatrix) malformed();
      if (child.bytes == 0) continue;  // an empty field
      e.fields.push_back(matrix(child.bytes, e.name + "." + field, depth + 1));
      // after the one to read or a field the stream ends in, the caller checks on
      if (ended_ || e.fields.back().name == capture_) return;
    }
  }

  Stream& s_;
  bool swap_;
  std::string where_;
  std::string capture_;
  std::vector<uint8_t> captured_;
  bool ended_ = false;  ///< the stream ended inside a field
};

/// A version 5 file: its variables found by walking its elements.
class Mat5File {
 public:
  Mat5File(std::shared_ptr<Fd> fd, uint64_t size, bool swap) : fd_(std::move(fd)), size_(size), swap_(swap) {}

  /// Every variable up to the one named target (all when it is absent), that one last.
  /// With `values` the target's values are made ready to read.
  std::vector<Entry> scan(const std::string& target, std::unique_ptr<Values>* values) {
    std::vector<Entry> seen;
    uint64_t pos = 128;
    while (pos < size_) {
      const std::string where = "the variable at byte " + std::to_string(pos);
      uint8_t b[8];
      if (size_ - pos < 8 || fd_->readAt(b, 8, pos) != 8) corrupt("the file ends inside " + where);
      const uint32_t type = load<uint32_t>(b, swap_);
      const uint64_t bytes = load<uint32_t>(b + 4, swap_);
      const uint64_t end = pos + 8 + bytes;
      if (type == kMiMatrix) {
        FileStream s(*fd_, pos + 8, std::min(end, size_));
        Mat5Parser parser(s, swap_, where, "");
        Entry e = bytes == 0 ? Entry{} : parser.matrix(bytes, {}, 0);
        if (const Entry* hit = match(e, target)) {
          if (hit->hasData && hit->readable()) {
            Mat5Parser::checkDeclared(*hit);
            const uint64_t room = hit->dataAt >= size_ ? 0 : size_ - hit->dataAt;
            if (hit->dataBytes > room || hit->dataAt + hit->dataBytes > end)
              corrupt("the variable '" + hit->name + "' declares " + std::to_string(hit->dataBytes) +
                      " bytes of data and the file holds " + std::to_string(std::min(room, end - hit->dataAt)) +
                      " after its start");
            if (values) *values = std::make_unique<FileValues>(fd_, hit->dataAt, hit->dataType, swap_, hit->name);
          }
          seen.push_back(std::move(e));
          return seen;
        }
        if (end > size_)
          corrupt(where + " declares " + std::to_string(bytes) + " bytes and the file holds " +
                  std::to_string(size_ - pos - 8) + " after its tag");
        if (bytes != 0) seen.push_back(std::move(e));
        pos = end + (8 - end % 8) % 8;
      } else if (type == kMiCompressed) {
        if (scanCompressed(pos, bytes, where, target, values, seen)) return seen;
        if (end > size_)
          corrupt(where + " declares " + std::to_string(bytes) + " compressed bytes and the file holds " +
                  std::to_string(size_ - pos - 8) + " after its tag");
        pos = end;
      } else {
        corrupt(where + " is of the unknown element type " + std::to_string(type));
      }
    }
    return seen;
  }

 private:
  /// e itself or its field that target names; nullptr for none.
  static const Entry* match(const Entry& e, const std::string& target) {
    if (target.empty()) return nullptr;
    if (e.name == target) return &e;
    for (const Entry& f : e.fields)
      if (f.name == target) return &f;
    return nullptr;
  }

  /// Reads the compressed variable at pos; true when it holds the target.
  bool scanCompressed(uint64_t pos, uint64_t bytes, const std::string& where, const std::string& target,
                      std::unique_ptr<Values>* values, std::vector<Entry>& seen) {
    InflateStream s(*fd_, pos, bytes, size_);
    const std::string inner = "the compressed variable at byte " + std::to_string(pos);
    uint8_t b[8];
    if (s.read(b, 8) != 8) corrupt("the file ends inside " + inner);
    const uint32_t type = load<uint32_t>(b, swap_);
    const uint64_t matrixBytes = load<uint32_t>(b + 4, swap_);
    if (type != kMiMatrix) corrupt(where + " holds no matrix");
    if (matrixBytes == 0) return false;
    Mat5Parser parser(s, swap_, inner, values ? target : "");
    Entry e = parser.matrix(matrixBytes, {}, 0);
    const Entry* hit = match(e, target);
    if (!hit) {
      seen.push_back(std::move(e));
      return false;
    }
    if (values && hit->hasData && hit->readable()) {
      std::vector<uint8_t>& data = parser.captured();
      if (data.size() != hit->dataBytes)
        corrupt("the variable '" + hit->name + "' declares " + std::to_string(hit->dataBytes) +
                " bytes of data and its compressed stream holds " + std::to_string(data.size()));
      const uint64_t used = s.position() - 8;
      if (used > matrixBytes || !s.skip(matrixBytes - used) || !s.endsHere())
        corrupt("the compressed variable '" + hit->name + "' does not end where it declares");
      *values = std::make_unique<MemoryValues>(std::move(data), hit->dataType, swap_);
    }
    seen.push_back(std::move(e));
    return true;
  }

  std::shared_ptr<Fd> fd_;
  uint64_t size_;
  bool swap_;
};

// ---- version 4 and 7.3, through matio ----------------------------------------

/// HDF5 errors of the calls since the last clear, counted instead of printed.
int hdf5Errors = 0;

herr_t countHdf5Error(hid_t /*stack*/, void* /*data*/) {
  ++hdf5Errors;
  return 0;
}

/// Values read through matio: in parts where its indices reach, else whole.
class MatioValues : public Values {
 public:
  MatioValues(mat_t* mat, matvar_t* var, std::string name) : mat_(mat), var_(var), name_(std::move(name)) {}
  ~MatioValues() override { matioLibrary().varFree(var_); }
  MatioValues(const MatioValues&) = delete;
  MatioValues& operator=(const MatioValues&) = delete;

  void read(uint64_t start, size_t count, double* out) override {
    const matio_types type = typeOfClass(var_->class_type);
    const size_t size = typeSize(type);
    constexpr uint64_t kIntMax = static_cast<uint64_t>(std::numeric_limits<int>::max());
    if (!whole_ && start + count > kIntMax) readWhole();
    if (whole_) {
      toDoubles(type, static_cast<const uint8_t*>(var_->data) + start * size, count, false, out);
      return;
    }
    buffer_.resize(count * size);
    hdf5Errors = 0;
    int rc = matioLibrary().varReadDataLinear(mat_, var_, buffer_.data(), static_cast<int>(start), 1,
                                              static_cast<int>(count));
    if (rc != 0 || hdf5Errors != 0)
      corrupt("the values of the variable '" + name_ + "' from index " + std::to_string(start) + " cannot be read");
    toDoubles(type, buffer_.data(), count, false, out);
  }
  std::string note() const override {
    return whole_ ? "the variable was read whole (matio cannot read it in parts)" : "the variable was read in parts";
  }

 private:
  void readWhole() {
    hdf5Errors = 0;
    matvar_t* full = matioLibrary().varRead(mat_, var_->name);
    if (!full || !full->data || hdf5Errors != 0) {
      if (full) matioLibrary().varFree(full);
      corrupt("the values of the variable '" + name_ + "' cannot be read");
    }
    matioLibrary().varFree(var_);
    var_ = full;
    whole_ = true;
  }

  mat_t* mat_;
  matvar_t* var_;
  std::string name_;
  std::vector<uint8_t> buffer_;
  bool whole_ = false;
};

Entry entryOf(const matvar_t* var, const std::string& name) {
  Entry e;
  e.name = name;
  e.cls = var->class_type;
  e.complex = var->isComplex != 0;
  for (int k = 0; k < var->rank; ++k) e.dims.push_back(var->dims[k]);
  return e;
}

/// matio's view of a version 4 or 7.3 file.
class MatioFile {
 public:
  MatioFile(const std::string& path, uint64_t size) : mat_(openCounted(path)), size_(size) {
    if (!mat_ && hdf5Errors == 0) throw Refusal("cannot be read as a MATLAB .mat file");
    if (hdf5Errors != 0) {
      if (mat_) matioLibrary().close(mat_);
      corrupt("its HDF5 structure cannot be read");
    }
  }
  ~MatioFile() { matioLibrary().close(mat_); }
  MatioFile(const MatioFile&) = delete;
  MatioFile& operator=(const MatioFile&) = delete;

  mat_t* get() const { return mat_; }

  /// The variables of the file, each 1×1 struct with its fields.
  std::vector<Entry> list() {
    std::vector<Entry> all;
    hdf5Errors = 0;
    matioLibrary().rewind(mat_);
    while (matvar_t* var = matioLibrary().varReadNextInfo(mat_)) {
      Entry e = entryOf(var, var->name ? var->name : "");
      if (var->class_type == MAT_C_STRUCT && e.dims.size() == 2 && e.dims[0] == 1 && e.dims[1] == 1) {
        const unsigned fields = matioLibrary().varGetNumberOfFields(var);
        char* const* names = matioLibrary().varGetStructFieldnames(var);
        for (unsigned k = 0; k < fields; ++k) {
          const matvar_t* f = matioLibrary().varGetStructFieldByIndex(var, k, 0);
          if (f && names && names[k]) e.fields.push_back(entryOf(f, e.name + "." + names[k]));
        }
      }
      matioLibrary().varFree(var);
      all.push_back(std::move(e));
    }
    checkHealthy();
    return all;
  }

  /// The variable or field named target with its values; nullopt when the file has none.
  std::optional<Entry> find(const std::string& target, std::unique_ptr<Values>* values) {
    const size_t dot = target.find('.');
    hdf5Errors = 0;
    matvar_t* var = matioLibrary().varReadInfo(mat_, target.substr(0, dot).c_str());
    checkHealthy();
    if (!var) return std::nullopt;
    if (dot == std::string::npos) {
      Entry e = entryOf(var, target);
      if (values && e.readable())
        *values = std::make_unique<MatioValues>(mat_, var, target);
      else
        matioLibrary().varFree(var);
      return e;
    }
    // A field: read its struct whole, each field's size first held to what the file can hold.
    const std::string field = target.substr(dot + 1);
    const matvar_t* info = matioLibrary().varGetStructFieldByName(var, field.c_str(), 0);
    std::optional<Entry> e;
    if (info) e = entryOf(info, target);
    const unsigned fields = matioLibrary().varGetNumberOfFields(var);
    for (unsigned k = 0; k < fields; ++k) {
      const matvar_t* f = matioLibrary().varGetStructFieldByIndex(var, k, 0);
      if (f && numericClass(f->class_type)) checkFits(*f, target.substr(0, dot));
    }
    matioLibrary().varFree(var);
    if (!e || !values || !e->readable()) return e;
    matvar_t* full = matioLibrary().varRead(mat_, target.substr(0, dot).c_str());
    const matvar_t* got = full ? matioLibrary().varGetStructFieldByName(full, field.c_str(), 0) : nullptr;
    const matio_types type = typeOfClass(e->cls);
    uint64_t count = 1;
    for (uint64_t d : e->dims) count *= d;
    const uint64_t bytes = count * typeSize(type);
    if (!got || hdf5Errors != 0 || got->class_type != e->cls || (bytes > 0 && (!got->data || got->nbytes < bytes))) {
      if (full) matioLibrary().varFree(full);
      corrupt("the values of the variable '" + target + "' cannot be read");
    }
    const uint8_t* data = static_cast<const uint8_t*>(got->data);
    *values = std::make_unique<MemoryValues>(std::vector<uint8_t>(data, data + bytes), type, false);
    matioLibrary().varFree(full);
    return e;
  }

 private:
  /// The file opened, its HDF5 errors counted from none.
  static mat_t* openCounted(const std::string& path) {
    hdf5Errors = 0;
    return matioLibrary().open(path.c_str(), MAT_ACC_RDONLY);
  }

  void checkHealthy() const {
    if (hdf5Errors != 0) corrupt("its HDF5 structure cannot be read");
  }

  /// Refuses a field whose declared size no file of this size holds, even compressed (deflate
  /// packs at most 1032 bytes into one), before matio allocates room for it.
  void checkFits(const matvar_t& f, const std::string& structName) const {
    const Entry e = entryOf(&f, "");
    std::optional<uint64_t> bytes = typeSize(typeOfClass(f.class_type));
    for (uint64_t d : e.dims)
      if (bytes) bytes = times(*bytes, d);
    if (!bytes || *bytes / 1032 > size_)
      corrupt("a field of '" + structName + "' is " + dimsText(e.dims) + ", more than the file can hold");
  }

  mat_t* mat_ = nullptr;
  uint64_t size_;
};

// ---- the source ---------------------------------------------------------------

constexpr size_t kFewChannels = 16;

class MatSource : public SampleSource {
 public:
  MatSource(std::shared_ptr<const void> file, const Entry& e, std::unique_ptr<Values> values,
            const ReaderOptions& options, const std::string& version)
      : file_(std::move(file)), values_(std::move(values)) {
    const uint64_t rows = e.dims.empty() ? 0 : e.dims[0];
    const uint64_t cols = e.dims.size() > 1 ? e.dims[1] : 1;
    // Rows are samples and columns channels, or with --transpose the other way;
    // a vector is one channel either way.
    runs_ = options.transpose ? cols != 1 || rows == 1 : rows == 1 && cols > 1;
    frames_ = runs_ ? cols : rows;
    channels_ = runs_ ? rows : cols;
    const std::string shape = "the variable '" + e.name + "' is " + dimsText(e.dims);
    if (channels_ == 0) throw Refusal("no samples: " + shape);
    const bool unpicked = !options.channelsPicked && channels_ > 2;
    if ((unpicked || channels_ > 65536) && frames_ <= kFewChannels && channels_ > kFewChannels) {
      const std::string n = std::to_string(channels_), m = std::to_string(frames_);
      if (options.transpose)
        throw Refusal(shape + ": with --transpose " + n + " channels; without it, it reads as " + n + " samples of " +
                      m + (frames_ == 1 ? " channel" : " channels"));
      throw Refusal(shape + ": " + n + " channels; if its rows are the channels, --transpose reads it as " + n +
                    " samples of " + m + (frames_ == 1 ? " channel" : " channels"));
    }
    if (channels_ > 65536)
      throw Refusal("the variable '" + e.name + "' has " + std::to_string(channels_) + " channels");
    info_.format = "MATLAB .mat (" + version + "), variable '" + e.name + "' " + className(e.cls) + " " +
                   std::to_string(rows) + "x" + std::to_string(cols);
    info_.channels = static_cast<int>(channels_);
    info_.frames = static_cast<int64_t>(frames_);
    info_.smallIntegers = e.cls == MAT_C_INT8 || e.cls == MAT_C_UINT8 || e.cls == MAT_C_INT16;
  }

  size_t read(std::vector<double>& out, size_t maxFrames) override {
    const size_t frames = static_cast<size_t>(std::min<uint64_t>(maxFrames, frames_ - next_));
    out.resize(frames * channels_);
    if (frames == 0) return 0;
    if (runs_) {  // each frame's values lie together: one run of the whole block
      values_->read(next_ * channels_, frames * channels_, out.data());
    } else {  // a run of each column
      column_.resize(frames);
      for (size_t c = 0; c < channels_; ++c) {
        values_->read(c * frames_ + next_, frames, column_.data());
        for (size_t n = 0; n < frames; ++n) out[n * channels_ + c] = column_[n];
      }
    }
    next_ += frames;
    return frames;
  }

  double progress() const override {
    return frames_ > 0 ? static_cast<double>(next_) / static_cast<double>(frames_) : 0.0;
  }

  void setRate(double rate) { info_.rate = rate; }

  std::string readingNote() const override { return values_->note(); }

 private:
  std::shared_ptr<const void> file_;  ///< what values_ reads from
  std::unique_ptr<Values> values_;
  uint64_t frames_ = 0;
  size_t channels_ = 1;
  uint64_t next_ = 0;
  bool runs_ = false;
  std::vector<double> column_;
};

std::string numericList(const std::vector<Entry>& all) {
  std::string list;
  auto add = [&list](const Entry& e) {
    if (e.readable()) list += (list.empty() ? "" : ", ") + e.describe();
  };
  for (const Entry& e : all) {
    add(e);
    for (const Entry& f : e.fields) add(f);
  }
  return list.empty() ? "the file holds no numeric variable" : "the numeric variables of the file are: " + list;
}

/// Refuses a variable that is not real, numeric and 1-D or 2-D.
void checkVariable(const Entry& e, const std::vector<Entry>& all) {
  std::string why;
  if (e.cls == MAT_C_SPARSE)
    why = "is sparse";
  else if (!numericClass(e.cls))
    why = std::string("is not numeric (") + className(e.cls) + ")";
  else if (e.complex)
    why = "is complex";
  else if (e.dims.size() > 2)
    why = "has " + std::to_string(e.dims.size()) + " dimensions";
  if (!why.empty()) throw Refusal("the variable '" + e.name + "' " + why + "; " + numericList(all));
}

/// A .mat file of either kind.
class AnyMat {
 public:
  explicit AnyMat(const std::string& path) : fd_(std::make_shared<Fd>(path)) {
    struct stat st {};
    if (::fstat(fd_->get(), &st) != 0) throw Refusal(std::string("cannot be read: ") + std::strerror(errno));
    size_ = static_cast<uint64_t>(st.st_size);
    uint8_t head[128] = {};
    const size_t got = fd_->readAt(head, sizeof head, 0);
    const bool level5Text = got >= 10 && std::memcmp(head, "MATLAB ", 7) == 0;
    if (got == sizeof head && (std::memcmp(head + 126, "IM", 2) == 0 || std::memcmp(head + 126, "MI", 2) == 0)) {
      const bool swap = head[126] == 'M';
      const uint16_t version = load<uint16_t>(head + 124, swap);
      if (version == 0x0100) {
        mat5_ = std::make_unique<Mat5File>(fd_, size_, swap);
        version_ = "version 5";
        return;
      }
    } else if (level5Text && got < sizeof head) {
      corrupt("the file ends inside its 128-byte header");
    }
    matio_ = std::make_unique<MatioFile>(path, size_);
    version_ = matioLibrary().getVersion(matio_->get()) == MAT_FT_MAT73 ? "version 7.3" : "version 4";
  }

  const std::string& version() const { return version_; }

  std::vector<Entry> list() { return mat5_ ? mat5_->scan("", nullptr) : matio_->list(); }

  /// The variable named target; its values in values when it can be read. Refuses one that is absent.
  Entry find(const std::string& target, std::unique_ptr<Values>* values) {
    std::vector<Entry> seen;
    std::optional<Entry> e;
    if (mat5_) {
      seen = mat5_->scan(target, values);
      if (!seen.empty()) {
        if (seen.back().name == target) e = seen.back();
        for (const Entry& f : seen.back().fields)
          if (f.name == target) e = f;
      }
    } else {
      e = matio_->find(target, values);
    }
    if (!e) throw Refusal("there is no variable '" + target + "'; " + numericList(mat5_ ? seen : list()));
    return *e;
  }

 private:
  std::shared_ptr<Fd> fd_;
  uint64_t size_ = 0;
  std::unique_ptr<Mat5File> mat5_;
  std::unique_ptr<MatioFile> matio_;
  std::string version_;
};

/// The rate held in a numeric scalar variable.
double rateVariable(AnyMat& mat, const std::string& name) {
  std::unique_ptr<Values> values;
  Entry e;
  try {
    e = mat.find(name, &values);
  } catch (const Refusal& refusal) {
    const std::string absent = "there is no variable '" + name + "'";
    const std::string text = refusal.what();
    if (text.compare(0, absent.size(), absent) == 0)
      throw Refusal(absent + " for the rate" + text.substr(absent.size()));
    throw;
  }
  uint64_t count = 1;
  for (uint64_t d : e.dims) count *= d;
  if (!e.readable() || count != 1 || !values) throw Refusal("the rate variable '" + name + "' is not one real number");
  double rate = 0;
  values->read(0, 1, &rate);
  return rate;
}

}  // namespace

std::unique_ptr<SampleSource> openMatSource(const ReaderOptions& options) {
  matioLibrary().setHdf5ErrorHandler(H5E_DEFAULT, countHdf5Error, nullptr);
  auto mat = std::make_shared<AnyMat>(options.path);
  if (!options.matVar)
    throw Refusal("--var NAME is required: it names the variable of samples; " + numericList(mat->list()));
  double rate = 0;
  if (options.rateVar) rate = rateVariable(*mat, *options.rateVar);
  std::unique_ptr<Values> values;
  Entry e = mat->find(*options.matVar, &values);
  if (!e.readable() || !values) checkVariable(e, mat->list());
  if (!values) corrupt("the values of the variable '" + e.name + "' cannot be found");
  auto source = std::make_unique<MatSource>(mat, e, std::move(values), options, mat->version());
  source->setRate(rate);
  return source;
}

}  // namespace readers
