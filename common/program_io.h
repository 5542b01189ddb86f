// The console dialogue of one program run, made and installed by main.
//
// The console, where the answers come from and how an unusable answer ends
// the run, in one object.
//
// Why one installed object rather than parameters: every pass of spectrum
// writes its lines, and every end of a program its closing line, through the
// console, from code that has no other reason to know about it. So instead of
// statics spread over console, answers and ending, main makes one ProgramIo,
// says in it what differs from program to program (the blanks before the
// closing line of an answer failure), and installs it once before its first
// line. console::out(), the answer readers and the endings reach it through
// current(). A test installs its own, on files of its choosing, and puts the
// previous one back afterwards.
#pragma once

#include <cstdio>

#include "console.h"

namespace programio {

/// Where a program reads its answers.
struct AnswerSource {
  /// Answers from `answerStream`; fromTerminal tells whether it is a terminal (isatty).
  explicit AnswerSource(std::FILE* answerStream);
  std::FILE* stream;
  bool fromTerminal;   ///< an unusable numeric answer is then asked again instead of ending the run
  long linesRead = 0;  ///< answer lines read so far, for the message on a line too long
};

/// The console, the answer source and the answer failure ending of one program.
struct ProgramIo {
  /// A dialogue on `consoleStream` and `answerStream`; an answer that ends the
  /// run closes with `blanksOnAnswerFailure` blanks before "Program terminated unsuccessfully.".
  explicit ProgramIo(int blanksOnAnswerFailure, std::FILE* consoleStream = stdout, std::FILE* answerStream = stdin);
  console::Console console;  ///< every console line, and whether one is still open
  AnswerSource answers;
  int answerFailureBlanks;
  /// The program's name, for the line on standard error when console output was lost.
  const char* programName = "";
};

/// Makes `io` the program's from now on (main, once, before its first line);
/// returns the one it replaces.
ProgramIo& install(ProgramIo& io);

/// The installed ProgramIo. Before any install (unit tests of code that
/// writes lines), one on standard output and standard input with the
/// utilities' answer failure blanks.
ProgramIo& current();

}  // namespace programio
