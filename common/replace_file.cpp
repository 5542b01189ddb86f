// The replacement output file: exclusive temporary file, rename on commit.
#include "replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "interrupts.h"

namespace replacefile {

namespace {

// The file mode a newly created file gets under the process's umask.
mode_t newFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// 0 when the target may be replaced: it does not exist, it is a symbolic link
// (the link is replaced, never written through), or it is a regular file we
// may write. Otherwise the reason as an errno value.
int targetReplaceable(const std::string& target) {
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISLNK(st.st_mode)) return 0;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EEXIST;
  // Neither created nor truncated; a link swapped in meanwhile is not followed.
  int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

}  // namespace

ReplacementFile::~ReplacementFile() { discard(); }

bool ReplacementFile::open(const std::string& target) {
  discard();
  error_ = targetReplaceable(target);
  if (error_ != 0) return false;
  std::string pattern = target + ".tmpXXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  {
    interrupts::SignalHold hold;  // no interrupt between creating and tracking
    // mkstemp opens with O_CREAT | O_EXCL: only a name that did not exist,
    // never through a symbolic link planted at it.
    int fd = ::mkstemp(buf.data());
    if (fd < 0) {
      error_ = errno;
      return false;
    }
    slot_ = interrupts::track(buf.data());
    if (slot_ < 0) {
      error_ = EMFILE;
      ::close(fd);
      ::unlink(buf.data());
      return false;
    }
    ::fchmod(fd, newFileMode());
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
      error_ = errno;
      ::close(fd);
      ::unlink(buf.data());
      interrupts::untrack(slot_);
      slot_ = -1;
      return false;
    }
  }
  target_ = target;
  temp_ = buf.data();
  return true;
}

bool ReplacementFile::commit() {
  if (!file_) return false;
  int reason = 0;
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_)) reason = errno != 0 ? errno : EIO;
  if (std::fclose(file_) != 0 && reason == 0) reason = errno;
  file_ = nullptr;
  {
    interrupts::SignalHold hold;  // no interrupt between renaming and untracking
    // rename replaces whatever entry has the target name, a symbolic link included.
    if (reason == 0 && std::rename(temp_.c_str(), target_.c_str()) != 0) reason = errno;
    if (reason != 0) ::unlink(temp_.c_str());
    interrupts::untrack(slot_);
    slot_ = -1;
  }
  temp_.clear();
  error_ = reason;
  return reason == 0;
}

void ReplacementFile::discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    interrupts::untrack(slot_);
    slot_ = -1;
    temp_.clear();
  }
}

}  // namespace replacefile
