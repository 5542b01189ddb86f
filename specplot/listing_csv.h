// A listing as a comma-separated table: line 1 as comment lines, a header row
// of column names with their units, one row per frequency bin.
#pragma once

#include <string>

#include "listing.h"

namespace listingcsv {

/// A field as the table writes it: the listing's digits, with the "E" that the
/// three-digit exponent form leaves out (".12345-100" -> ".12345E-100"); "nan"
/// for a field of asterisks.
std::string cell(const listing::Field& field);

/// The table of a power, amplitude or cross listing, with LF line ends; for a cross
/// listing with coherence the error listing's three errors are joined onto its rows
/// when `errors` is given (the bins must be the same).
std::string table(const listing::Listing& l, const listing::Listing* errors);

}  // namespace listingcsv
