// File names as the programs build them (upper case, "\" separators, perhaps
// a drive letter, blank-padded to 72 characters) and their mapping onto the
// host file system, where upper and lower case differ.
#pragma once

#include <string>
#include <string_view>

namespace names {

/// Length of every file name text.
inline constexpr size_t kNameLength = 72;

/// The text padded with blanks, or cut, to `length` characters.
std::string pad(std::string_view text, size_t length = kNameLength);
/// The text with every letter a to z turned into A to Z.
std::string upper(std::string_view text);
/// The letter a to z turned into A to Z; any other character as it is.
char upper(char c);
/// The name as messages show it: up to and including the third character after its last ".".
std::string shown(std::string_view name);
/// A directory setting as a prefix: the text up to and including its last "\" or "/".
std::string directoryPrefix(std::string_view text);

/// The host path of a built name: "\" and "/" separate, a leading "X:" is dropped,
/// and each component is the exact entry if it exists, else the only entry that
/// matches it regardless of case, else the component as built.
std::string hostPath(std::string_view name);
/// A host path typed by a user ("/" separates, nothing else is changed) with each
/// component matched as hostPath matches it: the exact entry, else the only entry
/// that matches regardless of case, else the component as typed.
std::string matchedPath(std::string_view path);
/// True when a file of the built name exists.
bool exists(std::string_view name);
/// Deletes the file of the built name; false when that fails.
bool remove(std::string_view name);

}  // namespace names
