// Writing a listing's fields as a table for spreadsheets and numerical libraries.
#include "listing_csv.h"

#include <vector>

#include "common/listing_layout.h"
#include "figure.h"

namespace listingcsv {
namespace {

using listinglayout::Column;
using listinglayout::Quantity;

/// The comment lines of line 1 ("# name = value"), one per field; empty for a stand-in value.
std::vector<std::string> headNames(const listing::Listing& l) {
  std::vector<std::string> names;
  for (const Column& column : listing::layoutOf(l).head) names.push_back(listinglayout::tableName(column));
  return names;
}

/// True for the fields of the error listing that are joined onto the cross listing's rows: all but the frequency.
bool joined(const Column& column) {
  return column.quantity != Quantity::frequency && column.quantity != Quantity::logFrequency;
}

/// The error listing's layout.
const listinglayout::Layout& errorLayout() { return listinglayout::layoutOf(listinglayout::Kind::error, 1, false); }

/// The column names of the bin rows, with the joined errors' after them.
std::vector<std::string> columnNames(const listing::Listing& l, bool errors) {
  std::vector<std::string> names;
  for (const Column& column : listing::layoutOf(l).bin) names.push_back(listinglayout::tableName(column));
  if (errors)
    for (const Column& column : errorLayout().bin)
      if (joined(column)) names.push_back(listinglayout::tableName(column));
  return names;
}

/// The cells of the error row's joined fields, each after a comma.
std::string errorCells(const std::vector<listing::Field>& row) {
  std::string s;
  const listinglayout::Columns& columns = errorLayout().bin;
  for (size_t k = 0; k < row.size() && k < columns.size(); ++k)
    if (joined(columns[k])) s += "," + cell(row[k]);
  return s;
}

/// The cells of fields from..end of a row, each after a comma.
std::string cells(const std::vector<listing::Field>& row, size_t from) {
  std::string s;
  for (size_t k = from; k < row.size(); ++k) s += "," + cell(row[k]);
  return s;
}

}  // namespace

std::string cell(const listing::Field& field) {
  if (!field.value) return "nan";
  std::string text = field.text;
  // The search starts at 1 to pass over the number's own sign: in "-.12345-100" it finds the
  // second minus, at 7, and gives "-.12345E-100". A text that already has an exponent letter, such
  // as ".12345E-03", stays as it is.
  const size_t sign = text.find_first_of("+-", 1);
  if (sign != std::string::npos && text.find_first_of("Ee") == std::string::npos) text.insert(sign, "E");
  return text;
}

std::string table(const listing::Listing& l, const listing::Listing* errors) {
  std::string s = "# " + figure::baseName(l.path) + ": " + listing::kindName(l.kind) + "\n";
  if (errors) s += "# random errors from " + figure::baseName(errors->path) + "\n";
  const std::vector<std::string> head = headNames(l);
  for (size_t k = 0; k < head.size() && k < l.head.size(); ++k)
    if (!head[k].empty()) s += "# " + head[k] + " = " + cell(l.head[k]) + "\n";
  const std::vector<std::string> names = columnNames(l, errors != nullptr);
  for (size_t k = 0; k < names.size(); ++k) s += (k ? "," : "") + names[k];
  s += "\n";
  for (size_t b = 0; b < l.bins.size(); ++b) {
    const std::vector<listing::Field>& row = l.bins[b];
    s += cell(row[0]) + cells(row, 1);
    if (errors) s += errorCells(errors->bins[b]);
    s += "\n";
  }
  return s;
}

}  // namespace listingcsv
