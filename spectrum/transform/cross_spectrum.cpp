// The cross-spectrum policy: co- and quadrature spectra summed, then
// magnitude and phase, Rxy(0) and, on request, the coherence function with
// the random errors of the estimates in a listing of their own.
#include <cmath>
#include <cstddef>
#include <limits>

#include "fields.h"
#include "float_math.h"
#include "names.h"
#include "phase.h"
#include "policies.h"
#include "stats.h"
#include "vector_clones.h"

namespace spectrum {
namespace {

using fields::Line;

/// The co- and quadrature spectrum terms of a transformed record: terms 0 and 1.
VECTOR_CLONES void crossTerms(const float* XR, const float* XI, int32_t N, int32_t half, TransformSlot& slot) {
  float* const co = slot.terms[0].data();
  float* const quad = slot.terms[1].data();
  forEachBin(XR, XI, N, half, [&](size_t at, const BinPair& b) {
    co[at] = b.AR * b.BR + b.AI * b.BI;
    quad[at] = b.AI * b.BR - b.AR * b.BI;
  });
}

/// True when x lies in the normal float range (zero and infinity do not).
bool normalFloat(float x) { return x >= std::numeric_limits<float>::min() && x <= std::numeric_limits<float>::max(); }

// |G| = sqrt(C² + Q²) in single precision. Below about 1.1E-19 the squares
// leave the normal float range and the sum loses its digits or becomes zero;
// above about 1.8E19 it overflows, though |G| itself fits; there the
// magnitude comes from the same formula in double.
float magnitude(float c, float q) {
  const float squares = c * c + q * q;
  if (normalFloat(squares) || (c == 0.0f && q == 0.0f)) return floatSqrt(squares);
  return static_cast<float>(std::sqrt(static_cast<double>(c) * c + static_cast<double>(q) * q));
}

// γ² = |G|² / (G22 × G11) in single precision, or in double where a square
// or the product of the densities leaves the normal float range.
float coherence(float g, float g22, float g11) {
  const float squared = g * g, product = g22 * g11;
  if ((normalFloat(squared) || g == 0.0f) && normalFloat(product)) return squared / product;
  return static_cast<float>(static_cast<double>(g) * g / (static_cast<double>(g22) * g11));
}

// The console lines printed when the record is too short for the phase window.
void reportNoAdjustment() {
  console::out().write(Line()
                           .slash()
                           .x(21)
                           .t("NSD too big or NPTS")
                           .t(" too small.")
                           .slash()
                           .x(21)
                           .t("No adjustment of phase angle performed."));
}

// The error listing: the three random errors per bin.
void writeErrors(console::Listing& out, const Spectra& s) {
  for (int32_t k = 1; k <= s.half; ++k) {
    const float f = static_cast<float>(k) * s.df;
    out.write(Line()
                  .f(f, 11, 5)
                  .x(2)
                  .f(floatLog10(f), 11, 5)
                  .x(2)
                  .f(s.errors[k - 1], 11, 5)
                  .x(2)
                  .f(s.errors[s.half + k - 1], 11, 5)
                  .x(2)
                  .f(s.coherenceErrors[k - 1], 11, 5)
                  .x(2));
  }
}

// Announces, opens and writes the error listing, then puts it in place
// together with the cross listing: an interrupt leaves both or neither.
bool errorListing(const Spectra& s, const FileNames& names, console::Listing& listing) {
  console::out().write(Line().slash().x(25).t("Writing ").t(names::shown(names.errorListing)).t(" now."));
  console::Listing out;
  if (!out.open(names.host.errorListing)) return false;
  writeErrors(out, s);
  return listing.closeWith(out);
}

class CrossPolicy final : public SpectrumPolicy {
 public:
  char letter() const override { return 'C'; }
  bool needsTwoChannels() const override { return true; }
  bool offersCoherence() const override { return true; }

  int termCount(bool coherence) const override { return coherence ? 4 : 2; }

  /// The co- and quadrature terms of A·conj(B); with coherence |A|² and |B|² too.
  void binTerms(const float* XR, const float* XI, int32_t N, int32_t half, bool coherence,
                TransformSlot& slot) const override {
    crossTerms(XR, XI, N, half, slot);
    // Both channels' autospectrum terms, for the coherence: terms 2 and 3.
    if (coherence) squaredMagnitudes(XR, XI, N, half, slot.terms[2].data(), slot.terms[3].data());
  }

  /// Rxy(0); magnitude and phase of every bin; with coherence γ², the random
  /// errors and the adjusted phase.
  void derive(const TransformInput& in, Spectra& s) const override {
    float* const C = s.spectrum[0];
    float* const Q = s.spectrum[1];
    s.rxy = PSUM(C, s.half) * s.df;
    const bool doubled = in.taper && !in.overlap;
    for (int32_t k = 0; k < s.half; ++k) {
      const float g = magnitude(C[k], Q[k]);
      const float theta = floatAtan2(Q[k], C[k]);
      C[k] = g;
      Q[k] = theta;
      Q[s.half + k] = theta;
      if (!s.coherence) continue;
      const float gamma2 = coherence(C[k], s.autoSpectra[s.half + k], s.autoSpectra[k]);
      s.autoSpectra[k] = gamma2;
      const RandomErrors e = randomErrors(gamma2, in.dataRecords, doubled, in.constants.twoPi);
      s.errors[k] = e.magnitude;
      s.errors[s.half + k] = e.phaseDegrees;
      s.coherenceErrors[k] = e.coherence;
    }
    if (s.coherence && !adjustPhase(Q + s.half, s.errors + s.half, s.half, s.df, in.constants.pi, in.constants.twoPi))
      reportNoAdjustment();
  }

  /// Rxy(0), an empty line, then magnitude, phase and, with coherence, the
  /// adjusted phase and γ² per bin. The magnitude is listed as computed; only
  /// an exact zero, which has no logarithm, is listed as the floor 1.0E-20.
  void writeListing(console::Listing& out, const Spectra& s) const override {
    out.write(Line().g(s.rxy, 15, 5).slash());
    for (int32_t k = 1; k <= s.half; ++k) {
      const float f = static_cast<float>(k) * s.df;
      const float g = s.spectrum[0][k - 1] == 0.0f ? kListingFloor : s.spectrum[0][k - 1];
      Line line;
      line.f(f, 11, 5)
          .x(1)
          .f(floatLog10(f), 11, 5)
          .x(1)
          .g(g, 15, 5)
          .x(1)
          .f(floatLog10(g), 11, 5)
          .x(1)
          .f(s.spectrum[1][k - 1], 11, 5);
      if (s.coherence) line.x(1).f(s.spectrum[1][s.half + k - 1], 11, 5).x(1).g(s.autoSpectra[k - 1], 15, 5);
      out.write(line);
    }
  }

  /// The Rxy(0) line; without coherence after the listing is in place, with
  /// it before the error listing, which goes in place with the listing.
  bool results(const TransformInput&, const Spectra& s, const FileNames& names,
               console::Listing& listing) const override {
    if (!s.coherence && !listing.close()) return false;
    console::out().write(Line().x(21).t("Rxy(0) = E [x(t) y(t)] = ").p1().g(s.rxy, 15, 5));
    return !s.coherence || errorListing(s, names, listing);
  }
};

}  // namespace

const SpectrumPolicy& crossPolicy() {
  static const CrossPolicy policy;
  return policy;
}

}  // namespace spectrum
