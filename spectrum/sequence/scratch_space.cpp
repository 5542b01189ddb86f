// The scratch space of a data file and the claim on its scratch set.
#include "scratch_space.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/console.h"
#include "common/ending.h"
#include "common/fields.h"
#include "common/interrupts.h"
#include "common/names.h"
#include "report/ioerror.h"
#include "stages/scratch.h"

namespace spectrum {
namespace {

using fields::Line;

/// Free bytes of the file system holding the host path's directory; -1 when unknown.
int64_t freeBytes(const std::string& hostPath) {
  size_t slash = hostPath.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : hostPath.substr(0, slash));
  struct statvfs st;
  if (::statvfs(dir.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

/// Writes the probe of `total` bytes at the host path and removes it; 0, or the errno of the failure.
int probeSpace(const std::string& path, int64_t total) {
  interrupts::SignalHold hold;  // the probe is created, tracked, written and removed under one hold
  int probe = createExclusive(path, O_WRONLY);
  if (probe < 0) return errno;
  interrupts::TrackedPath tracked(path);
  uint8_t bytes[4];
  datafile::putInt32(bytes, 255);
  int reason = ::pwrite(probe, bytes, 4, static_cast<off_t>(total + 54)) == 4 ? 0 : errno;
  if (::close(probe) != 0 && reason == 0) reason = errno;
  int64_t free = freeBytes(path);
  if (reason == 0 && free >= 0 && free < total + 58) reason = ENOSPC;
  if (reason != 0) return reason;  // the probe stays, as the failed check leaves it
  ::unlink(path.c_str());
  return 0;
}

}  // namespace

int64_t scratchBytes(int32_t recordSize, int16_t NUMREC, bool realSamples, bool taper, bool overlap) {
  int64_t base = static_cast<int64_t>(recordSize) * NUMREC;
  int64_t prepared = realSamples ? base : 2 * base;
  int64_t tapered = !taper ? 0 : overlap ? 2 * prepared : prepared;
  return prepared + tapered;
}

namespace {

/// True for a lock file that cannot be made because its folder is missing or
/// may not be written: the run goes on without the lock, and the space check
/// reports the case.
bool leftToTheSpaceCheck(int reason) {
  return reason == ENOENT || reason == ENOTDIR || reason == EACCES || reason == EPERM || reason == EROFS;
}

}  // namespace

void claimScratch(const FileNames& fileNames, ScratchLock& lock) {
  const ScratchLock::Result result = lock.acquire(fileNames.host.lock);
  if (result == ScratchLock::Result::acquired) return;
  const int reason = errno;
  if (result == ScratchLock::Result::failed && leftToTheSpaceCheck(reason)) return;
  if (result == ScratchLock::Result::busy)
    ending::failure(ending::kSpectrumFailureBlanks,
                    {Line()
                         .slash()
                         .x(13)
                         .t("Another run is using the scratch files of ")
                         .t(names::shown(fileNames.DNAME))
                         .t(".")
                         .slash()
                         .x(13)
                         .t("Wait until it has finished, or give this run its own scratch directory.")
                         .slash()});
  // Any other failure (a folder or a special file at the lock's name, a
  // lock the system refuses) would let several runs share one scratch set.
  ending::failure(ending::kSpectrumFailureBlanks, {Line()
                                                       .slash()
                                                       .x(13)
                                                       .t("Cannot lock the scratch files of ")
                                                       .t(names::shown(fileNames.DNAME))
                                                       .t(" with ")
                                                       .t(names::shown(fileNames.lock))
                                                       .t(".")
                                                       .slash()
                                                       .x(13)
                                                       .t("(")
                                                       .t(std::strerror(reason))
                                                       .t(".)")
                                                       .slash()});
}

void checkSpace(const RunOptions& opts, const datafile::Header& header, const FileNames& fileNames, bool probe) {
  int64_t total = scratchBytes(header.recordSize, header.NUMREC, opts.realSamples(), opts.taper, opts.overlap);
  float megabytes = static_cast<float>(total) / 1048576.0f;
  console::out().write(
      Line().x(13).t("Temporary space required = ").i(total, 8).t(" bytes (").f(megabytes, 6, 2).t(" Mb).").slash());
  if (!probe) return;  // no scratch file is written
  int reason = probeSpace(fileNames.host.prepared[0], total);
  if (reason == 0) return;
  ending::failure(ending::kSpectrumFailureBlanks, {Line()
                                                       .slash()
                                                       .x(17)
                                                       .t("Not enough space available for temporary files.")
                                                       .slash()
                                                       .x(17)
                                                       .t("(")
                                                       .t(std::strerror(reason))
                                                       .t(".)")
                                                       .slash()});
}

}  // namespace spectrum
