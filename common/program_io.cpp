// The installed console dialogue of the program, and the console reached through it.
#include "program_io.h"

#include <unistd.h>

#include "ending.h"

namespace programio {
namespace {

/// The ProgramIo main installed; null before.
ProgramIo* installed = nullptr;

}  // namespace

AnswerSource::AnswerSource(std::FILE* answerStream)
    : stream(answerStream), fromTerminal(::isatty(::fileno(answerStream)) == 1) {}

ProgramIo::ProgramIo(int blanksOnAnswerFailure, std::FILE* consoleStream, std::FILE* answerStream)
    : console(consoleStream), answers(answerStream), answerFailureBlanks(blanksOnAnswerFailure) {}

ProgramIo& install(ProgramIo& io) {
  ProgramIo& previous = current();
  installed = &io;
  return previous;
}

ProgramIo& current() {
  if (installed) return *installed;
  static ProgramIo beforeInstall(ending::kUtilityFailureBlanks);
  return beforeInstall;
}

}  // namespace programio

namespace console {

Console& out() { return programio::current().console; }

}  // namespace console
