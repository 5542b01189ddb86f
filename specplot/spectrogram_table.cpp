// The pictures of a spectrogram table: read as a stream, pooled into cells.
#include "spectrogram_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <utility>
#include <vector>

namespace spectrogramtable {
namespace {

// Draws a spectrogram table as a heat map or a waterfall without holding the whole table in
// memory. A first pass over the file collects settings, frequencies, the number of rows and a few
// times. From these the drawing function sizes its grid, then reads the file again and pools the
// levels into it by their maximum. Both passes go through the same line reader and must agree on
// which line is the header and which are rows. figureOf refuses an empty layout first, because the
// grid sizes divide by counts derived from it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// What the first pass gives: the settings, the frequencies, the rows' count and times.
struct Layout {
  std::vector<std::pair<std::string, std::string>> settings;
  std::vector<double> frequencies;
  size_t rows = 0;
  // secondTime stays NaN in a table of one row, which tells heatMap that no row spacing can be
  // taken.
  double firstTime = 0.0, secondTime = kNaN, lastTime = 0.0;

  std::string setting(const std::string& key) const {
    for (const auto& [k, v] : settings)
      if (k == key) return v;
    return "";
  }
};

/// The numbers of a line of fields separated by commas; a field that is no number is NaN.
void numbersOf(const std::string& line, std::vector<double>& out) {
  // The caller's vector is cleared and refilled, so its memory serves line after line.
  out.clear();
  const char* p = line.c_str();
  while (true) {
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    out.push_back(end != p ? v : kNaN);
    // The search starts where the number ended, so other text up to the comma is skipped. In
    // "1,,3" the middle field reads no number, and the result is 1, NaN, 3.
    const char* comma = std::strchr(end, ',');
    if (comma == nullptr) break;
    p = comma + 1;
  }
}

/// Calls each(line) for every line of the file; false when it cannot be opened.
template <class Each>
bool eachLine(const std::string& path, Each each) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A callback that returns false ends the reading early. That is no failure: the result still
    // says that the file was opened.
    if (!each(line)) break;
  }
  return true;
}

/// The first pass. Empty frequencies when the file is no spectrogram table.
bool readLayout(const std::string& path, Layout& l) {
  bool header = false;
  return eachLine(path, [&](const std::string& line) {
    if (line.empty()) return true;
    if (line[0] == '#') {
      const size_t colon = line.find(": ");
      // Only comments above the header count as settings here.
      if (!header && colon != std::string::npos && line.size() > 2)
        l.settings.emplace_back(line.substr(2, colon - 2), line.substr(colon + 2));
      return true;
    }
    if (!header) {
      header = true;
      // Another header ends the pass with the frequencies still empty, which figureOf reports as
      // no spectrogram table.
      if (line.rfind("time_s,", 0) != 0) return false;
      numbersOf(line.substr(7), l.frequencies);
      return true;
    }
    // strtod stops at the first comma, so this pass reads a row's time without parsing its levels.
    const double t = std::strtod(line.c_str(), nullptr);
    if (l.rows == 0) l.firstTime = t;
    if (l.rows == 1) l.secondTime = t;
    l.lastTime = t;
    ++l.rows;
    return true;
  });
}

// Zero, negative and NaN values become minus infinity, which loses against a real level in
// std::max. A power of 100 gives 20 dB.
double decibels(double v) { return v > 0.0 ? 10.0 * std::log10(v) : -std::numeric_limits<double>::infinity(); }

/// The highest of the levels, 0 when none is finite.
double highestLevel(const std::vector<double>& levels) {
  double top = -std::numeric_limits<double>::infinity();
  // With top as the first argument a NaN level is passed over, since the comparison with it is
  // false.
  for (double v : levels) top = std::max(top, v);
  return std::isfinite(top) ? top : 0.0;
}

/// The spacing of the table's bins, 1 Hz for a single bin.
double binSpacing(const Layout& l) { return l.frequencies.size() > 1 ? l.frequencies[1] - l.frequencies[0] : 1.0; }

std::string firstWord(const std::string& text) { return text.substr(0, text.find(' ')); }

std::string shortNumber(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.4g", v);
  return text;
}

/// The label of the levels: "PSD (dB re 1 Pa²/Hz)" or "power (dB re 1 Pa²)".
std::string levelLabel(const Layout& l) {
  std::string unit = firstWord(l.setting("unit"));
  if (unit.empty()) unit = "unit";
  // The "values" setting decides between density and power, and with it whether the label has
  // "/Hz".
  const bool density = l.setting("values").rfind("psd_", 0) == 0;
  return density ? "PSD (dB re 1 " + unit + "²/Hz)" : "power (dB re 1 " + unit + "²)";
}

std::string titleOf(const Layout& l, const std::string& name) {
  std::string input = l.setting("input");
  input = input.substr(input.find_last_of('/') == std::string::npos ? 0 : input.find_last_of('/') + 1);
  return figure::baseName(name) + ": spectrogram of " + input + ", Δf = " + l.setting("delta_f_hz") + " Hz\n" +
         l.setting("window") + " window, " + l.setting("segment_points") + " points, overlap " +
         firstWord(l.setting("overlap_percent")) + " %, " + l.setting("group_segments") + " segment(s) per row, " +
         std::to_string(l.rows) + " rows";
}

/// The heat map: cells of p rows × q bins, each the largest value they cover.
figure::Figure heatMap(const std::string& path, const Layout& l, const std::string& name) {
  const size_t bins = l.frequencies.size();
  // Divisions rounded up, for the fewest rows and bins per cell that keep the grid within its
  // limits. With a limit of 1000 columns, 2500 rows would give p = 3 and 834 columns. At least one
  // row and one bin are needed, or p or q would be 0 and divide below.
  const size_t p = (l.rows + kHeatMapColumns - 1) / kHeatMapColumns, q = (bins + kHeatMapRows - 1) / kHeatMapRows;
  const size_t columns = (l.rows + p - 1) / p, cellRows = (bins + q - 1) / q;
  std::vector<double> cells(columns * cellRows, -std::numeric_limits<double>::infinity());
  size_t row = 0;
  bool header = false;
  std::vector<double> fields;
  eachLine(path, [&](const std::string& line) {
    if (line.empty() || line[0] == '#') return true;
    // Skips the header: the assignment notes it and, being true, also tells eachLine to go on.
    if (!header) return header = true;
    numbersOf(line, fields);
    // Cells lie column after column, so a table row maps to the block of cellRows cells at row /
    // p.
    double* column = cells.data() + (row / p) * cellRows;
    // Field 0 is the time, hence b + 1. A line with too few fields leaves its remaining cells
    // untouched.
    for (size_t b = 0; b < bins && b + 1 < fields.size(); ++b)
      column[b / q] = std::max(column[b / q], decibels(fields[b + 1]));
    // Stopping at the count of the first pass keeps the index inside cells even if the file has
    // grown since.
    return ++row < l.rows;
  });
  const double top = highestLevel(cells);
  // The spacing of the first two rows stands for the whole table; a single row counts as 1 s.
  const double dt = std::isnan(l.secondTime) ? 1.0 : l.secondTime - l.firstTime;
  const double df = binSpacing(l);
  figure::Figure fig;
  fig.title =
      titleOf(l, name) +
      (p * q > 1 ? ", a cell the highest of " + std::to_string(p) + " row(s) × " + std::to_string(q) + " bin(s)" : "");
  fig.xLabel = "time (s)";
  fig.logX = false;
  fig.width = 960;
  fig.height = 600;
  fig.table.names = {"time_s", "frequency_hz", "level_db"};
  for (size_t j = 0; j < columns; ++j) {
    // The middle of the rows a cell covers: with p = 3 the cell j = 1 holds rows 3 to 5 and sits
    // at row 4. The frequency below is found in the same way.
    const double t = l.firstTime + (static_cast<double>(j * p) + static_cast<double>(p - 1) / 2.0) * dt;
    for (size_t i = 0; i < cellRows; ++i) {
      const double f = l.frequencies[0] + (static_cast<double>(i * q) + static_cast<double>(q - 1) / 2.0) * df;
      // Raises levels below the range to its floor, which also makes the minus infinity of an
      // empty cell finite.
      fig.table.rows.push_back({t, f, std::max(cells[j * cellRows + i], top - kRangeDb)});
    }
    // The empty row parts one column of cells from the next, as gnuplot expects between the scans
    // of a grid.
    fig.table.rows.emplace_back();
  }
  fig.xMin = l.firstTime - static_cast<double>(p) * dt / 2.0;
  fig.xMax = l.firstTime + (static_cast<double>((columns - 1) * p) + static_cast<double>(p - 1) / 2.0) * dt +
             static_cast<double>(p) * dt / 2.0;
  figure::HeatMap h;
  h.yLabel = "frequency (Hz)";
  h.colourLabel = levelLabel(l);
  h.yMin = std::max(0.0, l.frequencies[0] - static_cast<double>(q) * df / 2.0);
  h.yMax = l.frequencies.back();
  h.zMax = std::ceil(top);
  h.zMin = h.zMax - kRangeDb;
  fig.heatMap = h;
  return fig;
}

/// The waterfall: the spectra of up to kWaterfallCurves rows spread over the table, each raised above the last.
figure::Figure waterfall(const std::string& path, const Layout& l, const std::string& name) {
  const size_t bins = l.frequencies.size();
  const size_t curves = std::min(l.rows, kWaterfallCurves);
  const size_t q = (bins + kWaterfallPoints - 1) / kWaterfallPoints, points = (bins + q - 1) / q;
  std::vector<size_t> picked(curves);
  // Spreads the picks evenly, rounded to the nearest row, with the first and last row included: 4
  // curves of 10 rows take rows 0, 3, 6 and 9. One curve is handled apart because curves - 1 would
  // divide by zero.
  for (size_t m = 0; m < curves; ++m)
    picked[m] = curves == 1 ? 0 : (m * (l.rows - 1) + (curves - 1) / 2) / (curves - 1);
  std::vector<double> levels(curves * points, -std::numeric_limits<double>::infinity()), times(curves, 0.0);
  size_t row = 0, next = 0;
  bool header = false;
  std::vector<double> fields;
  eachLine(path, [&](const std::string& line) {
    if (line.empty() || line[0] == '#') return true;
    if (!header) return header = true;
    // The picks rise, so one index moving forward is enough, and rows not picked are not parsed.
    for (; next < curves && picked[next] == row; ++next) {
      numbersOf(line, fields);
      times[next] = fields[0];
      for (size_t b = 0; b < bins && b + 1 < fields.size(); ++b)
        levels[next * points + b / q] = std::max(levels[next * points + b / q], decibels(fields[b + 1]));
    }
    // Reading ends with the last pick.
    return ++row < l.rows && next < curves;
  });
  const double top = std::ceil(highestLevel(levels));
  // A step of a fifth of the range lets neighbouring curves overlap while the panel stays low.
  const double floor = top - kRangeDb, rise = kRangeDb / 5.0;
  figure::Figure fig;
  fig.title = titleOf(l, name) + ", the spectra of " + std::to_string(curves) + " of them";
  fig.xLabel = "frequency (Hz)";
  fig.logX = false;
  fig.xMin = 0.0;
  fig.xMax = l.frequencies.back();
  fig.width = 960;
  fig.height = 800;
  fig.table.names.push_back("frequency_hz");
  figure::Panel panel;
  panel.yLabel = "time of the row (s)";
  panel.minorTics = false;
  panel.yMin = 0.0;
  panel.yMax = kRangeDb + rise * static_cast<double>(curves - 1);
  // Rounded up, so at most 8 tics appear: 20 curves give every = 3 and tics at 0, 3 and so on up
  // to 18.
  const size_t every = (curves + 7) / 8;
  // Counts down without the unsigned m wrapping below 0. The last row comes first and gets column
  // 2, next to the frequency.
  for (size_t m = curves; m-- > 0;) {
    fig.table.names.push_back("t_" + shortNumber(times[m]));
    panel.curves.push_back(figure::Curve{figure::Style::line, static_cast<int>(curves - m) + 1, 0, "",
                                         m % 2 == 0 ? figure::colour::kBlue : figure::colour::kGrey});
    if (m % every == 0) panel.tics.push_back(figure::Tic{rise * static_cast<double>(m), shortNumber(times[m])});
  }
  // The tics were gathered from the top down and are put in rising order.
  std::reverse(panel.tics.begin(), panel.tics.end());
  panel.notes.push_back("each curve: " + levelLabel(l) + " of the row at its tic, " + shortNumber(kRangeDb) +
                        " dB from the tic to its top");
  const double df = binSpacing(l);
  for (size_t i = 0; i < points; ++i) {
    std::vector<double> r{l.frequencies[0] + (static_cast<double>(i * q) + static_cast<double>(q - 1) / 2.0) * df};
    // Must run in the same falling order as the names above. A level 10 dB over the floor in curve
    // m = 2 is stored as 10 + 2 rise; one below the floor lies on the curve's base line.
    for (size_t m = curves; m-- > 0;)
      r.push_back(std::max(levels[m * points + i], floor) - floor + rise * static_cast<double>(m));
    fig.table.rows.push_back(r);
  }
  fig.panels.push_back(panel);
  return fig;
}

}  // namespace

bool isSpectrogramTable(const std::string& path) {
  bool first = true, found = false;
  eachLine(path, [&](const std::string& line) {
    if (first && line.rfind("# specan ", 0) != 0) return false;
    first = false;
    // The search ends at the first line that is no comment, so a file of another kind is not read
    // through.
    if (line.empty() || line[0] != '#') return false;
    found = found || line == "# type: spectrogram";
    return !found;
  });
  return found;
}

std::optional<figure::Figure> figureOf(const std::string& path, const std::string& name, bool waterfallStyle,
                                       std::string& error) {
  Layout l;
  if (!readLayout(path, l)) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  // Guards both drawings, which divide by sizes derived from these counts and read the first
  // frequency unchecked.
  if (l.frequencies.empty() || l.rows == 0) {
    error = path + ": is no spectrogram table of specan (a header line time_s,frequencies... and rows)";
    return std::nullopt;
  }
  return waterfallStyle ? waterfall(path, l, name) : heatMap(path, l, name);
}

}  // namespace spectrogramtable
