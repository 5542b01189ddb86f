// The listing tables: every field of every listing layout of spectrum.
#include "listing_layout.h"

#include <iterator>

namespace listinglayout {
namespace {

using Q = Quantity;

// Each code gives letter, width and decimals. appendField compares the letter with F and writes
// any other letter through line.g.
constexpr FieldCode F11{'F', 11, 5};
constexpr FieldCode G15{'G', 15, 5};

// Amplitude: the zero-frequency line (the floor and its logarithm in place of
// the frequency), then each channel's amplitude per bin.
constexpr Column kAmplitudeHead1[] = {
    {"", Q::floor, 0, G15, ""},
    {"", Q::logFloor, 2, G15, ""},
    {"zero_frequency_amplitude", Q::zeroAmplitude1, 2, G15, "unit_s"},
};
// With fields at their full width a row takes 11 + (2 + 15) + (2 + 15) = 45 characters.
constexpr Column kAmplitudeBin1[] = {
    {"frequency", Q::frequency, 0, F11, "hz"},
    {"log10_frequency", Q::logFrequency, 2, G15, ""},
    {"amplitude", Q::amplitude1, 2, G15, "unit_s"},
};
constexpr Column kAmplitudeHead2[] = {
    {"", Q::floor, 0, G15, ""},
    {"", Q::logFloor, 2, G15, ""},
    {"zero_frequency_amplitude_1", Q::zeroAmplitude1, 2, G15, "unit_s"},
    {"zero_frequency_amplitude_2", Q::zeroAmplitude2, 2, G15, "unit_s"},
};
constexpr Column kAmplitudeBin2[] = {
    {"frequency", Q::frequency, 0, F11, "hz"},
    {"log10_frequency", Q::logFrequency, 2, G15, ""},
    {"amplitude_1", Q::amplitude1, 2, G15, "unit_s"},
    {"amplitude_2", Q::amplitude2, 2, G15, "unit_s"},
};

// Power: means and RMS values, an empty line, then each channel's density and its logarithm per bin.
constexpr Column kPowerHead1[] = {
    {"mean", Q::mean1, 0, F11, ""},
    {"rms", Q::rms1, 2, F11, ""},
};
constexpr Column kPowerBin1[] = {
    {"frequency", Q::frequency, 0, F11, "hz"},
    {"log10_frequency", Q::logFrequency, 2, G15, ""},
    {"psd", Q::density1, 2, G15, "unit2_per_hz"},
    {"log10_psd", Q::logDensity1, 2, G15, ""},
};
constexpr Column kPowerHead2[] = {
    {"mean_1", Q::mean1, 0, F11, ""},
    {"rms_1", Q::rms1, 2, F11, ""},
    {"mean_2", Q::mean2, 2, F11, ""},
    {"rms_2", Q::rms2, 2, F11, ""},
};
// One blank and F11 logarithms keep the row at 11 + 12 + 16 + 12 + 16 + 12 = 79 characters; the
// spacing and codes of the one-channel table would need 11 + 5 x 17 = 96.
constexpr Column kPowerBin2[] = {
    {"frequency", Q::frequency, 0, F11, "hz"},      {"log10_frequency", Q::logFrequency, 1, F11, ""},
    {"psd_1", Q::density1, 1, G15, "unit2_per_hz"}, {"log10_psd_1", Q::logDensity1, 1, F11, ""},
    {"psd_2", Q::density2, 1, G15, "unit2_per_hz"}, {"log10_psd_2", Q::logDensity2, 1, F11, ""},
};

// Cross: Rxy(0), an empty line, then magnitude, phase and, with coherence,
// the adjusted phase and γ² per bin.
constexpr Column kCrossHead[] = {
    {"Rxy(0)", Q::rxy, 0, G15, ""},
};
// Order matters here: the layout without coherence takes a prefix of this table, so the two
// columns that need coherence must stay last.
constexpr Column kCrossBin[] = {
    {"frequency", Q::frequency, 0, F11, "hz"},
    {"log10_frequency", Q::logFrequency, 1, F11, ""},
    {"magnitude", Q::magnitude, 1, G15, "unit2_per_hz"},
    {"log10_magnitude", Q::logMagnitude, 1, F11, ""},
    {"phase", Q::phase, 1, F11, "rad"},
    {"adjusted_phase", Q::adjustedPhase, 1, F11, "rad"},
    {"coherence", Q::coherence, 1, G15, ""},
};
// Counts frequency through phase. A column added or removed before adjusted_phase must change this
// number too.
constexpr size_t kCrossBinWithoutCoherence = 5;

// Error: the three random errors per bin, no line 1.
constexpr Column kErrorBin[] = {
    {"frequency", Q::frequency, 0, F11, "hz"},
    {"log10_frequency", Q::logFrequency, 2, F11, ""},
    {"magnitude_random_error", Q::magnitudeError, 2, F11, ""},
    {"phase_standard_deviation", Q::phaseDeviation, 2, F11, "deg"},
    {"coherence_random_error", Q::coherenceError, 2, F11, ""},
};

// The array length is deduced, so the count follows the table when a column is added.
template <size_t n>
constexpr Columns columns(const Column (&c)[n], int trailingBlanks = 0) {
  return Columns{c, n, trailingBlanks};
}

// layoutOf returns the first entry of a table when nothing matches, so the order of entries
// decides the fallback.
const Layout kAmplitude[] = {
    {Kind::amplitude, "one channel", 1, false, columns(kAmplitudeHead1), false, columns(kAmplitudeBin1)},
    {Kind::amplitude, "two channels", 2, false, columns(kAmplitudeHead2, 2), false, columns(kAmplitudeBin2)},
};
const Layout kPower[] = {
    {Kind::power, "one channel", 1, false, columns(kPowerHead1), true, columns(kPowerBin1)},
    {Kind::power, "two channels", 2, false, columns(kPowerHead2, 2), true, columns(kPowerBin2)},
};
// Both entries carry channel count 1, so only the coherence flag tells them apart; a request with
// 2 channels matches neither and gets the one without coherence.
const Layout kCross[] = {
    {Kind::cross, "without coherence", 1, false, columns(kCrossHead), true,
     Columns{kCrossBin, kCrossBinWithoutCoherence, 0}},
    {Kind::cross, "with coherence", 1, true, columns(kCrossHead), true, columns(kCrossBin)},
};
const Layout kError[] = {
    {Kind::error, "", 1, false, Columns{}, false, columns(kErrorBin, 2)},
};

template <size_t n>
Layouts layouts(const Layout (&l)[n]) {
  return Layouts{l, n};
}

}  // namespace

// Gives the index of the first column with the quantity, or -1. In the cross bins coherence is
// field 6 with coherence, but -1 without it, since count stops the search at 5.
int Columns::fieldOf(Quantity quantity) const {
  for (size_t k = 0; k < count; ++k)
    if (first[k].quantity == quantity) return static_cast<int>(k);
  return -1;
}

Layouts layoutsOf(Kind kind) {
  switch (kind) {
    case Kind::amplitude: return layouts(kAmplitude);
    case Kind::power: return layouts(kPower);
    case Kind::cross: return layouts(kCross);
    // Leaves the switch for the final return, which also serves a value outside the enumerators.
    case Kind::error: break;
  }
  return layouts(kError);
}

const Layout& layoutOf(Kind kind, int channels, bool coherence) {
  const Layouts all = layoutsOf(kind);
  for (const Layout& layout : all)
    if (layout.channels == channels && layout.coherence == coherence) return layout;
  // Relies on every table having at least one entry.
  return *all.first;
}

std::string tableName(const Column& column) {
  std::string name = column.name;
  // An empty unit adds no underscore: frequency with hz becomes frequency_hz, while
  // log10_frequency stays as it is.
  if (*column.unit != '\0') name += std::string("_") + column.unit;
  return name;
}

// Writes only the blanks in front of the field; a row's trailingBlanks are left to the caller.
void appendField(fields::Line& line, const Column& column, float value) {
  if (column.blanksBefore > 0) line.x(column.blanksBefore);
  if (column.code.letter == 'F')
    line.f(value, column.code.width, column.code.decimals);
  else
    line.g(value, column.code.width, column.code.decimals);
}

}  // namespace listinglayout
