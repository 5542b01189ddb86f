// Cascaded recursive filters: Butterworth prototypes mapped by the bilinear
// transform with prewarping. The design routines fill coefficient tables;
// a Design holds the coefficients of one cascade, made once; a Cascade runs a
// design over records or single samples with a history that lasts until
// reset; FILTER filters one record from rest.
//
// Precision: every designed quantity is computed in double from float
// operands and rounded to float when it is stored; every section update is
// evaluated in double, in the written order, and rounded to float when it is
// stored as the section's output.
//
// Section counts: a cascade holds 1 ... 20 sections. A count outside that
// range, like the kind none, designs no sections at all:
// the design routines leave their tables alone and a cascade passes its input
// through unchanged.
#pragma once

#include <array>
#include <cstdint>

namespace filter {

/// Most sections a cascade can hold.
constexpr int kMaxSections = 20;

/// The shape of a cascade; none designs no sections.
enum class Kind { none, lowpass, highpass, bandpass, bandstop };

/// One coefficient per section; entry k - 1 belongs to section k.
using CoefTable = std::array<float, kMaxSections>;

/// The float pi used by every design: arcsin(1.0) x 2.0.
float designPi();

/// True when a cascade can hold ns sections: 1 ... 20.
bool validSections(int16_t ns);

/// The designs fill sections 1 ... ns when validSections(ns), nothing otherwise.
/// Lowpass design: fills A, B, C of sections 1 ... ns for cutoff fc (Hz) and interval dt (s).
void LPDSGN(float fc, float dt, int16_t ns, CoefTable& A, CoefTable& B, CoefTable& C);
/// Highpass design: as LPDSGN, with A(k) = 1 / G.
void HPDSGN(float fc, float dt, int16_t ns, CoefTable& A, CoefTable& B, CoefTable& C);
/// Band-pass design between the band edges flo and fhi (Hz): fills A ... E.
void BPDSGN(float flo, float fhi, float dt, int16_t ns, CoefTable& A, CoefTable& B, CoefTable& C, CoefTable& D,
            CoefTable& E);
/// Bandstop design: fills A ... E and returns the notch term F (0 when nothing is designed).
float BSDSGN(float flo, float fhi, float dt, int16_t ns, CoefTable& A, CoefTable& B, CoefTable& C, CoefTable& D,
             CoefTable& E);

/// The coefficients of one cascade, designed once for any number of runs.
struct Design {
  Kind kind = Kind::none;             ///< none: no sections, the input passes unchanged
  int16_t sections = 0;               ///< 1 ... 20; 0 with none
  CoefTable A{}, B{}, C{}, D{}, E{};  ///< entry k - 1 for section k; D, E serve the band kinds
  float F = 0.0f;                     ///< the bandstop's notch term; 0 for the other kinds
};

/// Designs the cascade of `kind` with ns sections for the interval dt (s):
/// fc (Hz) serves lowpass and highpass, the band edges flo and fhi (Hz)
/// bandpass and bandstop. The kind none, or ns outside 1 ... 20, gives the
/// pass-through design (none, no sections). No cutoff is checked.
Design design(Kind kind, float fc, float flo, float fhi, int16_t ns, float dt);

/// The largest magnitude of the poles of the design's sections, from the
/// float coefficients the cascade runs with: the roots of z^2 + B z + C
/// (lowpass, highpass) or z^4 + B z^3 + C z^2 + D z + E (bandpass, bandstop)
/// of every section. Below 1 the cascade is stable; at 1 or above its output
/// grows without bound. 0 for the pass-through design.
double largestPoleMagnitude(const Design& d);

/// The coefficients of one section as the running loops read them: doubles,
/// with the bandstop's 2F and F^2 + 2 (both formed in float).
struct SectionTerms {
  double a = 0, b = 0, c = 0, d = 0, e = 0, twoF = 0, fSqPlus2 = 0;
};

/// Runs one design. The history holds the last four values of the input and
/// of every section's output; it starts at rest and runs on across calls of
/// process and step until reset.
class Cascade {
 public:
  /// A cascade of design d, at rest.
  explicit Cascade(const Design& d);

  /// Sets the history to rest: every past input and output zero.
  void reset();
  /// Filters x[0 ... n-1] in place, continuing from the current history;
  /// n of 0 or less does nothing.
  void process(float* x, int32_t n);
  /// Feeds one input value and returns the cascade's output for it.
  float step(float x);

  /// The design the cascade runs.
  const Design& design() const { return design_; }

  /// Past values kept per row: row 0 the input, row k the output of section k.
  static constexpr int kSpan = 4;

 private:
  Design design_;
  std::array<SectionTerms, kMaxSections> terms_{};
  /// history_[r][j]: the value of row r j + 1 steps back.
  float history_[kMaxSections + 1][kSpan] = {};
};

/// Filters x[0 ... n-1] in place with the cascade of `kind` and ns sections,
/// starting from rest at x[0]: design, reset and process in one. fc serves
/// lowpass and highpass, flo and fhi the band kinds. ns = 0 leaves x
/// unchanged, and so do the kind none and a count outside 1 ... 20.
void FILTER(Kind kind, float fc, float flo, float fhi, int16_t ns, float dt, int32_t n, float* x);

}  // namespace filter
