// A stdio stream that closes itself: every FILE* a program opens is held by
// one of these, so that an end thrown from the middle of a read (ending.h)
// never leaves the stream open.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace filehandle {

/// Closes a stream; the result of the close is not looked at (close() is for that).
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

/// An open stream, or null.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

/// std::fopen(path, mode) held; null (errno telling why) when it cannot be opened.
inline FileHandle openFile(const std::string& path, const char* mode) {
  return FileHandle(std::fopen(path.c_str(), mode));
}

/// Closes the stream now and reports how: false when the close (and so the
/// flush of what is still buffered) fails. True for a null handle.
inline bool close(FileHandle& file) {
  std::FILE* const stream = file.release();
  return stream == nullptr || std::fclose(stream) == 0;
}

}  // namespace filehandle
