// The replacement output file: exclusive temporary file, rename on commit.
#include "replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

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

// True when the open descriptor still is the file at the path.
bool stillNamed(int fd, const char* path) {
  struct stat held, named;
  if (::fstat(fd, &held) != 0 || ::lstat(path, &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// True for the name of a temporary file of the target's name: the name, ".tmp" and six letters or digits.
bool isTemporaryOf(const std::string& entry, const std::string& base) {
  if (entry.size() != base.size() + 10 || entry.compare(0, base.size(), base) != 0 ||
      entry.compare(base.size(), 4, ".tmp") != 0)
    return false;
  return std::all_of(entry.end() - 6, entry.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// Removes the temporary files of the target left by earlier runs that were
// killed outright (SIGKILL, a power cut). A run holds its temporary file
// locked while it writes it, so one that can be locked is stale.
void removeStaleTemporaries(const std::string& target) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (!isTemporaryOf(entry->d_name, base)) continue;
    const std::string path = folder + "/" + entry->d_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        stillNamed(fd, path.c_str()))
      ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace

ReplacementFile::~ReplacementFile() { discard(); }

bool ReplacementFile::open(const std::string& target) {
  discard();
  error_ = targetReplaceable(target);
  if (error_ != 0) return false;
  removeStaleTemporaries(target);
  std::string pattern = target + ".tmpXXXXXX";
  std::vector<char> buf;
  {
    interrupts::SignalHold hold;  // no interrupt between creating and tracking
    // mkstemp opens with O_CREAT | O_EXCL: only a name that did not exist,
    // never through a symbolic link planted at it. The file is locked for as
    // long as this run writes it; one removed as stale by another run before
    // the lock was taken is made again.
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      buf.assign(pattern.begin(), pattern.end());
      buf.push_back('\0');
      fd = ::mkstemp(buf.data());
      if (fd < 0) break;
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        ::unlink(buf.data());
      else if (stillNamed(fd, buf.data()))
        break;
      ::close(fd);
      fd = -1;
    }
    if (fd < 0) {
      error_ = errno != 0 ? errno : EAGAIN;
      return false;
    }
    tracked_ = interrupts::TrackedPath(buf.data());
    if (!tracked_.held()) {
      error_ = EMFILE;
      ::close(fd);
      ::unlink(buf.data());
      return false;
    }
    ::fchmod(fd, newFileMode());
    lockFd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);  // keeps the lock from the stream's close to the rename
    file_.reset(::fdopen(fd, "wb"));
    if (!file_) {
      error_ = errno;
      ::close(fd);
      ::unlink(buf.data());
      tracked_.release();
      releaseLock();
      return false;
    }
  }
  target_ = target;
  temp_ = buf.data();
  return true;
}

bool ReplacementFile::finish() {
  if (!file_) return !temp_.empty();
  int reason = 0;
  errno = 0;
  if (std::fflush(file_.get()) != 0 || std::ferror(file_.get())) reason = errno != 0 ? errno : EIO;
  if (!filehandle::close(file_) && reason == 0) reason = errno;
  if (reason == 0) return true;
  discard();
  error_ = reason;
  return false;
}

bool ReplacementFile::commit() {
  if (!finish()) return false;
  int reason = 0;
  {
    interrupts::SignalHold hold;  // no interrupt between renaming and untracking
    // rename replaces whatever entry has the target name, a symbolic link included.
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
      reason = errno;
      ::unlink(temp_.c_str());
    }
    tracked_.release();
  }
  releaseLock();
  temp_.clear();
  error_ = reason;
  return reason == 0;
}

bool commitTogether(ReplacementFile& first, ReplacementFile& second) { return commitTogether({&first, &second}); }

bool commitTogether(const std::vector<ReplacementFile*>& files) {
  for (ReplacementFile* file : files)
    if (!file->finish()) {
      for (ReplacementFile* other : files) other->discard();
      return false;
    }
  interrupts::SignalHold hold;  // every rename, or none, before an interrupt is taken
  for (size_t k = 0; k < files.size(); ++k)
    if (!files[k]->commit()) {
      for (size_t j = k + 1; j < files.size(); ++j) files[j]->discard();
      return false;
    }
  return true;
}

void ReplacementFile::releaseLock() {
  if (lockFd_ >= 0) ::close(lockFd_);
  lockFd_ = -1;
}

void ReplacementFile::discard() {
  file_.reset();
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    tracked_.release();
    temp_.clear();
  }
  releaseLock();
}

}  // namespace replacefile
