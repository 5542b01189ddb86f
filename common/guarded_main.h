// The body of a program's main: where every end of the run is carried out.
//
// An end thrown as an ending::Ended from anywhere in the body arrives here
// after the stack has unwound; its lines and closing line are written and the
// program exits with its status (finish).
//
// std::bad_alloc (storage), std::system_error and std::runtime_error (a
// thread or another system resource that cannot be had; oneTBB reports a
// thread it cannot start so) may arise deep inside any pass. Caught here,
// they end the run the way a failed reservation does: the files the run was
// making are removed, the storage line is written and the status is 1.
//
// One may also arise in a helper thread, where nothing can catch it and the
// run would end in std::terminate. The terminate handler installed by run()
// ends such a run the same way, at once (see storageTerminate).
#pragma once

#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>

#include "ending.h"
#include "program_info.h"

namespace guardedmain {

/// The terminate handler: an end that no handler could take is carried out
/// as finish does; for a storage or resource exception, removes the run's
/// files, writes the storage line and exits with status 1; any other cause
/// keeps the default (abort).
[[noreturn]] void storageTerminate();

/// Carries out an end: removes the run's files when it says so, writes its
/// lines and its closing line on the console and exits with its status. A run
/// whose console text could not all be written (a full disk behind a
/// redirection, a device error) is not taken for a success: one line on
/// standard error tells so, and the exit status is 1.
[[noreturn]] void finish(const ending::Ending& end);

/// Runs body() and carries out the end it returns (a run that ends as it
/// should returns its end) or throws (a failure found deep inside a pass); a
/// std::bad_alloc, std::system_error or std::runtime_error out of it ends the
/// run with the storage line.
template <class Body>
int run(Body body) {
  std::set_terminate(storageTerminate);
  try {
    finish(body());
  } catch (const ending::Ended& ended) {
    finish(ended.ending);
  } catch (const std::bad_alloc&) {
    finish(ending::outOfStorageEnding());
  } catch (const std::system_error&) {
    finish(ending::outOfStorageEnding());
  } catch (const std::runtime_error&) {
    finish(ending::outOfStorageEnding());
  }
  return 0;
}

/// What a program's main says of itself to programMain.
struct ProgramSetUp {
  programinfo::Program program;
  const char* name;         ///< for the line on standard error when console output was lost
  int answerFailureBlanks;  ///< blanks before the closing line of an answer that ends the run
};

/// A program's whole main: the missing standard descriptors opened, --help
/// and --version answered, the interrupt clean-up installed, the console
/// dialogue made and installed, then body() under run(): body returns the
/// run's end.
int programMain(const ProgramSetUp& setUp, int argc, char** argv, const std::function<ending::Ending()>& body);

}  // namespace guardedmain
