// The data file names dataimport writes: a letter, three more characters and
// ".DAT", optionally in a folder; --split counts the last three on.
#pragma once

#include <string>

namespace dataimport {

/// True when the last component of path is a name spectrum finds: a letter
/// A-Z (either case), three letters or digits, ".DAT" (either case).
bool isDataFileName(const std::string& path);

/// The refusal of a name that is not one.
std::string dataFileNameRule(const std::string& path);

/// The name of the n-th file (from 0) of a split: A001.DAT, A002.DAT, …; empty
/// when the stem's last three characters are not digits or run past 999.
std::string splitName(const std::string& path, int index);

}  // namespace dataimport
