// The interrupt handler and its table of files to remove.
#include "interrupts.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace interrupts {

namespace {

// One registered file: its absolute path, valid while inUse is 1.
struct Slot {
  char path[kPathBytes];
  volatile std::sig_atomic_t inUse;
};

// The one process-wide table the signal handler reads (see interrupts.h).
Slot g_slots[kSlots];

// The thread that called install(): the one that holds signals back around
// its file creations, and so the one that must run the clean-up.
pthread_t g_mainThread;

// The signals that end the run after removing the tracked files.
constexpr int kCleanUpSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

sigset_t cleanUpSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kCleanUpSignals) sigaddset(&set, sig);
  return set;
}

void unlinkTracked() {
  for (Slot& slot : g_slots)
    if (slot.inUse) ::unlink(slot.path);
}

extern "C" void onCleanUpSignal(int sig) {
  // Another thread (a helper started before its mask was set) hands the
  // signal on to the main thread, which takes it at once or, while it holds
  // signals back between creating a file and tracking it, right after.
  if (!pthread_equal(pthread_self(), g_mainThread)) {
    const int savedErrno = errno;  // the interrupted thread's, kept as it was
    pthread_kill(g_mainThread, sig);
    errno = savedErrno;
    return;
  }
  unlinkTracked();
  ::_exit(128 + sig);
}

// The path made absolute against the current directory; as given when that is unknown.
std::string absolute(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::vector<char> cwd(kPathBytes);
  if (!::getcwd(cwd.data(), cwd.size())) return path;
  return std::string(cwd.data()) + "/" + path;
}

}  // namespace

void install() {
  g_mainThread = pthread_self();
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onCleanUpSignal;
  action.sa_mask = cleanUpSet();  // one clean-up at a time
  for (int sig : kCleanUpSignals) {
    struct sigaction old;
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

int track(const std::string& hostPath) {
  const std::string path = absolute(hostPath);
  if (path.size() >= kPathBytes) return -1;
  for (int k = 0; k < kSlots; ++k) {
    Slot& slot = g_slots[k];
    if (slot.inUse) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the path before the flag
    slot.inUse = 1;
    return k;
  }
  return -1;
}

void untrack(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  g_slots[slot].inUse = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);  // the flag before any later reuse
}

void blockInThisThread() {
  sigset_t set = cleanUpSet();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void removeTrackedAtOnce() {
  sigset_t set = cleanUpSet();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);  // no interrupt handler on top of this clean-up
  unlinkTracked();
}

void removeTracked() {
  SignalHold hold;
  for (int k = 0; k < kSlots; ++k) {
    if (!g_slots[k].inUse) continue;
    ::unlink(g_slots[k].path);
    untrack(k);
  }
}

int trackedCount() {
  int n = 0;
  for (const Slot& slot : g_slots)
    if (slot.inUse) ++n;
  return n;
}

SignalHold::SignalHold() {
  sigset_t set = cleanUpSet();
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

SignalHold::~SignalHold() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace interrupts
