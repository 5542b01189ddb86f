// The header of a .npy array.
#include "npy_writer.h"

#include <unistd.h>

#include <cerrno>

namespace npy {

// Builds a header of fixed size from the shape, and writes blocks of bytes at given offsets.
// Because the size never varies, patchHeader can overwrite an earlier header without moving the
// rows behind it. The dict is padded to 117 bytes and a line feed, so its stored length is 118,
// low byte first.
std::string header(const std::string& descr, uint64_t rows, uint64_t columns) {
  const std::string shape =
      columns == 0 ? std::to_string(rows) + "," : std::to_string(rows) + ", " + std::to_string(columns);
  std::string dict = "{'descr': '" + descr + "', 'fortran_order': False, 'shape': (" + shape + "), }";
  const size_t lead = 10;  // magic (6), version (2), header length (2)
  dict.resize(kHeaderBytes - lead - 1, ' ');
  dict += '\n';
  std::string bytes = "\x93NUMPY";
  bytes += '\x01';
  bytes += '\x00';
  bytes += static_cast<char>(dict.size() & 0xffU);
  bytes += static_cast<char>((dict.size() >> 8) & 0xffU);
  return bytes + dict;
}

bool patchHeader(std::FILE* file, const std::string& descr, uint64_t rows, uint64_t columns) {
  const std::string bytes = header(descr, rows, columns);
  if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return false;
  // Back to the end, so that later writes through the stream append.
  return std::fseek(file, 0, SEEK_END) == 0;
}

int writeAt(int descriptor, const void* bytes, size_t size, uint64_t offset) {
  const auto* from = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t done = ::pwrite(descriptor, from, size, static_cast<off_t>(offset));
    if (done < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // No progress and no errno: going on would loop forever.
    if (done == 0) return EIO;
    from += done;
    size -= static_cast<size_t>(done);
    offset += static_cast<uint64_t>(done);
  }
  return 0;
}

}  // namespace npy
