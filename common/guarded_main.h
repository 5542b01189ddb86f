// The body of a program's main, run so that no failure of storage ends it in
// std::terminate.
//
// std::bad_alloc (storage) and std::system_error (a thread or another system
// resource that cannot be had) may arise deep inside any pass. Caught here,
// they end the run the way a failed reservation does: the files the run was
// making are removed, the storage line is written and the status is 1.
#pragma once

#include <new>
#include <system_error>

#include "ending.h"

namespace guardedmain {

/// Runs body(); a std::bad_alloc or std::system_error out of it ends the run with the storage line.
template <class Body>
int run(Body body) {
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
