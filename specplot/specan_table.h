// specan's tables of one spectrum (--type psd, amplitude, cross and frf):
// recognised by their opening lines, read back by their column names, and
// drawn with the table's own units: an autospectrum with its bands of random
// error (or of confidence), a cross spectrum in panels of magnitude, phase and
// coherence, a frequency response as its Bode plot (|H1| in dB, the raw phase
// as points, the adjusted phase as a line, each with its band) with the
// coherence below. specan --plot draws its tables through this code.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "figure.h"

namespace specantable {

/// A table as written: "key: value" of its comment lines, its column names, its rows.
struct TableText {
  std::vector<std::pair<std::string, std::string>> settings;
  std::vector<std::string> names;
  std::vector<std::vector<double>> rows;

  /// The value of a comment line's key, or empty.
  std::string setting(const std::string& key) const;
  /// The 0-based column of that name, or -1.
  int column(const std::string& name) const;
};

/// Reads the text of a table (comment lines, the header line, the rows).
TableText readTableText(const std::string& text);

/// The type of the table at path ("psd", "amplitude", "cross" or "frf") when the
/// file opens as specan's table of one spectrum: a first line "# specan ...", a
/// comment line "# type: TYPE", then a header line that starts with "frequency_hz".
/// Empty for any other file (a listing, a peak table, a spectrogram table).
std::string typeOf(const std::string& path);

/// The picture of a table, titled with `name`. `linearFrequency`: frequency on a
/// linear axis that starts at zero, else on a logarithmic one without bin 0.
figure::Figure figureOfTable(const TableText& table, const std::string& name, bool linearFrequency);

/// The picture of the table at path; nothing, with `error` set, when the file
/// cannot be read.
std::optional<figure::Figure> figureOf(const std::string& path, const std::string& name, bool linearFrequency,
                                       std::string& error);

}  // namespace specantable
