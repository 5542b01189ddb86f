// Running a built program on a pseudo-terminal, for the tests of what the
// programs do when their answers are typed at a terminal (isatty holds).
// Header-only: only the test programs that include it need forkpty (-lutil).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_program.h"

namespace testsupport {

/// Runs bin/<program> in directory cwd with standard input, output and error
/// on the slave side of a pseudo-terminal and types `input` into it at once.
/// The terminal reads lines (canonical mode) but neither echoes them nor
/// changes the output (no ECHO, no OPOST), so `out` holds exactly the bytes
/// the program wrote. A "\x04" at the start of a line ends the input (the
/// terminal's end-of-file character). A child still running after
/// timeoutSeconds is killed and the status is -1.
inline RunResult runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                               const std::string& input, const std::string& cwd, int timeoutSeconds = 60) {
  termios mode{};
  mode.c_iflag = ICRNL;
  mode.c_oflag = 0;
  mode.c_cflag = CS8 | CREAD | CLOCAL;
  mode.c_lflag = ICANON | ISIG;
  mode.c_cc[VEOF] = 4;
  mode.c_cc[VINTR] = 3;
  mode.c_cc[VQUIT] = 034;
  mode.c_cc[VERASE] = 0177;
  mode.c_cc[VKILL] = 025;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  cfsetispeed(&mode, B38400);
  cfsetospeed(&mode, B38400);

  std::string bin = std::string(SUITE_BIN_DIR) + "/" + program;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(bin.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int master = -1;
  pid_t pid = forkpty(&master, nullptr, &mode, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }

  RunResult r;
  size_t sent = 0;
  bool killed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  fcntl(master, F_SETFL, O_NONBLOCK);
  for (;;) {
    if (sent < input.size()) {
      ssize_t w = write(master, input.data() + sent, input.size() - sent);
      if (w > 0) sent += static_cast<size_t>(w);
    }
    pollfd fd = {master, POLLIN, 0};
    poll(&fd, 1, 5);
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) {
      r.out.append(buf, static_cast<size_t>(n));
      continue;
    }
    // EIO: every slave descriptor is closed, the program has ended.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
    if (!killed && std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      killed = true;
    }
  }
  close(master);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) && !killed ? WEXITSTATUS(wstatus) : -1;
  return r;
}

}  // namespace testsupport
