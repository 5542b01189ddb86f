// Test helpers: built programs run on scripted input, temporary files, folders and streams.
//
// Run a built program with scripted standard input in
// a directory, and make and read small files in temporary directories and
// temporary streams.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct RunResult {
  std::string out;  ///< every byte written to standard output
  int status = -1;  ///< exit status, or -1 when the program did not exit normally
  std::string err;  ///< every byte written to standard error (runProgramControlled only)
};

/// Variables set in a child's environment, in order, over those it inherits.
using Environment = std::vector<std::pair<std::string, std::string>>;

/// Runs bin/<program> in directory cwd with the given arguments, feeding input to stdin.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                     const std::string& cwd, const Environment& environment = {});

/// What runProgramControlled does to the child besides running it.
struct RunControl {
  long long fileSizeLimit = -1;  ///< RLIMIT_FSIZE of the child in bytes; -1 leaves it as it is
  int runAsUid = -1;             ///< user (and group) id the child takes before exec; -1 keeps it
  int signal = 0;                ///< sent to the child once, as soon as ready() holds; 0 for none
  /// Asked whenever output arrives and every few milliseconds while the child
  /// runs, with all the output so far, until it holds and the signal is sent.
  std::function<bool(const std::string& outSoFar)> ready;
  int timeoutSeconds = 60;           ///< a child still running then is killed (status -1)
  long long addressSpaceLimit = -1;  ///< RLIMIT_AS of the child in bytes; -1 leaves it as it is
  long long processLimit = -1;       ///< RLIMIT_NPROC of the child; -1 leaves it as it is
  /// Standard output of the child: empty for the pipe read into RunResult::out,
  /// "closed" for a closed descriptor 1, or a path opened for writing (/dev/full).
  std::string stdoutTo;
  Environment environment;  ///< variables set in the child
};

/// As runProgram, but stdin and stdout are pipes (nothing is written in cwd,
/// which may be read-only), the child starts with the default action for
/// SIGINT, SIGTERM, SIGHUP, SIGPIPE and SIGXFSZ and none blocked, and the
/// controls above apply. status is the exit status, -1 when the child was
/// ended by a signal or killed for the timeout.
RunResult runProgramControlled(const std::string& program, const std::vector<std::string>& args,
                               const std::string& input, const std::string& cwd, const RunControl& control);

/// A fresh empty directory under the system's temporary directory, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  /// path() + "/" + name
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

/// Writes bytes to a file, replacing it.
void writeFile(const std::string& path, const std::string& bytes);
/// Reads a whole file; empty when it does not exist.
std::string readFile(const std::string& path);
/// A temporary stream holding `bytes`, positioned at its start; removed when closed.
std::FILE* streamOf(const std::string& bytes);
/// Every byte of a stream, read from its start.
std::string streamBytes(std::FILE* stream);
/// True when the file exists.
bool fileExists(const std::string& path);
/// The names in a directory, sorted.
std::vector<std::string> listDir(const std::string& path);
/// Replaces "\r\n" by "\n" so that expected console texts read naturally; keeps lone "\r" and "\f".
std::string crlfToLf(const std::string& bytes);
/// Runs body in a forked child and returns its exit status, -1 when it was killed by a signal.
int inChild(const std::function<int()>& body);

}  // namespace testsupport
