// A scripted console dialogue for unit tests.
//
// Answers typed from a given text, console
// lines into a temporary stream, installed as the program's for the lifetime
// of the object.
#pragma once

#include <cstdio>
#include <string>

#include "common/ending.h"
#include "common/program_io.h"
#include "run_program.h"

namespace testsupport {

class ScriptedIo {
 public:
  /// Answers from `typed`; an answer that ends the run closes after `answerFailureBlanks` blanks.
  explicit ScriptedIo(const std::string& typed, int answerFailureBlanks = ending::kUtilityFailureBlanks)
      : in_(streamOf(typed)),
        out_(std::tmpfile()),
        io_(answerFailureBlanks, out_, in_),
        previous_(programio::install(io_)) {}
  /// Puts the previous dialogue back.
  ~ScriptedIo() {
    programio::install(previous_);
    std::fclose(in_);
    std::fclose(out_);
  }
  ScriptedIo(const ScriptedIo&) = delete;
  ScriptedIo& operator=(const ScriptedIo&) = delete;

  /// Every console byte written so far.
  std::string console() { return streamBytes(out_); }

 private:
  std::FILE* in_;
  std::FILE* out_;
  programio::ProgramIo io_;
  programio::ProgramIo& previous_;
};

}  // namespace testsupport
