// The body of a program's main, run so that no failure of storage ends it in
// std::terminate.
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

#include <new>
#include <stdexcept>
#include <system_error>

#include "ending.h"

namespace guardedmain {

/// The terminate handler: for a storage or resource exception, removes the
/// run's files, writes the storage line and exits with status 1; any other
/// cause keeps the default (abort).
[[noreturn]] void storageTerminate();

/// Runs body(); a std::bad_alloc, std::system_error or std::runtime_error out
/// of it ends the run with the storage line.
template <class Body>
int run(Body body) {
  std::set_terminate(storageTerminate);
  try {
    body();
  } catch (const std::bad_alloc&) {
    ending::outOfStorage();
  } catch (const std::system_error&) {
    ending::outOfStorage();
  } catch (const std::runtime_error&) {
    ending::outOfStorage();
  }
  return 0;
}

}  // namespace guardedmain
