// The terminate handler of the guarded main.
#include "guarded_main.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>

#include "console.h"
#include "interrupts.h"
#include "program_io.h"
#include "std_descriptors.h"

namespace guardedmain {
namespace {

/// True when the exception being handled is one of storage or of a system resource.
bool storageException() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return false;
  try {
    std::rethrow_exception(current);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const std::system_error&) {
    return true;
  } catch (const std::runtime_error&) {
    return true;
  } catch (...) {
    return false;
  }
}

/// The end being handled, when the exception is one that reached std::terminate
/// (thrown where no handler could take it, such as a helper thread).
std::optional<ending::Ending> uncaughtEnding() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return std::nullopt;
  try {
    std::rethrow_exception(current);
  } catch (const ending::Ended& ended) {
    return ended.ending;
  } catch (...) {
    return std::nullopt;
  }
}

/// The bytes of the storage line at the end of a run: CR LF, the line, CR LF.
constexpr size_t kStorageLineBytes = ending::kOutOfStorageLine.size() + 4;

constexpr std::array<char, kStorageLineBytes> storageLineBytes() {
  std::array<char, kStorageLineBytes> bytes{};
  const std::string_view line = ending::kOutOfStorageLine;
  bytes[0] = '\r';
  bytes[1] = '\n';
  for (size_t k = 0; k < line.size(); ++k) bytes[2 + k] = line[k];
  bytes[kStorageLineBytes - 2] = '\r';
  bytes[kStorageLineBytes - 1] = '\n';
  return bytes;
}

}  // namespace

void finish(const ending::Ending& end) {
  // A closed pipe never gets here: SIGPIPE ends the run first (interrupts.h).
  if (end.removeFiles) interrupts::removeTracked();
  console::Console& con = console::out();
  for (const fields::Line& line : end.lines) con.write(line);
  con.closing(end.closingLine());
  int status = end.status;
  const int lost = con.writeError();
  if (lost != 0) {
    std::fprintf(stderr, "%s: write error on standard output: %s\n", programio::current().programName,
                 std::strerror(lost));
    status = 1;
  }
  std::exit(status);
}

void storageTerminate() {
  if (const std::optional<ending::Ending> end = uncaughtEnding()) finish(*end);
  if (!storageException()) std::abort();
  interrupts::removeTrackedAtOnce();
  // The console text so far, when no other thread is writing it; then the storage line.
  if (ftrylockfile(stdout) == 0) {
    std::fflush(stdout);
    funlockfile(stdout);
  }
  static constexpr std::array<char, kStorageLineBytes> kLine = storageLineBytes();
  const ssize_t written = ::write(1, kLine.data(), kLine.size());
  (void)written;
  ::_exit(1);
}

int programMain(const ProgramSetUp& setUp, int argc, char** argv, const std::function<ending::Ending()>& body) {
  stddescriptors::openMissingStandardDescriptors();
  programinfo::answerInfoRequest(setUp.program, argc, argv);
  interrupts::install();
  programio::ProgramIo io(setUp.answerFailureBlanks);
  io.programName = setUp.name;
  programio::install(io);
  return run(body);
}

}  // namespace guardedmain
