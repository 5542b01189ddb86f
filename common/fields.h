// The field codes of every console and listing line, and the Line builder.
//
// The fixed-width fields: nX, "text", A, Iw, Iw.m, Fw.d, Ew.d, Gw.d, 1P, / and $.
//
// A Line collects one or more records (a "/" starts the next one). The first
// character of each record is its control character when the record goes to
// the console; listings get every character.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fields {

/// Iw / Iw.m: integer right-justified in w columns, at least m digits.
std::string formatI(long long value, int w, int m = 0);
/// Fw.d: fixed point, d decimals, no "0" before the point unless no digit would remain.
std::string formatF(double value, int w, int d);
/// Ew.d: exponent form; scale 0 gives ".ddddE+xx", scale 1 (1P) gives "d.ddddE+xx".
std::string formatE(double value, int w, int d, int scale = 0);
/// Gw.d: fixed form in w-4 columns plus 4 blanks when 0 <= e <= d, else Ew.d.
std::string formatG(double value, int w, int d, int scale = 0);

/// Builder of one or more records, appended field by field.
class Line {
 public:
  Line();
  /// nX: n blank columns.
  Line& x(int n);
  /// Literal text, or an A field (a text value at its full length).
  Line& t(std::string_view text);
  /// Iw, or Iw.m when m > 0.
  Line& i(long long value, int w, int m = 0);
  /// Fw.d.
  Line& f(double value, int w, int d);
  /// Gw.d, under the current scale factor.
  Line& g(double value, int w, int d);
  /// 1P: scale factor 1 for the general fields that follow in this Line (when they take the exponent form).
  Line& p1();
  /// "/": end the current record and start a new one.
  Line& slash();
  /// "$": the record stays open for the answer. The console never ends a
  /// record by itself, so this only says so where the layout has a "$".
  Line& dollar();

  /// The records built so far; an empty record is an empty line.
  const std::vector<std::string>& records() const { return records_; }

 private:
  std::vector<std::string> records_;
  int scale_ = 0;
};

}  // namespace fields
