// The field codes and the Line builder of every console and listing line.
//
// Integer, fixed, exponent and general forms, and
// the Line builder that strings them into records.
//
// Digits always come from the C library's correctly rounded conversions
// (%.*e / %.*f) of the exact binary value; the field rules only arrange them.

#include "fields.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fields {
namespace {

/// w asterisks: the text of any value that does not fit its field.
std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

/// Right-justifies text in w columns, or gives w asterisks when it is longer.
std::string fit(const std::string& text, int w) {
  if (w < 0 || text.size() > static_cast<std::size_t>(w)) return stars(w);
  return std::string(static_cast<std::size_t>(w) - text.size(), ' ') + text;
}

/// The sign column: "-" for a value below zero; zero and -0.0 have none.
std::string signOf(double value) { return value < 0.0 ? "-" : ""; }

/// |value| as d1.d2...dn and its decimal exponent x (|value| = d1.d2... * 10^x),
/// rounded to n significant digits; n >= 1, value finite and nonzero.
void significant(double value, int n, std::string& digits, int& x) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*e", n - 1, std::fabs(value));
  std::string s(buf);
  const std::size_t epos = s.find('e');
  x = std::atoi(s.c_str() + epos + 1);
  digits.clear();
  for (std::size_t k = 0; k < epos; ++k)
    if (s[k] != '.') digits += s[k];
}

/// The exponent part: "E", sign, two digits; for three digits "E" is dropped.
/// Empty when the exponent needs more than three digits.
std::string exponentText(int e) {
  const int a = std::abs(e);
  if (a > 999) return "";
  char buf[8];
  if (a <= 99)
    std::snprintf(buf, sizeof buf, "E%c%02d", e < 0 ? '-' : '+', a);
  else
    std::snprintf(buf, sizeof buf, "%c%03d", e < 0 ? '-' : '+', a);
  return buf;
}

}  // namespace

std::string formatI(long long value, int w, int m) {
  // Magnitude through unsigned so that the most negative value is safe.
  unsigned long long mag =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  std::string digits = std::to_string(mag);
  if (m > 0 && digits.size() < static_cast<std::size_t>(m))
    digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
  return fit((value < 0 ? "-" : "") + digits, w);
}

// The "0" before the point is printed only when d = 0 and the integer part is
// zero ("0." in F5.0 of 0.3); with d > 0 the decimals already hold a digit,
// so 0.5 in F11.5 is ".50000" even where a "0" would fit.
std::string formatF(double value, int w, int d) {
  if (!std::isfinite(value) || d < 0) return stars(w);
  std::string text(static_cast<std::size_t>(d) + 400, '\0');
  const int n = std::snprintf(&text[0], text.size(), "%.*f", d, std::fabs(value));
  text.resize(static_cast<std::size_t>(n));
  if (d == 0)
    text += '.';
  else if (text[0] == '0')
    text.erase(0, 1);
  return fit(signOf(value) + text, w);
}

std::string formatE(double value, int w, int d, int scale) {
  if (!std::isfinite(value) || d < 0 || (scale == 0 && d < 1)) return stars(w);
  // Scale 0: .d1...dd with the exponent one above the scientific one.
  // Scale 1: d1.d2...d(d+1), d+1 significant digits, the scientific exponent.
  const int n = scale == 0 ? d : d + 1;
  std::string digits(static_cast<std::size_t>(n), '0');
  int e = 0;
  if (value != 0.0) {
    significant(value, n, digits, e);
    if (scale == 0) ++e;
  }
  const std::string exp = exponentText(e);
  if (exp.empty()) return stars(w);
  const std::string mantissa = scale == 0 ? "." + digits : digits.substr(0, 1) + "." + digits.substr(1);
  return fit(signOf(value) + mantissa + exp, w);
}

// Exact zero counts as e = 0 and takes the fixed form. The choice between
// the forms is made after rounding to d significant digits, so a value that
// rounds up to 10^d goes to the exponent form.
std::string formatG(double value, int w, int d, int scale) {
  if (!std::isfinite(value) || d < 1) return stars(w);
  int e = 0;
  if (value != 0.0) {
    std::string digits;
    significant(value, d, digits, e);
    ++e;  // value = 0.d1d2... * 10^e
  }
  if (e < 0 || e > d) return formatE(value, w, d, scale);
  const std::string fixed = formatF(value, w - 4, d - e);
  if (w < 4 || fixed.find('*') != std::string::npos) return stars(w);
  return fixed + "    ";
}

Line::Line() : records_(1) {}

Line& Line::x(int n) {
  if (n > 0) records_.back().append(static_cast<std::size_t>(n), ' ');
  return *this;
}

Line& Line::t(std::string_view text) {
  records_.back().append(text.data(), text.size());
  return *this;
}

Line& Line::i(long long value, int w, int m) {
  records_.back() += formatI(value, w, m);
  return *this;
}

Line& Line::f(double value, int w, int d) {
  records_.back() += formatF(value, w, d);
  return *this;
}

Line& Line::g(double value, int w, int d) {
  records_.back() += formatG(value, w, d, scale_);
  return *this;
}

Line& Line::p1() {
  scale_ = 1;
  return *this;
}

Line& Line::slash() {
  records_.emplace_back();
  return *this;
}

Line& Line::dollar() { return *this; }

}  // namespace fields
