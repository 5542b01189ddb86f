// Running built programs for the tests, and the temporary files, folders and streams they use.
#include "run_program.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

// Runs built programs in forked children and collects their output and exit status, with file and
// directory helpers for the tests around them. runProgram redirects through two files in cwd and
// simply waits; runProgramControlled serves pipes in one loop, so it can react to output, send a
// signal or enforce a deadline. In both, a child that fails during preparation exits with 126 and
// one whose execv fails with 127, so those statuses need not come from the program. Children leave
// by _exit, which does not flush stdio buffers copied from the parent.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                     const std::string& cwd, const Environment& environment) {
  std::string inPath = cwd + "/.stdin.txt";
  std::string outPath = cwd + "/.stdout.bin";
  writeFile(inPath, input);
  std::string bin = std::string(SUITE_BIN_DIR) + "/" + program;
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    int in = open(inPath.c_str(), O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) _exit(126);
    for (const auto& [name, value] : environment)
      if (setenv(name.c_str(), value.c_str(), 1) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(bin.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  RunResult r;
  r.out = readFile(outPath);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  unlink(inPath.c_str());
  unlink(outPath.c_str());
  return r;
}

namespace {

// In the child before exec: default signal actions, none blocked, the limits
// and the user of the control. Ends the child with 126 when a step fails.
void prepareChild(const RunControl& control) {
  // exec resets caught signals but keeps ignored ones and the blocked mask, so whatever the test
  // runner inherited would reach the program.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (control.fileSizeLimit >= 0) {
    rlimit limit;
    // Setting the hard limit too keeps an unprivileged program from raising it again. Zero is a
    // real limit, hence the test for negative values.
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(control.fileSizeLimit);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  if (control.addressSpaceLimit >= 0) {
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(control.addressSpaceLimit);
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
  }
  if (control.processLimit >= 0) {
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(control.processLimit);
    if (setrlimit(RLIMIT_NPROC, &limit) != 0) _exit(126);
  }
  for (const auto& [name, value] : control.environment)
    if (setenv(name.c_str(), value.c_str(), 1) != 0) _exit(126);
  if (control.runAsUid >= 0) {
    const uid_t id = static_cast<uid_t>(control.runAsUid);
    // The order matters: once setuid has given up root, the groups can no longer be changed. The
    // limits above are likewise set while the old rights hold.
    if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(126);
  }
}

#ifdef SUITE_PROGRAM_LIBRARY_DIR
// Copies the shared libraries of `from` into `to`, open to all.
void copyLibraries(const std::string& from, const std::string& to) {
  for (const std::string& name : listDir(from)) {
    if (name.rfind("lib", 0) != 0) continue;
    writeFile(to + "/" + name, readFile(from + "/" + name));
    chmod((to + "/" + name).c_str(), 0755);
  }
}
#endif

}  // namespace

RunResult runProgramControlled(const std::string& program, const std::vector<std::string>& args,
                               const std::string& input, const std::string& cwd, const RunControl& control) {
  int inPipe[2], outPipe[2];
  if (pipe(inPipe) != 0) throw std::runtime_error("pipe failed");
  if (pipe(outPipe) != 0) throw std::runtime_error("pipe failed");
  std::string bin = std::string(SUITE_BIN_DIR) + "/" + program;
  // Another user may not reach the build tree (a checkout under /root or a
  // folder of mode 0700): that user runs a copy from a folder open to all.
  TempDir copyDir;
  if (control.runAsUid >= 0) {
    const std::string copy = copyDir.file(program);
    writeFile(copy, readFile(bin));
    // mkdtemp makes the folder with mode 0700, and writeFile sets no execute bit, so both need
    // opening.
    if (chmod(copyDir.path().c_str(), 0755) != 0 || chmod(copy.c_str(), 0755) != 0)
      throw std::runtime_error("cannot open " + copy + " to other users");
    bin = copy;
#ifdef SUITE_PROGRAM_LIBRARY_DIR
    copyLibraries(SUITE_PROGRAM_LIBRARY_DIR, copyDir.path());
#endif
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(bin.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // A file rather than a third pipe: it needs no draining, so a child with much to say on standard
  // error cannot block.
  std::FILE* errFile = std::tmpfile();
  if (!errFile) throw std::runtime_error("tmpfile failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    dup2(inPipe[0], 0);
    dup2(fileno(errFile), 2);
    close(inPipe[0]);
    // If the child kept this write end, it would never see the end of its own input.
    close(inPipe[1]);
    close(outPipe[0]);
    if (control.stdoutTo.empty()) {
      dup2(outPipe[1], 1);
      close(outPipe[1]);
    } else {
      // The pipe stays open (not as descriptor 1) so that its end still tells when the child ended.
      close(1);
      // open returns the lowest free descriptor; with 0 in use and 1 just closed, that has to be
      // 1.
      if (control.stdoutTo != "closed" && open(control.stdoutTo.c_str(), O_WRONLY) != 1) _exit(126);
    }
    prepareChild(control);
#ifdef SUITE_PROGRAM_LIBRARY_DIR
    // Set after prepareChild, so it replaces an LD_LIBRARY_PATH from the control's environment.
    if (control.runAsUid >= 0) setenv("LD_LIBRARY_PATH", copyDir.path().c_str(), 1);  // the copies first
#endif
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  close(inPipe[0]);
  // While the parent held a write end, read would never return 0 and the loop would not see the
  // child finish.
  close(outPipe[1]);
  int toChild = inPipe[1], fromChild = outPipe[0];
  // With blocking ends, the parent could wait to write input while the child waits for its output
  // to be read.
  fcntl(toChild, F_SETFL, O_NONBLOCK);
  fcntl(fromChild, F_SETFL, O_NONBLOCK);
  // A child that ends before taking all its input must not end the test.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  // Ignored only after the fork, so the child does not inherit it. A write to a closed pipe then
  // returns EPIPE, handled in the loop.
  sigaction(SIGPIPE, &ignore, &previous);

  RunResult r;
  size_t sent = 0;
  bool signalled = control.signal == 0;
  bool killed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(control.timeoutSeconds);
  for (;;) {
    // Closing the pipe is what tells the child its input has ended; empty input closes it on the
    // first pass.
    if (toChild >= 0 && sent == input.size()) {
      close(toChild);
      toChild = -1;
    }
    pollfd fds[2] = {{fromChild, POLLIN, 0}, {toChild, POLLOUT, 0}};
    // The 5 ms limit lets ready() and the deadline be checked even when the child is silent.
    poll(fds, toChild >= 0 ? 2 : 1, 5);
    bool ended = false;
    char buf[4096];
    ssize_t n = read(fromChild, buf, sizeof buf);
    if (n > 0) r.out.append(buf, static_cast<size_t>(n));
    if (n == 0) ended = true;
    if (toChild >= 0) {
      ssize_t w = write(toChild, input.data() + sent, input.size() - sent);
      if (w > 0) sent += static_cast<size_t>(w);
      if (w < 0 && errno == EPIPE) {
        close(toChild);
        toChild = -1;
      }
    }
    // Checked before leaving the loop, so the last output can still trigger the signal. The child
    // has not been waited for, so pid still belongs to it.
    if (!signalled && control.ready && control.ready(r.out)) {
      kill(pid, control.signal);
      signalled = true;
    }
    if (ended) break;
    if (!killed && std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      killed = true;
    }
  }
  if (toChild >= 0) close(toChild);
  close(fromChild);
  sigaction(SIGPIPE, &previous, nullptr);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) && !killed ? WEXITSTATUS(wstatus) : -1;
  r.err = streamBytes(errFile);
  std::fclose(errFile);
  return r;
}

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/suite-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

static void removeTree(const std::string& path) {
  DIR* d = opendir(path.c_str());
  if (d) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      std::string p = path + "/" + n;
      struct stat st;
      // lstat does not follow links: a link to a directory is unlinked and its target left alone.
      if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        chmod(p.c_str(), 0755);
        removeTree(p);
      } else {
        unlink(p.c_str());
      }
    }
    closedir(d);
  }
  rmdir(path.c_str());
}

TempDir::~TempDir() { removeTree(path_); }

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::FILE* streamOf(const std::string& bytes) {
  std::FILE* f = std::tmpfile();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

std::string streamBytes(std::FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string bytes;
  // An int, so that a byte of 0xFF stays distinct from EOF.
  int c;
  while ((c = std::fgetc(stream)) != EOF) bytes += static_cast<char>(c);
  return bytes;
}

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = opendir(path.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  // readdir promises no order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::string crlfToLf(const std::string& bytes) {
  std::string r;
  r.reserve(bytes.size());
  for (size_t k = 0; k < bytes.size(); ++k) {
    // Only a "\r" directly before "\n" is dropped: "\r\r\n" becomes "\r\n".
    if (bytes[k] == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n') continue;
    r += bytes[k];
  }
  return r;
}

int inChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  // Only the low eight bits of the result reach the parent: 256 arrives as 0.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
