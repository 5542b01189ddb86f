// The amplitude and power policies: the spectra of the records themselves,
// for one channel or for each of two.
#include <cstddef>

#include "fields.h"
#include "float_math.h"
#include "names.h"
#include "policies.h"
#include "stats.h"
#include "vector_clones.h"

namespace spectrum {
namespace {

using fields::Line;

/// |A|² and |B|²: the power of both records at every bin, terms 0 and 1.
void powerTerms(const float* XR, const float* XI, int32_t N, int32_t half, TransformSlot& slot) {
  // Fills terms 0 and 1, the two that the inherited termCount announces. Bin k lands at index k -
  // 1 without a bounds check, so both arrays must already hold at least `half` floats.
  squaredMagnitudes(XR, XI, N, half, slot.terms[0].data(), slot.terms[1].data());
}

/// Replaces a value below the listing floor by the floor and returns it.
float floored(float& v) {
  // Keeps the logarithm finite: a density of 0 becomes 1.0E-20 and lists as -20. The argument is a
  // reference, so the caller's array element changes too, and anything reading the spectrum
  // afterwards sees the floored value.
  if (v < kListingFloor) v = kListingFloor;
  return v;
}

// Sums magnitudes instead of squares and so needs its own scaling and mean. derive and results are
// inherited: nothing is computed from the spectra, and finishing only closes the listing.
class AmplitudePolicy final : public SpectrumPolicy {
 public:
  char letter() const override { return 'A'; }

  void binTerms(const float* XR, const float* XI, int32_t N, int32_t half, bool, TransformSlot& slot) const override {
    forEachBin(XR, XI, N, half, [&](size_t at, const BinPair& b) {
      // The root is taken per record, before the sums are formed. Magnitudes 1 and 3 at one bin
      // add 4, where the power terms would add 1 + 9 = 10, so the root cannot be moved behind the
      // summation.
      slot.terms[0][at] = floatSqrt(b.AR * b.AR + b.AI * b.AI);
      slot.terms[1][at] = floatSqrt(b.BR * b.BR + b.BI * b.BI);
    });
  }

  // Divides by the number of transforms, not by T as the default does. scaledMean relies on this:
  // with N = 1000, count = 4 and dt = 0.01, T is 4000 and c is 0.00125, so a mean of 2 gives 2 ·
  // 4000 · 0.00125 · 2 = 20, which is mean · N · dt. Change the two together.
  float scaling(float dt, int32_t count, float) const override { return dt / (static_cast<float>(count) * 2.0f); }
  /// The zero-frequency amplitude.
  float scaledMean(float mean, float T, float c) const override { return mean * T * c * 2.0f; }

  /// The zero-frequency line (the floor, its logarithm, each channel's
  /// amplitude), then each channel's amplitude per bin.
  void writeListing(console::Listing& out, const Spectra& s) const override {
    if (s.channels == 1) {
      // Zero frequency has no logarithm, so the floor stands in for it in both frequency columns.
      out.write(Line().g(kListingFloor, 15, 5).x(2).g(floatLog10(kListingFloor), 15, 5).x(2).g(s.mean[0], 15, 5));
      for (int32_t k = 1; k <= s.half; ++k) {
        const float f = static_cast<float>(k) * s.df;
        // The amplitude is listed unfloored because no logarithm of it is taken.
        out.write(Line().f(f, 11, 5).x(2).g(floatLog10(f), 15, 5).x(2).g(s.spectrum[0][k - 1], 15, 5));
      }
      return;
    }
    out.write(Line()
                  .g(kListingFloor, 15, 5)
                  .x(2)
                  .g(floatLog10(kListingFloor), 15, 5)
                  .x(2)
                  .g(s.mean[0], 15, 5)
                  .x(2)
                  .g(s.mean[1], 15, 5)
                  .x(2));
    for (int32_t k = 1; k <= s.half; ++k) {
      const float f = static_cast<float>(k) * s.df;
      out.write(Line()
                    .f(f, 11, 5)
                    .x(2)
                    .g(floatLog10(f), 15, 5)
                    .x(2)
                    .g(s.spectrum[0][k - 1], 15, 5)
                    .x(2)
                    .g(s.spectrum[1][k - 1], 15, 5));
    }
  }
};

// Keeps the default scaling and mean. derive has to run before writeListing, which needs the RMS
// values for its header and then floors the densities in place.
class PowerPolicy final : public SpectrumPolicy {
 public:
  char letter() const override { return 'P'; }

  void binTerms(const float* XR, const float* XI, int32_t N, int32_t half, bool, TransformSlot& slot) const override {
    powerTerms(XR, XI, N, half, slot);
  }

  /// The RMS value of each channel: √(Σ G · Δf).
  void derive(const TransformInput&, Spectra& s) const override {
    // Sums bins 1 to `half` only, so the zero-frequency term is not part of the RMS value.
    // Densities 1, 2, 1 at a spacing of 0.25 Hz give √(4 · 0.25) = 1.
    for (int c = 0; c < s.channels; ++c) s.rms[c] = floatSqrt(PSUM(s.spectrum[c], s.half) * s.df);
  }

  /// Means and RMS values, an empty line, then per bin each channel's
  /// density and its logarithm, floored at 1.0E-20.
  void writeListing(console::Listing& out, const Spectra& s) const override {
    if (s.channels == 1)
      writeOneChannel(out, s);
    else
      writeTwoChannels(out, s);
  }

  /// The listing in place, then means, RMS values and the normalised random error.
  bool results(const TransformInput& in, const Spectra& s, const FileNames&, console::Listing& listing) const override {
    // Closing comes first so that a failure returns before any result reaches the console.
    if (!listing.close()) return false;
    const float e = randomError(in.dataRecords, in.taper && !in.overlap);
    console::Console& con = console::out();
    if (s.channels == 1) {
      con.write(
          Line().slash().x(29).t("mean").x(10).t("rms").slash().x(21).p1().g(s.mean[0], 15, 5).g(s.rms[0], 15, 5));
      con.write(Line().slash().x(25).t("norm. random error = ").f(e, 6, 5));
      return true;
    }
    con.write(Line()
                  .x(29)
                  .t("mean")
                  .x(10)
                  .t("rms")
                  .slash()
                  .x(21)
                  .p1()
                  .g(s.mean[0], 15, 5)
                  .g(s.rms[0], 15, 5)
                  .slash()
                  .x(21)
                  .g(s.mean[1], 15, 5)
                  .g(s.rms[1], 15, 5)
                  .slash()
                  .slash()
                  .x(25)
                  .t("norm. random error = ")
                  .f(e, 6, 5));
    return true;
  }

 private:
  static void writeOneChannel(console::Listing& out, const Spectra& s) {
    float* G = s.spectrum[0];
    out.write(Line().f(s.mean[0], 11, 5).x(2).f(s.rms[0], 11, 5).slash());
    for (int32_t k = 1; k <= s.half; ++k) {
      // `s` is const, but its pointers lead to writable floats, so this updates the spectrum
      // itself. Density and logarithm columns both use the floored value and therefore agree.
      const float g = floored(G[k - 1]);
      const float f = static_cast<float>(k) * s.df;
      out.write(Line().f(f, 11, 5).x(2).g(floatLog10(f), 15, 5).x(2).g(g, 15, 5).x(2).g(floatLog10(g), 15, 5));
    }
  }

  static void writeTwoChannels(console::Listing& out, const Spectra& s) {
    out.write(Line()
                  .f(s.mean[0], 11, 5)
                  .x(2)
                  .f(s.rms[0], 11, 5)
                  .x(2)
                  .f(s.mean[1], 11, 5)
                  .x(2)
                  .f(s.rms[1], 11, 5)
                  .x(2)
                  .slash());
    for (int32_t k = 1; k <= s.half; ++k) {
      const float f = static_cast<float>(k) * s.df;
      // Each channel is floored on its own; a tiny density in one leaves the other as computed.
      const float g11 = floored(s.spectrum[0][k - 1]);
      const float g22 = floored(s.spectrum[1][k - 1]);
      out.write(Line()
                    .f(f, 11, 5)
                    .x(1)
                    .f(floatLog10(f), 11, 5)
                    .x(1)
                    .g(g11, 15, 5)
                    .x(1)
                    .f(floatLog10(g11), 11, 5)
                    .x(1)
                    .g(g22, 15, 5)
                    .x(1)
                    .f(floatLog10(g22), 11, 5));
    }
  }
};

}  // namespace

// Outside the unnamed namespace because the cross policy calls it as well, storing into terms 2
// and 3 for the coherence.
VECTOR_CLONES void squaredMagnitudes(const float* XR, const float* XI, int32_t N, int32_t half, float* a, float* b) {
  forEachBin(XR, XI, N, half, [&](size_t at, const BinPair& bin) {
    a[at] = bin.AR * bin.AR + bin.AI * bin.AI;
    b[at] = bin.BR * bin.BR + bin.BI * bin.BI;
  });
}

const SpectrumPolicy& amplitudePolicy() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  // The object has no data members, which lets all users share it.
  static const AmplitudePolicy policy;
  return policy;
}

const SpectrumPolicy& powerPolicy() {
  static const PowerPolicy policy;
  return policy;
}

}  // namespace spectrum
