// Locating gnuplot on PATH and running it with posix_spawn and an argument vector.
#include "gnuplot_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

// Finds an executable gnuplot and feeds it a script through a pipe. locate turns the environment
// into a path that has passed the file test, and run spawns such a path with the pipe as its input
// and the caller's descriptor as its output, writes the script, then waits for the exit status.
// Both explain a failure in the caller's error string and leave it untouched on success.
extern char** environ;

namespace gnuplotrun {
namespace {

/// True when path is a regular file that we may execute.
bool executable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

/// The first executable name in the folders of PATH, or empty.
std::string searchPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The <= also visits an empty last entry: "/a:" reaches start == size == 3, which counts as the
  // current folder.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    // An empty entry means the current folder, so "/a::/b" tries "/a", "." and "/b" in turn.
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    std::string candidate = dir;
    candidate += '/';
    candidate += name;
    if (executable(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}

/// Writes all bytes to fd; false on a write error (gnuplot may have ended early).
bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried from the same offset, while a partial one advances done.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<std::string> locate(std::string& error, const std::string& program) {
  const char* named = std::getenv(kBinaryVariable);
  const bool fromVariable = named != nullptr && *named != '\0';
  const std::string name = fromVariable ? named : "gnuplot";
  const std::string found = name.find('/') != std::string::npos ? (executable(name) ? name : "") : searchPath(name);
  if (!found.empty()) return found;
  if (fromVariable)
    error = std::string("the gnuplot named by ") + kBinaryVariable + ", \"" + name +
            "\", is not an executable file (or not on PATH)";
  else
    error = "gnuplot is not installed (no \"gnuplot\" on PATH); " + program +
            " draws with it. Install it, on Debian or Ubuntu: apt-get install gnuplot-nox";
  return std::nullopt;
}

bool run(const std::string& program, const std::string& script, int outputFd, std::string& error) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  ::fcntl(pipeFds[1], F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
  posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
  // If the read end already is descriptor 0, closing it would take away the child's input.
  if (pipeFds[0] != 0) posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<std::string> args{program, "--default-settings"};
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // argv points into the strings of args, so args must stay unchanged until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[0]);
  // posix_spawn returns the error number itself, so the message uses spawned, not errno.
  if (spawned != 0) {
    ::close(pipeFds[1]);
    error = "cannot start " + program + ": " + std::strerror(spawned);
    return false;
  }
  // A gnuplot that stops reading early must not end us with SIGPIPE.
  struct sigaction ignore {
  }, previous{};
  // Set after the spawn, so the child does not inherit the ignored signal; a broken pipe now makes
  // write fail with EPIPE, ending writeAll.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  writeAll(pipeFds[1], script);
  ::close(pipeFds[1]);
  ::sigaction(SIGPIPE, &previous, nullptr);
  int status = 0;
  // The wait must follow the closing of the write end, since gnuplot reads until end of file.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  error = program + (WIFEXITED(status) ? " ended with status " + std::to_string(WEXITSTATUS(status))
                                       : " was stopped by signal " + std::to_string(WTERMSIG(status)));
  return false;
}

}  // namespace gnuplotrun
