// The names built for one data file and their host paths. What its passes
// read is in engine/stage_input.h.
#pragma once

#include <cstdint>
#include <string>

#include "engine/stage_input.h"

namespace spectrum {

/// The host paths of a data file's names, resolved once.
struct HostPaths {
  std::string data;
  std::string prepared[2];
  std::string tapered[2];
  std::string lock;
  std::string listing;
  std::string errorListing;
};

/// Names built for one data file, each 72 characters, as the console shows
/// them; `host` holds where they are on this system.
struct FileNames {
  std::string DNAME;         ///< the data file
  std::string stem;          ///< four characters before the last "."
  std::string prepared[2];   ///< .TRF, .TR2
  std::string tapered[2];    ///< .TAP, .TP2
  std::string lock;          ///< .LCK: the lock file of the scratch set, beside it
  std::string listing;       ///< stem + "A", "P" or "C" + extension, next to the data file
  std::string errorListing;  ///< stem + "E" + extension
  HostPaths host;            ///< the names above on the host file system
};

/// Turns the names into host paths (names::hostPath), once.
void resolveHostPaths(FileNames& names);

}  // namespace spectrum
