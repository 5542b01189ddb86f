// Writing a listing's fields as a table for spreadsheets and numerical libraries.
#include "listing_csv.h"

#include <vector>

#include "figure.h"

namespace listingcsv {
namespace {

/// The comment lines of line 1 ("# name = value"), one per field.
std::vector<std::string> headNames(const listing::Listing& l) {
  const bool two = l.channels == 2;
  switch (l.kind) {
    case listing::Kind::power:
      return two ? std::vector<std::string>{"mean_1", "rms_1", "mean_2", "rms_2"}
                 : std::vector<std::string>{"mean", "rms"};
    case listing::Kind::amplitude:
      // The zero-frequency line: 1.0E-20 and -20.0 stand for the frequency and its logarithm.
      return two ? std::vector<std::string>{"", "", "zero_frequency_amplitude_1_unit_s",
                                            "zero_frequency_amplitude_2_unit_s"}
                 : std::vector<std::string>{"", "", "zero_frequency_amplitude_unit_s"};
    case listing::Kind::cross: return {"Rxy(0)"};
    case listing::Kind::error:
    case listing::Kind::unknown: break;
  }
  return {};
}

/// The column names of the bin rows.
std::vector<std::string> columnNames(const listing::Listing& l, bool errors) {
  // The order here must be the order in which table() writes the cells, as nothing ties a name to
  // its field but position. A two-channel power row has 6 fields and gets 2 + 4 names; a cross row
  // with coherence has 7 and gets 2 + 3 + 2.
  std::vector<std::string> names{"frequency_hz", "log10_frequency"};
  const bool two = l.channels == 2;
  switch (l.kind) {
    case listing::Kind::power:
      if (two)
        names.insert(names.end(), {"psd_1_unit2_per_hz", "log10_psd_1", "psd_2_unit2_per_hz", "log10_psd_2"});
      else
        names.insert(names.end(), {"psd_unit2_per_hz", "log10_psd"});
      break;
    case listing::Kind::amplitude:
      if (two)
        names.insert(names.end(), {"amplitude_1_unit_s", "amplitude_2_unit_s"});
      else
        names.push_back("amplitude_unit_s");
      break;
    case listing::Kind::cross:
      names.insert(names.end(), {"magnitude_unit2_per_hz", "log10_magnitude", "phase_rad"});
      if (l.coherence) names.insert(names.end(), {"adjusted_phase_rad", "coherence"});
      // These come last because table() appends the error cells behind the listing's own fields.
      if (errors)
        names.insert(names.end(), {"magnitude_random_error", "phase_standard_deviation_deg", "coherence_random_error"});
      break;
    case listing::Kind::error:
    case listing::Kind::unknown: break;
  }
  return names;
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
    // Rows are joined by index without comparing frequencies, so errors needs a row for every bin
    // of l. Starting at field 2 leaves out the repeated frequency and its logarithm; the 3 fields
    // left of an error row's 5 fill the three error columns.
    if (errors) s += cells(errors->bins[b], 2);
    s += "\n";
  }
  return s;
}

}  // namespace listingcsv
