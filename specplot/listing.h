// Reading the spectrum listings and the error listing of `spectrum`: the kind
// from the file name, the layout from the field counts, fields that did not
// fit (asterisks) as missing values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace listing {

/// What the letter before the extension names.
enum class Kind { amplitude, power, cross, error, unknown };

/// The listing letter of a file name: the last character of its base name before the
/// last "." (or of the whole base name when it has none), in upper case; 0 when there is none.
char letterOf(std::string_view path);
/// The kind that a file name's letter names.
Kind kindOf(std::string_view path);
/// The kind as people say it: "amplitude spectrum listing" and so on.
std::string kindName(Kind kind);
/// The path with its listing letter replaced by `letter` in the same case (N001C.PRN -> N001E.PRN).
std::string withLetter(std::string_view path, char letter);

/// One numeric field of a listing line.
struct Field {
  std::string text;             ///< the field as written, without blanks
  std::optional<double> value;  ///< empty when the field is asterisks (did not fit)
};

/// Reads a field: fixed form, exponent form (".12345E-03", or ".12345-100" with a
/// three-digit exponent), or asterisks. False when the text is none of them.
bool parseField(std::string_view text, Field& field);

/// The contents of one listing.
struct Listing {
  std::string path;  ///< as given
  Kind kind = Kind::unknown;
  int channels = 1;                      ///< 2 for the two-channel power and amplitude listings
  bool coherence = false;                ///< cross listing with adjusted phase and coherence
  std::vector<Field> head;               ///< line 1 (not for the error listing)
  std::vector<std::vector<Field>> bins;  ///< one row of fields per frequency bin
};

/// Reads the listing at path as the kind its name gives. On failure returns nothing
/// and sets `error` to a sentence that says what is wrong.
std::optional<Listing> read(const std::string& path, std::string& error);
/// Reads the listing at path as an error listing (the name's letter is not checked).
std::optional<Listing> readError(const std::string& path, std::string& error);

}  // namespace listing
