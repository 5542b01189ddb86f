// The exclusive claim of one run on the scratch set of a data file.
#include "scratch_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace spectrum {
namespace {

// True when the open descriptor still is the file at the path: a run that
// finished may have removed the file between our open and our lock.
bool stillNamed(int fd, const std::string& path) {
  struct stat held, named;
  if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

ScratchLock::~ScratchLock() { release(); }

ScratchLock::Result ScratchLock::acquire(const std::string& hostPath) {
  release();
  interrupts::SignalHold hold;
  for (int attempt = 0; attempt < 100; ++attempt) {
    struct stat entry;
    if (::lstat(hostPath.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) ::unlink(hostPath.c_str());
    int fd = ::open(hostPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return Result::failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int reason = errno;
      ::close(fd);
      if (reason == EWOULDBLOCK) return Result::busy;
      errno = reason;
      return Result::failed;
    }
    if (stillNamed(fd, hostPath)) {
      fd_ = fd;
      path_ = hostPath;
      tracked_ = interrupts::TrackedPath(path_);
      return Result::acquired;
    }
    ::close(fd);  // the file was removed by its last holder: try the new one
  }
  errno = EAGAIN;
  return Result::failed;
}

void ScratchLock::release() {
  if (fd_ < 0) return;
  interrupts::SignalHold hold;
  ::unlink(path_.c_str());  // removed while still locked, so no run can take a dead file
  tracked_.release();
  ::close(fd_);
  fd_ = -1;
}

}  // namespace spectrum
