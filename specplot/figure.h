// The picture of a listing as data: one table of cleaned columns (missing values
// as NaN), and panels of curves and bands that refer to its columns.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "listing.h"

namespace figure {

/// The smallest lower band edge of |G|, as a fraction of |G|: 1 - eps is clipped to it
/// so that the band stays above zero on the logarithmic axis.
inline constexpr double kLowestMagnitudeFraction = 0.01;

/// Columns of numbers, one row per frequency bin; NaN marks a gap.
struct Table {
  std::vector<std::string> names;  ///< one per column, for the data file's heading
  std::vector<std::vector<double>> rows;
};

/// How a curve is drawn.
enum class Style { line, points, band };

/// One curve of a panel: a line or points through column y, or a band between columns y and y2.
struct Curve {
  Style style = Style::line;
  int y = 0;   ///< 1-based table column
  int y2 = 0;  ///< upper edge of a band
  std::string title;
  std::string colour;  ///< "#rrggbb"
};

/// One labelled tick of an axis.
struct Tic {
  double value = 0.0;
  std::string label;
};

/// One panel: its axis, its curves and key lines of text only.
struct Panel {
  std::string yLabel;
  bool logY = false;
  std::optional<double> yMin, yMax;  ///< when unset, gnuplot chooses
  std::optional<double> yTicStep;    ///< when unset, gnuplot chooses
  bool minorTics = true;             ///< minor tics on the y axis
  std::vector<Tic> tics;             ///< when set, the y axis's tics (yTicStep is then unused)
  std::vector<Curve> curves;
  std::vector<std::string> notes;  ///< key entries without a curve
};

/// A map of colours in place of the panels: table column 1 the x value, 2 the
/// y value, 3 the colour's value, on a regular grid, one scan of x after
/// another, an empty row between scans.
struct HeatMap {
  std::string yLabel;
  std::string colourLabel;  ///< the colour bar's label
  double yMin = 0.0, yMax = 0.0;
  double zMin = 0.0, zMax = 0.0;  ///< the colour bar's range; values beyond it take its ends' colours
};

/// The whole picture. Column 1 of the table is the frequency (the x value of a heat map).
struct Figure {
  std::string title;
  std::string xLabel;
  double xMin = 0.0, xMax = 0.0;  ///< range of the frequencies drawn
  bool logX = true;               ///< frequency on a logarithmic axis
  std::vector<Tic> xTics;         ///< when set, the frequency axis's tics
  std::vector<Panel> panels;
  Table table;
  int width = 0, height = 0;       ///< picture size in pixels
  std::optional<HeatMap> heatMap;  ///< when set, the picture is this map and the panels are unused
};

/// The colours of the curves and bands.
namespace colour {
inline constexpr const char* kBlue = "#0060ad";
inline constexpr const char* kRed = "#dd181f";
inline constexpr const char* kGreen = "#00a060";
inline constexpr const char* kGrey = "#707070";
inline constexpr const char* kPurple = "#8a2be2";
}  // namespace colour

/// How the user wants the picture told and drawn.
struct Choices {
  std::string unit = "unit";      ///< the unit of the analysed quantity
  std::string crossSymbol = "G";  ///< the cross spectrum's name in the labels: |G|
  bool linearFrequency = false;   ///< frequency on a linear axis
  bool taperedNoOverlap = false;  ///< the random errors carry the factor √2 (said in the key)
};

/// The key line that says the bands carry the factor √2.
inline constexpr const char* kSqrt2Note = "bands ×√2, tapered without overlap";

/// The picture of a power or amplitude listing.
Figure ofSpectrum(const listing::Listing& l, const Choices& choices = {});
/// The picture of a cross listing, with bands when the error listing `errors` is given.
Figure ofCross(const listing::Listing& l, const listing::Listing* errors, const Choices& choices = {});

/// Tics of an axis from lo to hi (lo < hi; above zero for a logarithmic one): at least
/// three inside the range. Empty for a logarithmic axis holding three powers of ten or
/// more, whose decades gnuplot labels itself. A logarithmic axis's 1, 2 and 5 times
/// powers of ten are labelled as "2e-01" when `exponentForm`, else as "0.2".
std::vector<Tic> ticsOf(double lo, double hi, bool logarithmic, bool exponentForm = true);
/// The frequency resolution as the title gives it: bin 1's frequency as written, else
/// from its logarithm; "?" when neither is there.
std::string resolutionText(const listing::Listing& l);
/// Why `errors` cannot give the bands of `cross` (bin count or frequencies differ); empty when it can.
std::string errorsMismatch(const listing::Listing& cross, const listing::Listing& errors);

/// The base name of a path (after its last "/").
std::string baseName(const std::string& path);

// The pieces of a picture, for tables of other programs as well as for listings.

/// Adds a column to the table and returns its 1-based number.
int addColumn(Table& t, const std::string& name);
/// A value drawn on a logarithmic axis: NaN (a gap) unless it is above zero.
double positiveOrGap(double v);
/// Lower and upper band edges v·(1 ∓ eps), the lower one at least v·lowest; NaN when either is missing.
std::pair<double, double> relativeBand(double v, double eps, double lowest);
/// The band γ²·(1 ∓ eps) of a coherence, held within 0 to 1; NaN when either is missing.
std::pair<double, double> coherenceBand(double gamma, double eps);
/// A fixed range for a logarithmic panel around the values of the columns (1-based), so
/// that bands reaching far beyond the curves are cut at the axes instead of widening them.
void setLogRange(Panel& p, const Table& t, const std::vector<int>& columns);
/// The same for a linear panel: 5 % of the span beyond the values, at least `minSpan` in all.
void setLinearRange(Panel& p, const Table& t, const std::vector<int>& columns, double minSpan);
/// The tics of a logarithmic panel whose range is set; gnuplot's own otherwise.
void setLogTics(Panel& p);
/// The frequency axis as chosen, over the finite positive frequencies of column 1: its
/// scale, and its tics where gnuplot's would be too few.
void setFrequencyAxis(Figure& fig, const Choices& choices);

/// The table columns of a cross spectrum (1-based; 0 where the table has no such column).
struct CrossColumns {
  int magnitude = 0, magnitudeLow = 0, magnitudeHigh = 0;
  int phase = 0, adjusted = 0, adjustedLow = 0, adjustedHigh = 0;
  int coherence = 0, coherenceLow = 0, coherenceHigh = 0;
};
/// |G| on a logarithmic axis, with its band when the columns have one.
Panel magnitudePanel(const Table& t, const CrossColumns& c, const Choices& choices);
/// The phase in degrees as points (it jumps by whole turns), the adjusted phase as a line with its band.
Panel phasePanel(const Table& t, const CrossColumns& c);
/// γ² from 0 to 1, with its band.
Panel coherencePanel(const CrossColumns& c);

}  // namespace figure
