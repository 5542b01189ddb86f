// The layouts of spectrum's listings, one table per listing kind: every field
// of line 1 and of a bin line with its name, its field code and its unit.
// spectrum writes its listings from these tables; specplot reads, names and
// draws their columns from the same ones, so that a new column is one row
// here and its value where the listing is written.
#pragma once

#include <cstddef>
#include <string>

#include "fields.h"

namespace listinglayout {

/// The listing kinds, by the letter before the listing's extension: A, P, C, E.
enum class Kind { amplitude, power, cross, error };

/// What a listing field holds.
enum class Quantity {
  floor,           ///< 1.0E-20, in place of the frequency on the zero-frequency line
  logFloor,        ///< its logarithm
  frequency,       ///< the bin's frequency in Hz
  logFrequency,    ///< its logarithm
  zeroAmplitude1,  ///< channel 1's (or the one channel's) zero-frequency amplitude
  zeroAmplitude2,
  amplitude1,  ///< channel 1's (or the one channel's) amplitude
  amplitude2,
  mean1,  ///< channel 1's (or the one channel's) mean
  rms1,
  mean2,
  rms2,
  density1,     ///< channel 1's (or the one channel's) power spectral density, floored at 1.0E-20
  logDensity1,  ///< its logarithm
  density2,
  logDensity2,
  rxy,            ///< Rxy(0)
  magnitude,      ///< |G|, an exact zero listed as 1.0E-20
  logMagnitude,   ///< its logarithm
  phase,          ///< the phase in radians
  adjustedPhase,  ///< the phase followed across whole turns, in radians
  coherence,      ///< γ²
  magnitudeError,
  phaseDeviation,  ///< the standard deviation of the phase in degrees
  coherenceError,
};

/// A field code of a listing: Fw.d (letter F) or Gw.d (letter G).
struct FieldCode {
  char letter;
  int width;
  int decimals;
};

/// One field of a listing line.
struct Column {
  const char* name;  ///< the quantity's name in tables, without its unit; empty for a stand-in value
  Quantity quantity;
  int blanksBefore;  ///< nX before the field
  FieldCode code;
  const char* unit;  ///< the unit in tables ("hz", "unit2_per_hz" …); empty for a quantity without one
};

/// The fields of one line, in order, and the blanks after the last one.
struct Columns {
  const Column* first = nullptr;
  size_t count = 0;
  int trailingBlanks = 0;

  const Column* begin() const { return first; }
  const Column* end() const { return first + count; }
  size_t size() const { return count; }
  const Column& operator[](size_t k) const { return first[k]; }
  /// The 0-based field that holds the quantity; -1 when the line has none.
  int fieldOf(Quantity quantity) const;
};

/// One layout of a listing kind: line 1, whether an empty line follows it, and every bin line.
struct Layout {
  Kind kind;
  const char* variant;  ///< "one channel", "with coherence" …; empty when the kind has one layout
  int channels;         ///< the channels listed side by side: 1 for a cross spectrum, the spectrum of both
  bool coherence;       ///< the cross listing of a spectrum with coherence
  Columns head;         ///< none for the error listing
  bool emptyLineAfterHead;
  Columns bin;
};

/// The layouts of a kind, in the order they are told.
struct Layouts {
  const Layout* first = nullptr;
  size_t count = 0;

  const Layout* begin() const { return first; }
  const Layout* end() const { return first + count; }
};

/// Every layout of a kind.
Layouts layoutsOf(Kind kind);
/// The layout a listing of the kind has for its channels and coherence; the kind's first when none matches.
const Layout& layoutOf(Kind kind, int channels, bool coherence);

/// The column's name in tables: its name, then "_" and its unit when it has one.
std::string tableName(const Column& column);

/// Appends the column's blanks and its field, holding `value`, to the line.
void appendField(fields::Line& line, const Column& column, float value);

/// The line of `columns` with the value of each field from valueOf(quantity), then its trailing blanks.
template <class ValueOf>
fields::Line lineOf(const Columns& columns, ValueOf valueOf) {
  fields::Line line;
  for (const Column& column : columns) appendField(line, column, valueOf(column.quantity));
  if (columns.trailingBlanks > 0) line.x(columns.trailingBlanks);
  return line;
}

}  // namespace listinglayout
