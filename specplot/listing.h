// Reading the spectrum listings and the error listing of `spectrum`: the kind
// from the listing's layout (line 1, the empty line 2, the field counts), or as
// the command line says it; fields that did not fit (asterisks) as missing values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/listing_layout.h"

namespace listing {

/// The kinds of listing, as the letter before the extension of spectrum's names says them.
enum class Kind { amplitude, power, cross, error, unknown };

/// The listing letter of a file name: the last character of its base name before the
/// last "." (or of the whole base name when it has none), in upper case; 0 when there is none.
char letterOf(std::string_view path);
/// The kind that a file name's letter names.
Kind kindOf(std::string_view path);
/// The kind as people say it: "amplitude spectrum listing" and so on.
std::string kindName(Kind kind);
/// The letter of the kind in spectrum's names: A, P, C, E; 0 for unknown.
char letterFor(Kind kind);
/// The kind a word names, regardless of case: A, P, C, E or amplitude, power, cross, error.
Kind kindNamed(std::string_view word);
/// The path with its listing letter replaced by `letter` in the same case (N001C.PRN -> N001E.PRN).
std::string withLetter(std::string_view path, char letter);

/// Where the error listing of the cross listing at crossPath lies: the name with E in place
/// of its letter C (N001C.PRN -> N001E.PRN); empty when the letter before the extension is no C.
std::string errorListingBeside(std::string_view crossPath);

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

/// The layouts a listing of the kind may have (none for unknown).
listinglayout::Layouts layoutsOf(Kind kind);
/// The layout of the listing: its kind's for its channels and coherence.
const listinglayout::Layout& layoutOf(const Listing& l);

/// Reads the listing at path. Its kind is the one whose layout the whole file has, whatever
/// its name; `told` (not unknown) is the kind it must be. An error listing is refused, as it
/// is drawn with its cross listing. When no layout fits, a file of numbers whose name's letter
/// names a kind is read as that kind for the message of where it breaks. On failure returns
/// nothing and sets `error` to a sentence that says what is wrong.
std::optional<Listing> read(const std::string& path, std::string& error, Kind told = Kind::unknown);
/// Reads the listing at path as an error listing (the name's letter is not checked).
std::optional<Listing> readError(const std::string& path, std::string& error);

}  // namespace listing
