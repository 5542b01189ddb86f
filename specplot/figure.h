// The picture of a listing as data: one table of cleaned columns (missing values
// as NaN), and panels of curves and bands that refer to its columns.
#pragma once

#include <optional>
#include <string>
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

/// The whole picture. Column 1 of the table is the frequency.
struct Figure {
  std::string title;
  std::string xLabel;
  double xMin = 0.0, xMax = 0.0;  ///< range of the frequencies drawn
  bool logX = true;               ///< frequency on a logarithmic axis
  std::vector<Tic> xTics;         ///< when set, the frequency axis's tics
  std::vector<Panel> panels;
  Table table;
  int width = 0, height = 0;  ///< picture size in pixels
};

/// How the user wants the picture told and drawn.
struct Choices {
  std::string unit = "unit";      ///< the unit of the analysed quantity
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

}  // namespace figure
