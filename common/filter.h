// Cascaded recursive filters: Butterworth prototypes mapped by the bilinear
// transform with prewarping. The design routines fill coefficient tables;
// FILTER runs a cascade over one record, starting from rest; BandpassCascade
// runs a band-pass cascade one sample at a time with a history that lasts.
//
// Precision: every designed quantity is computed in double from float
// operands and rounded to float when it is stored; every section update is
// evaluated in double, in the written order, and rounded to float when it is
// stored in the state table.
#pragma once

#include <array>
#include <cstdint>

namespace filter {

/// Most sections a cascade can hold.
constexpr int kMaxSections = 20;

/// One coefficient per section; entry k - 1 belongs to section k.
using CoefTable = std::array<float, kMaxSections>;

/// The float pi used by every design: arcsin(1.0) x 2.0.
float designPi();

/// The designs fill sections 1 ... ns (at most 20; nothing for ns below 1).
/// Lowpass design: fills A, B, C of sections 1 ... ns for cutoff fc (Hz) and interval dt (s).
void LPDSGN(float fc, float dt, int16_t ns, CoefTable& A, CoefTable& B, CoefTable& C);
/// Highpass design: as LPDSGN, with A(k) = 1 / G.
void HPDSGN(float fc, float dt, int16_t ns, CoefTable& A, CoefTable& B, CoefTable& C);
/// Band-pass design between the band edges flo and fhi (Hz): fills A ... E.
void BPDSGN(float flo, float fhi, float dt, int16_t ns, CoefTable& A, CoefTable& B,
            CoefTable& C, CoefTable& D, CoefTable& E);
/// Bandstop design: fills A ... E and returns the notch term F.
float BSDSGN(float flo, float fhi, float dt, int16_t ns, CoefTable& A, CoefTable& B,
             CoefTable& C, CoefTable& D, CoefTable& E);

/// Filters x[0 ... n-1] in place with the cascade of letter L, H, B or S and ns
/// sections (0 ... 20). fc serves L and H, flo and fhi serve B and S. The
/// cascade starts from rest at x[0]; ns = 0 leaves x unchanged, and so do a
/// letter or a section count outside these ranges.
void FILTER(char letter, float fc, float flo, float fhi, int16_t ns, float dt, int32_t n,
            float* x);

/// A band-pass cascade whose history runs on from sample to sample and across
/// records: row 0 of the history is the input, row k the output of section k;
/// column 4 is the current step, column 0 four steps back.
class BandpassCascade {
 public:
  /// Designs the ns sections (1 ... 20) for the band flo ... fhi and clears the history;
  /// a count outside that range is kept within 0 ... 20.
  BandpassCascade(float flo, float fhi, float dt, int16_t ns);
  /// Feeds one input value, returns the cascade's output and advances the history.
  float step(float x);

  int16_t sections() const { return ns_; }
  const CoefTable& A() const { return a_; }
  const CoefTable& B() const { return b_; }
  const CoefTable& C() const { return c_; }
  const CoefTable& D() const { return d_; }
  const CoefTable& E() const { return e_; }

 private:
  int16_t ns_;
  CoefTable a_{}, b_{}, c_{}, d_{}, e_{};
  float h_[kMaxSections + 1][5] = {};
};

}  // namespace filter
