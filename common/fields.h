// Fixed-width text fields in the notation of every console and listing line:
// nX, "text", A, Iw, Iw.m, Fw.d, Ew.d, Gw.d, 1P, / and $.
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
  /// Ew.d, under the current scale factor.
  Line& e(double value, int w, int d);
  /// Gw.d, under the current scale factor.
  Line& g(double value, int w, int d);
  /// 1P: scale factor 1 for the exponent fields that follow in this Line.
  Line& p1();
  /// "/": end the current record and start a new one.
  Line& slash();
  /// "$": the record stays open for the answer; marks the Line as a prompt.
  Line& dollar();

  /// The records built so far; an empty record is an empty line.
  const std::vector<std::string>& records() const { return records_; }
  /// True when the Line ended with "$".
  bool isPrompt() const { return prompt_; }

 private:
  std::vector<std::string> records_;
  int scale_ = 0;
  bool prompt_ = false;
};

}  // namespace fields
