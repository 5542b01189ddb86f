// A preloaded library for the end-to-end tests: a device that fills up at one
// file, scratch files kept instead of deleted, and an interrupt right after a
// file is renamed into place.
//
//   DISK_SHIM_FULL_NAME=A001.TAP DISK_SHIM_FULL_BYTES=n
//       writes to a file whose name ends with A001.TAP stop at n bytes: the
//       write that crosses it takes what fits, the next fails with ENOSPC.
//   DISK_SHIM_KEEP_DIR=dir
//       a file ending in .TRF, .TR2, .TAP or .TP2 is linked into dir as
//       NNN-name before it is deleted (NNN counts the deletions).
//   DISK_SHIM_SIGINT_AFTER_RENAME=.PRN
//       the first rename onto a name ending in .PRN that succeeds is followed
//       at once by SIGINT to the renaming thread.
#include <dlfcn.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool endsWith(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

std::string pathOf(int fd) {
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

using WriteFn = ssize_t (*)(int, const void*, size_t);
using UnlinkFn = int (*)(const char*);
using RenameFn = int (*)(const char*, const char*);

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
  static WriteFn next = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
  static const char* name = std::getenv("DISK_SHIM_FULL_NAME");
  static const long long limit =
      name ? std::atoll(std::getenv("DISK_SHIM_FULL_BYTES") ? std::getenv("DISK_SHIM_FULL_BYTES") : "0") : 0;
  if (name && fd > 2 && endsWith(pathOf(fd), name)) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at >= 0) {
      const long long room = limit - static_cast<long long>(at);
      if (room <= 0) {
        errno = ENOSPC;
        return -1;
      }
      if (static_cast<long long>(count) > room) count = static_cast<size_t>(room);
    }
  }
  return next(fd, bytes, count);
}

// Vectors go through write above, one after another, until one is cut short.
extern "C" ssize_t writev(int fd, const struct iovec* vectors, int count) {
  ssize_t total = 0;
  for (int k = 0; k < count; ++k) {
    const ssize_t wrote = write(fd, vectors[k].iov_base, vectors[k].iov_len);
    if (wrote < 0) return total > 0 ? total : -1;
    total += wrote;
    if (static_cast<size_t>(wrote) < vectors[k].iov_len) break;
  }
  return total;
}

extern "C" int unlink(const char* path) {
  static UnlinkFn next = reinterpret_cast<UnlinkFn>(dlsym(RTLD_NEXT, "unlink"));
  static const char* keep = std::getenv("DISK_SHIM_KEEP_DIR");
  static int kept = 0;
  const std::string p(path);
  if (keep && (endsWith(p, ".TRF") || endsWith(p, ".TR2") || endsWith(p, ".TAP") || endsWith(p, ".TP2"))) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d-", ++kept);
    const size_t slash = p.find_last_of('/');
    const std::string target =
        std::string(keep) + "/" + number + (slash == std::string::npos ? p : p.substr(slash + 1));
    ::link(path, target.c_str());
  }
  return next(path);
}

extern "C" int rename(const char* from, const char* to) {
  static RenameFn next = reinterpret_cast<RenameFn>(dlsym(RTLD_NEXT, "rename"));
  static const char* tail = std::getenv("DISK_SHIM_SIGINT_AFTER_RENAME");
  static bool raised = false;
  const int result = next(from, to);
  if (result == 0 && tail && !raised && endsWith(to, tail)) {
    raised = true;
    ::raise(SIGINT);
  }
  return result;
}
