// Scratch record files: creation, the header, record reads and writes, deletion.
#include "scratch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "datafile.h"
#include "interrupts.h"
#include "names.h"

namespace spectrum {
namespace {

// Keeps single-precision records in a temporary file that is written in sequence, then rewound and
// read back. create opens the file and writes the header, append adds records, rewindAndReadHeader
// turns the stream from writing to reading, read takes the records in order, and closeAndDelete
// removes the file. On disk the values are little-endian whatever the host, so other hosts convert
// through bytes_.
constexpr size_t kSmallestBuffer = 4096;

}  // namespace

// lstat looks at the name itself, so a symbolic link is unlinked and not its target. A directory
// is refused with EISDIR. O_EXCL then makes the open fail if the name has been taken again since
// the unlink.
int createExclusive(const std::string& hostPath, int flags) {
  struct stat st;
  if (::lstat(hostPath.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return -1;
    }
    ::unlink(hostPath.c_str());
  }
  return ::open(hostPath.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

ScratchFile::~ScratchFile() {
  if (file_) std::fclose(file_);
}

bool ScratchFile::create(const std::string& name, const ScratchHeader& header) {
  // An earlier stream must be closed before buffer_ is resized below, as it may still write from
  // that storage.
  if (file_) std::fclose(file_);
  file_ = nullptr;
  path_ = names::hostPath(name);
  int fd;
  {
    // Creation and track share one hold, so the path is registered before the hold ends.
    interrupts::SignalHold hold;
    fd = createExclusive(path_, O_RDWR);
    if (fd < 0) return false;
    slot_ = interrupts::track(path_);
  }
  file_ = ::fdopen(fd, "w+b");
  if (!file_) {
    ::close(fd);
    return false;
  }
  // A buffer no larger than a record: whole records then go straight between
  // the caller's array and the file, without a copy through the buffer.
  buffer_.resize(std::max<size_t>(kSmallestBuffer, static_cast<size_t>(std::max(header.recordBytes, 0))));
  std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
  datafile::Header h;
  h.channels = header.channels;
  h.recordSize = header.recordBytes;
  h.NUMREC = header.NUMREC;
  h.intervalMicros = header.intervalMicros;
  uint8_t group[datafile::kScalarGroupBytes];
  datafile::encodeScalars(h, group);
  return std::fwrite(group, 1, sizeof group, file_) == sizeof group;
}

bool ScratchFile::append(const float* values, int32_t n) {
  size_t count = static_cast<size_t>(n);
  if (datafile::kLittleEndianHost) return std::fwrite(values, 4, count, file_) == count;
  if (bytes_.size() < 4 * count) bytes_.resize(4 * count);
  for (size_t k = 0; k < count; ++k) datafile::putFloat(&bytes_[4 * k], values[k]);
  return std::fwrite(bytes_.data(), 1, 4 * count, file_) == 4 * count;
}

bool ScratchFile::rewindAndReadHeader(ScratchHeader& header) {
  // The seek flushes pending output and is the positioning call C requires between writing and
  // reading on one stream.
  if (!file_ || std::fseek(file_, 0, SEEK_SET) != 0) return false;
  uint8_t group[datafile::kScalarGroupBytes];
  if (std::fread(group, 1, sizeof group, file_) != sizeof group) return false;
  datafile::Header h;
  datafile::decodeScalars(group, h);
  header.channels = h.channels;
  header.recordBytes = h.recordSize;
  header.NUMREC = h.NUMREC;
  header.intervalMicros = h.intervalMicros;
  return true;
}

bool ScratchFile::read(float* values, int32_t n) {
  if (!file_) return false;
  size_t count = static_cast<size_t>(n);
  if (datafile::kLittleEndianHost) return std::fread(values, 4, count, file_) == count;
  if (bytes_.size() < 4 * count) bytes_.resize(4 * count);
  if (std::fread(bytes_.data(), 1, 4 * count, file_) != 4 * count) return false;
  for (size_t k = 0; k < count; ++k) values[k] = datafile::getFloat(&bytes_[4 * k]);
  return true;
}

bool ScratchFile::closeAndDelete() {
  if (!file_) return true;
  bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  interrupts::SignalHold hold;
  // unlink stands before ok, so the file is removed even after a failed fclose, whose failure is
  // still returned.
  ok = ::unlink(path_.c_str()) == 0 && ok;
  interrupts::untrack(slot_);
  slot_ = -1;
  return ok;
}

}  // namespace spectrum
