// Shared pieces of the fuzz targets: the invariant check, input bytes as a
// FILE*, a private working directory per process, and quiet standard output.
#pragma once

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

/// Aborts with the failed condition when an invariant does not hold; the
/// fuzzer and the corpus replay both report the abort as a failure.
#define FUZZ_CHECK(cond)                                                  \
  do {                                                                    \
    if (!(cond)) fuzzsupport::invariantFailed(__FILE__, __LINE__, #cond); \
  } while (0)

namespace fuzzsupport {

/// The text cut into lines as a reader sees them: a last line without a line
/// end still counts; with dropCarriageReturn, one "\r" before a line end goes too.
inline std::vector<std::string> modelLines(const std::string& text, bool dropCarriageReturn) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (dropCarriageReturn && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

/// The values of a line separated by blanks, commas, tabs or carriage returns.
inline std::vector<std::string> modelTokens(const std::string& line) {
  std::vector<std::string> tokens;
  std::string current;
  for (char c : line) {
    if (c == ' ' || c == ',' || c == '\t' || c == '\r') {
      if (!current.empty()) tokens.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) tokens.push_back(current);
  return tokens;
}

/// Reports the failed invariant, removes the working directory and aborts.
[[noreturn]] inline void invariantFailed(const char* file, int line, const char* condition);

/// Bytes read through a FILE* opened on a private copy of them.
class MemoryFile {
 public:
  MemoryFile(const uint8_t* data, size_t size) : bytes_(data, data + size) {
    bytes_.push_back(0);  // fmemopen wants a buffer even for no bytes
    // NOLINTNEXTLINE(cppcoreguidelines-prefer-member-initializer): after the push_back
    file_ = ::fmemopen(bytes_.data(), size, "rb");
    FUZZ_CHECK(file_ != nullptr);
  }
  explicit MemoryFile(const std::string& text)
      : MemoryFile(reinterpret_cast<const uint8_t*>(text.data()), text.size()) {}
  ~MemoryFile() { std::fclose(file_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::FILE* get() const { return file_; }

 private:
  std::vector<uint8_t> bytes_;
  std::FILE* file_ = nullptr;
};

namespace detail {
inline std::string& workDirPath() {
  static std::string path;
  return path;
}
inline int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }
inline void removeWorkDir() {
  if (!workDirPath().empty()) ::nftw(workDirPath().c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}
}  // namespace detail

/// The private working directory of this process, made on first use under
/// $TMPDIR (or /tmp) and removed with everything in it when the process exits
/// or an invariant fails. A sanitizer report ends the process without that:
/// the fuzz script and the replay tests point $TMPDIR into their own folders.
inline const std::string& workDir() {
  std::string& path = detail::workDirPath();
  if (path.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/suite-fuzz-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    FUZZ_CHECK(::mkdtemp(buffer.data()) != nullptr);
    path = buffer.data();
    std::atexit(detail::removeWorkDir);
  }
  return path;
}

[[noreturn]] inline void invariantFailed(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "%s:%d: invariant failed: %s\n", file, line, condition);
  detail::removeWorkDir();
  std::abort();
}

/// Makes the working directory current for its lifetime and restores the
/// previous one after, so that the fuzzer's own relative paths keep working.
class InWorkDir {
 public:
  InWorkDir() {
    char buffer[4096];
    FUZZ_CHECK(::getcwd(buffer, sizeof buffer) != nullptr);
    previous_ = buffer;
    FUZZ_CHECK(::chdir(workDir().c_str()) == 0);
  }
  ~InWorkDir() { FUZZ_CHECK(::chdir(previous_.c_str()) == 0); }
  InWorkDir(const InWorkDir&) = delete;
  InWorkDir& operator=(const InWorkDir&) = delete;

 private:
  std::string previous_;
};

/// Sends standard output (the console of the readers' messages) to /dev/null, once.
inline void quietConsole() {
  static bool done = false;
  if (!done) {
    FUZZ_CHECK(std::freopen("/dev/null", "w", stdout) != nullptr);
    done = true;
  }
}

/// Reads fields off the front of the input; past its end every field is 0.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t u16() {
    uint16_t lo = u8();
    return static_cast<uint16_t>(lo | (u8() << 8));
  }
  /// The bytes not taken yet.
  const uint8_t* rest() const { return data_ + pos_; }
  size_t restSize() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace fuzzsupport
