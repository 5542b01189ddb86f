// The listing writers: each kind's values by quantity, laid out by its table.
#include "spectrum_listings.h"

#include "common/float_math.h"
#include "common/listing_layout.h"

namespace spectrum {
namespace {

using listinglayout::Kind;
using listinglayout::Layout;
using Q = listinglayout::Quantity;

/// A density as listed: a value below the listing floor becomes the floor.
float floored(float v) { return v < kListingFloor ? kListingFloor : v; }

/// The values every bin line shares: the frequency and its logarithm.
float axisValue(const BinAxis& axis, int32_t k, Q quantity) {
  // Bins are asked for from k = 1, so zero frequency, which has no logarithm, is not among them.
  // Every quantity other than logFrequency yields the plain frequency, which makes this the
  // fallback of the bin callbacks below.
  const float f = axis.frequency(k);
  return quantity == Q::logFrequency ? floatLog10(f) : f;
}

/// Line 1 (with the empty line after it where the layout has one), then one line per bin.
template <class HeadValue, class BinValue>
void writeLines(console::Listing& out, const Layout& layout, const BinAxis& axis, HeadValue headValue,
                BinValue binValue) {
  // A layout without head quantities gets neither a head line nor the empty line after it.
  if (layout.head.size() > 0) {
    fields::Line head = listinglayout::lineOf(layout.head, headValue);
    if (layout.emptyLineAfterHead) head.slash();
    out.write(head);
  }
  for (int32_t k = 1; k <= axis.half; ++k) {
    // Bins count from 1 but the result arrays from 0: with axis.half = 4, k runs 1 to 4 and reads
    // elements 0 to 3. Each array a layout draws on must therefore hold at least axis.half values.
    const size_t at = static_cast<size_t>(k - 1);
    out.write(listinglayout::lineOf(layout.bin, [&](Q quantity) { return binValue(k, at, quantity); }));
  }
}

}  // namespace

// The two callbacks supply values by quantity, while the layout table decides which are listed and
// in what order. A head quantity without a case of its own gets channel 1's zero-frequency value;
// a bin quantity without one goes to axisValue.
void writeListing(console::Listing& out, const AmplitudeSpectra& s) {
  const auto head = [&](Q quantity) {
    switch (quantity) {
      case Q::floor: return kListingFloor;
      case Q::logFloor: return floatLog10(kListingFloor);
      case Q::zeroAmplitude2: return s.zeroFrequency[1];
      default: return s.zeroFrequency[0];
    }
  };
  const auto bin = [&](int32_t k, size_t at, Q quantity) {
    switch (quantity) {
      case Q::amplitude1: return s.amplitude[0][at];
      case Q::amplitude2: return s.amplitude[1][at];
      default: return axisValue(s.axis, k, quantity);
    }
  };
  writeLines(out, listinglayout::layoutOf(Kind::amplitude, s.channels, false), s.axis, head, bin);
}

void writeListing(console::Listing& out, const PowerSpectra& s) {
  const auto head = [&](Q quantity) {
    switch (quantity) {
      case Q::rms1: return s.rms[0];
      case Q::mean2: return s.mean[1];
      case Q::rms2: return s.rms[1];
      default: return s.mean[0];
    }
  };
  const auto bin = [&](int32_t k, size_t at, Q quantity) {
    switch (quantity) {
      // The floor is applied before the logarithm, so both columns agree and the logarithm is
      // defined for a density of zero: 0 is listed as 1.0E-20 and its logarithm as -20.
      case Q::density1: return floored(s.density[0][at]);
      case Q::logDensity1: return floatLog10(floored(s.density[0][at]));
      case Q::density2: return floored(s.density[1][at]);
      case Q::logDensity2: return floatLog10(floored(s.density[1][at]));
      default: return axisValue(s.axis, k, quantity);
    }
  };
  writeLines(out, listinglayout::layoutOf(Kind::power, s.channels, false), s.axis, head, bin);
}

void writeListing(console::Listing& out, const CrossSpectra& s) {
  // Rxy(0) is the only head value of this kind, so the quantity asked for is ignored.
  const auto head = [&](Q) { return s.rxy; };
  const auto bin = [&](int32_t k, size_t at, Q quantity) {
    // Compares with exact zero and does not use floored(), so small magnitudes survive: 1.0E-25 is
    // listed as it is with logarithm -25, where a power density of that size would be raised to
    // 1.0E-20.
    const float g = s.magnitude[at] == 0.0f ? kListingFloor : s.magnitude[at];
    switch (quantity) {
      case Q::magnitude: return g;
      case Q::logMagnitude: return floatLog10(g);
      case Q::phase: return s.phase[at];
      case Q::adjustedPhase: return s.adjustedPhase[at];
      case Q::coherence: return s.coherenceFunction[at];
      default: return axisValue(s.axis, k, quantity);
    }
  };
  // The channel count is fixed at 1 because a cross spectrum has one set of columns for the pair
  // of channels; the coherence flag selects the layout instead.
  writeLines(out, listinglayout::layoutOf(Kind::cross, 1, s.coherence), s.axis, head, bin);
}

void writeErrorListing(console::Listing& out, const CrossSpectra& s) {
  // writeLines needs a head callback for every kind; this one answers 0 to whatever is asked, as
  // the error listing has no head value to give.
  const auto head = [&](Q) { return 0.0f; };
  const auto bin = [&](int32_t k, size_t at, Q quantity) {
    switch (quantity) {
      case Q::magnitudeError: return s.magnitudeError[at];
      case Q::phaseDeviation: return s.phaseDeviation[at];
      case Q::coherenceError: return s.coherenceError[at];
      default: return axisValue(s.axis, k, quantity);
    }
  };
  writeLines(out, listinglayout::layoutOf(Kind::error, 1, false), s.axis, head, bin);
}

}  // namespace spectrum
