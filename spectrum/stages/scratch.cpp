// Scratch record files: creation, the header, record writes, deletion.
#include "scratch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <exception>
#include <thread>

#include "common/datafile.h"

namespace spectrum {

int createExclusive(const std::string& hostPath, int flags) {
  struct stat st;
  if (::lstat(hostPath.c_str(), &st) == 0) {
    // A directory is refused with EISDIR before the unlink is tried.
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return -1;
    }
    ::unlink(hostPath.c_str());
  }
  // The result of the unlink is not checked: if the name is still there, or has come back, O_EXCL
  // makes the open fail, so an existing file is never opened in place of a new one.
  return ::open(hostPath.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// The count is compared with the one at creation and not with 0: a file made and dropped during
// the same unwinding (1 then, 1 now) is released as usual, while 0 then and 1 now means that an
// exception is dropping it.
ScratchFile::~ScratchFile() {
  if (fd_ < 0) return;
  // Dropped by an end on its way to main: whether the file goes is the end's to say.
  if (std::uncaught_exceptions() > endsInFlightAtCreate_) tracked_.leaveToEnd();
  closeKeeping();
}

// Also runs on an object that holds no file, since create() always starts with it. Setting fd_ to
// -1 keeps the destructor from closing the descriptor a second time.
void ScratchFile::closeKeeping() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  tracked_.release();
}

bool ScratchFile::writeAll(const void* bytes, size_t count) {
  const char* at = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t wrote = ::write(fd_, at, count);
    if (wrote < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as a failure, or the loop could turn forever; a short write just
    // goes round again for the rest.
    if (wrote <= 0) return false;
    at += wrote;
    count -= static_cast<size_t>(wrote);
  }
  return true;
}

bool ScratchFile::readAll(void* bytes, size_t count) {
  char* at = static_cast<char*>(bytes);
  while (count > 0) {
    const ssize_t got = ::read(fd_, at, count);
    if (got < 0 && errno == EINTR) continue;
    // 0 is the end of the file, so a file shorter than count gives false.
    if (got <= 0) return false;
    at += got;
    count -= static_cast<size_t>(got);
  }
  return true;
}

bool ScratchFile::create(const std::string& hostPath, const ScratchHeader& header) {
  closeKeeping();
  path_ = hostPath;
  {
    // Signals are held until the path is tracked; an interrupt between the two steps would leave a
    // file that the clean-up does not know.
    interrupts::SignalHold hold;
    fd_ = createExclusive(path_, O_RDWR);
    if (fd_ < 0) return false;
    tracked_ = interrupts::TrackedPath(path_);
  }
  endsInFlightAtCreate_ = std::uncaught_exceptions();
  datafile::Header h;
  h.channels = header.channels;
  h.recordSize = header.recordBytes;
  h.NUMREC = header.NUMREC;
  h.intervalMicros = header.intervalMicros;
  uint8_t group[datafile::kScalarGroupBytes];
  datafile::encodeScalars(h, group);
  // When the header cannot be written, the file stays open and tracked although the result is
  // false; the caller still has it to delete or drop.
  return writeAll(group, sizeof group);
}

bool ScratchFile::append(const float* values, int32_t n) {
  if (fd_ < 0) return false;
  const size_t count = static_cast<size_t>(n);
  if (datafile::kLittleEndianHost) return writeAll(values, 4 * count);
  // The buffer only grows, so records of one length allocate once.
  if (bytes_.size() < 4 * count) bytes_.resize(4 * count);
  for (size_t k = 0; k < count; ++k) datafile::putFloat(&bytes_[4 * k], values[k]);
  return writeAll(bytes_.data(), 4 * count);
}

size_t ScratchFile::writeVectors(::iovec* vectors, int count) {
  size_t total = 0;
  while (count > 0) {
    const ssize_t wrote = ::writev(fd_, vectors, std::min(count, IOV_MAX));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return total;
    total += static_cast<size_t>(wrote);
    size_t left = static_cast<size_t>(wrote);
    // Skips the vectors written whole, then moves the start of the one cut short. With three
    // vectors of 100 bytes and 250 written, two are skipped and the third goes on at byte 50 with
    // 50 left. The caller's array is changed by this.
    while (count > 0 && left >= vectors->iov_len) {
      left -= vectors->iov_len;
      ++vectors;
      --count;
    }
    if (count > 0) {
      vectors->iov_base = static_cast<char*>(vectors->iov_base) + left;
      vectors->iov_len -= left;
    }
  }
  return total;
}

int32_t ScratchFile::appendRecords(const float* const* records, int32_t count, int32_t n) {
  if (fd_ < 0 || count <= 0) return 0;
  // The values need converting here, and bytes_ holds one record at a time, so each record is
  // written by itself.
  if (!datafile::kLittleEndianHost) {
    for (int32_t r = 0; r < count; ++r)
      if (!append(records[r], n)) return r;
    return count;
  }
  const size_t bytes = 4 * static_cast<size_t>(n);
  std::vector<::iovec> vectors(static_cast<size_t>(count));
  for (size_t r = 0; r < vectors.size(); ++r) {
    vectors[r].iov_base = const_cast<float*>(records[r]);
    vectors[r].iov_len = bytes;
  }
  // The division drops a record written in part: 250 bytes of 100-byte records give 2. n must be
  // above 0, since bytes is the divisor.
  return static_cast<int32_t>(writeVectors(vectors.data(), count) / bytes);
}

void ScratchFile::reserve(int32_t records, int32_t n) {
  // Widened before multiplying: 100000 records of 16384 values take over 6 GB, more than 32 bits
  // hold.
  const off_t length =
      static_cast<off_t>(datafile::kScalarGroupBytes) + static_cast<off_t>(records) * 4 * static_cast<off_t>(n);
  if (fd_ >= 0) (void)::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, length);
}

bool ScratchFile::keepRecords(int32_t records, int32_t n) {
  const off_t length =
      static_cast<off_t>(datafile::kScalarGroupBytes) + static_cast<off_t>(records) * 4 * static_cast<off_t>(n);
  // ftruncate does not move the file position; without the seek the next append would leave a gap
  // of zeros after the cut.
  return fd_ >= 0 && ::ftruncate(fd_, length) == 0 && ::lseek(fd_, length, SEEK_SET) == length;
}

bool ScratchFile::rewindAndReadHeader(ScratchHeader& header) {
  // On success the position is left just behind the header, at the first record. On failure the
  // caller's header is unchanged.
  if (fd_ < 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return false;
  uint8_t group[datafile::kScalarGroupBytes];
  if (!readAll(group, sizeof group)) return false;
  datafile::Header h;
  datafile::decodeScalars(group, h);
  header.channels = h.channels;
  header.recordBytes = h.recordSize;
  header.NUMREC = h.NUMREC;
  header.intervalMicros = h.intervalMicros;
  return true;
}

bool ScratchFile::closeAndDelete(BackgroundCloser* closer) {
  if (fd_ < 0) return true;
  bool ok = true;
  {
    interrupts::SignalHold hold;
    // If the unlink fails, the file stays but is no longer tracked, and its descriptor is closed
    // all the same.
    ok = ::unlink(path_.c_str()) == 0;
    tracked_.release();
  }
  // The file is gone; what is left of it is its pages, given back at the close.
  if (closer)
    closer->close(fd_);
  else
    ::close(fd_);
  fd_ = -1;
  return ok;
}

BackgroundCloser::BackgroundCloser() : pending_(std::make_shared<Pending>()) {}

BackgroundCloser::~BackgroundCloser() {
  std::unique_lock<std::mutex> lock(pending_->mutex);
  pending_->done.wait(lock, [this] { return pending_->count == 0; });
}

void BackgroundCloser::close(int fd) {
  {
    // Counted before the thread starts, so a destructor that runs right after cannot find 0 while
    // this close is still to come.
    const std::lock_guard<std::mutex> lock(pending_->mutex);
    ++pending_->count;
  }
  try {
    // Held until the thread is detached: an interrupt taken in between would
    // end the run with a thread neither joined nor detached. The thread starts
    // with the signals held as well, and keeps them so.
    const interrupts::SignalHold hold;
    std::thread([fd, pending = pending_] {
      interrupts::blockInThisThread();
      ::close(fd);
      // The count drops only after ::close has returned, which is what lets the destructor promise
      // the space is free.
      const std::lock_guard<std::mutex> lock(pending->mutex);
      --pending->count;
      pending->done.notify_all();
    }).detach();
  } catch (const std::exception&) {  // no thread: close here
    ::close(fd);
    // No notify is needed: the destructor cannot be waiting while a call on the same closer is
    // still running.
    const std::lock_guard<std::mutex> lock(pending_->mutex);
    --pending_->count;
  }
}

}  // namespace spectrum
