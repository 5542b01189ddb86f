// The pictures of specan's tables of one spectrum: the columns read back by
// name and put into figures with their bands.
#include "specan_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

namespace specantable {
namespace {

// Turns the text of one spectrum table into a figure of curves and bands. The text becomes
// settings, column names and rows, and the type setting chooses the builder: autospectrum, cross
// spectrum or frequency response. A builder looks up its source columns by name, adds columns to
// the figure's table and fills the rows in that same layout. Source columns count from 0 with -1
// for none, figure columns from 1, so the two must not be mixed. Missing columns and unreadable
// fields travel as NaN.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// The colours of the channels or responses, one after the other.
constexpr const char* kColours[] = {figure::colour::kBlue, figure::colour::kRed, figure::colour::kGreen,
                                    figure::colour::kPurple, figure::colour::kGrey};
// Taken from the array itself, so the modulo that picks a colour follows a change of the list; the
// sixth curve starts again at blue.
constexpr size_t kColourCount = sizeof kColours / sizeof kColours[0];

// Used to build column names from the unit: "Pa" in the settings is "pa" in "_pa2_per_hz".
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The size test comes first because the unsigned subtraction would wrap for a text shorter than
// the tail.
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

/// The first word of a setting ("50 (step 512 points)" -> "50").
std::string firstWord(const std::string& text) { return text.substr(0, text.find(' ')); }

// Empty parts are kept, so a field's index stays its column number: "1,,3" gives three parts. An
// empty text gives one empty part, so the result has a front() even for a missing setting.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size())
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

/// The table's unit as its comment line gives it ("Pa", "V"); "unit" when it is missing.
std::string unitOf(const TableText& t) {
  const std::string unit = firstWord(t.setting("unit"));
  return unit.empty() ? "unit" : unit;
}

/// The value of a table column (0-based; -1 for none) in a row, NaN when there is none.
double at(const std::vector<double>& row, int column) {
  // The test against 0 must precede the cast, which would turn -1 into a huge index. The size test
  // covers rows shorter than the header.
  return column >= 0 && static_cast<size_t>(column) < row.size() ? row[static_cast<size_t>(column)] : kNaN;
}

/// The figure's table without the rows of frequency 0, for the ranges of a panel: the
/// zero-frequency bin of a series freed of its mean lies decades below the others.
figure::Table withoutZeroFrequency(const figure::Table& t) {
  figure::Table u;
  u.names = t.names;
  // Reads row[0] unchecked, so it needs rows that begin with their frequency, as the builders make
  // them. A NaN frequency compares unequal to 0 and its row stays.
  for (const auto& row : t.rows)
    if (!(row[0] == 0.0)) u.rows.push_back(row);
  return u;
}

/// A logarithmic panel over the columns when any value is above zero (the others are gaps), else a linear one.
void setValueAxis(figure::Panel& p, figure::Table& t, const std::vector<int>& columns) {
  // The columns are figure columns counted from 1, hence the c - 1. NaN fails the comparison and
  // does not make the panel logarithmic.
  bool positive = false;
  for (const auto& row : t.rows)
    for (int c : columns) positive = positive || row[static_cast<size_t>(c - 1)] > 0.0;
  p.logY = positive;
  if (positive) {
    // Runs over the whole row from column 2, not just the given columns, because the band edges
    // share the logarithmic axis with the values. Column 1 is the frequency and stays as it is.
    // The gaps are in place before the range is taken from the table.
    for (auto& row : t.rows)
      for (int c = 2; c <= static_cast<int>(row.size()); ++c) {
        double& v = row[static_cast<size_t>(c - 1)];
        v = figure::positiveOrGap(v);
      }
    figure::setLogRange(p, withoutZeroFrequency(t), columns);
    figure::setLogTics(p);
  } else {
    figure::setLinearRange(p, withoutZeroFrequency(t), columns, 1.0);
  }
}

/// A number of the table in four digits, for the title.
std::string shortNumber(const std::string& text) {
  char out[48];
  // Text that is no number, or a missing setting, comes out as 0; "12.3456" becomes "12.35".
  std::snprintf(out, sizeof out, "%.4g", std::strtod(text.c_str(), nullptr));
  return out;
}

/// The title's second line: how the spectrum was estimated.
std::string estimateLine(const TableText& t) {
  std::string filter = t.setting("filter");
  // Cuts a remark in brackets off the filter's description. Without " (" find gives npos and the
  // text stays whole.
  filter = filter.substr(0, filter.find(" ("));
  return t.setting("window") + " window, " + t.setting("segment_points") + " points, overlap " +
         firstWord(t.setting("overlap_percent")) + " %, detrend " + t.setting("detrend") + ", filter " + filter + ", " +
         t.setting("segments_averaged") + " segments (" + t.setting("average") +
         "), ν = " + shortNumber(t.setting("nu"));
}

/// "95 % confidence" for a confidence of 0.95.
std::string confidenceTitle(const TableText& t) {
  char text[48];
  std::snprintf(text, sizeof text, "%g %% confidence", 100.0 * std::strtod(t.setting("confidence").c_str(), nullptr));
  return text;
}

/// A psd or amplitude table: one curve per channel, each with its band.
figure::Figure autospectrumFigure(const TableText& t, figure::Figure fig) {
  const bool amplitude = t.setting("type") == "amplitude";
  const std::string unit = unitOf(t);
  // The suffix recognises the value columns: with the unit "Pa" it is "_pa_rms" for an amplitude
  // table and "_pa2_per_hz" for a psd table.
  const std::string valueSuffix = amplitude ? "_" + lower(unit) + "_rms" : "_" + lower(unit) + "2_per_hz";
  const std::vector<std::string> channelNames = split(t.setting("channels"), ", ");
  figure::Panel p;
  p.yLabel = amplitude ? "RMS amplitude (" + unit + ")" : "power spectral density (" + unit + "²/Hz)";
  // Columns of the source table, counted from 0, with -1 where the table has none.
  struct Source {
    int value, error, lowerBound, upperBound;
  };
  std::vector<Source> sources;
  std::vector<int> values;
  figure::addColumn(fig.table, "frequency_hz");
  for (const std::string& name : t.names) {
    // The bounds end in the same suffix as their value, as "x_lower_pa2_per_hz" does. Without this
    // test they would be drawn as channels of their own.
    if (!endsWith(name, valueSuffix) || name.find("_lower_") != std::string::npos ||
        name.find("_upper_") != std::string::npos)
      continue;
    const std::string base = name.substr(0, name.size() - valueSuffix.size());
    std::string lowerName = base + "_lower";
    lowerName += valueSuffix;
    std::string upperName = base + "_upper";
    upperName += valueSuffix;
    const Source s{t.column(name), t.column(base + "_random_error"), t.column(lowerName), t.column(upperName)};
    // A channel's place is its count so far, so the value columns must stand in the order of the
    // "channels" setting. A column beyond that list is titled with its own base name.
    const size_t channel = sources.size();
    const char* colour = kColours[channel % kColourCount];
    const std::string channelName = channel < channelNames.size() ? channelNames[channel] : base;
    const std::string& title = channelName;
    // The order of the addColumn calls, value, low, high, is the layout that the row loop below
    // must repeat; a change to one needs the same change to the other.
    const int value = figure::addColumn(fig.table, name);
    values.push_back(value);
    // Confidence bounds win over the random error when the table has both, so a channel gets at
    // most one band.
    if (s.lowerBound >= 0 && s.upperBound >= 0) {
      const int lo = figure::addColumn(fig.table, base + "_lower"), hi = figure::addColumn(fig.table, base + "_upper");
      p.curves.push_back(figure::Curve{figure::Style::band, lo, hi, title + ": " + confidenceTitle(t), colour});
    } else if (s.error >= 0) {
      const int lo = figure::addColumn(fig.table, base + "_low"), hi = figure::addColumn(fig.table, base + "_high");
      p.curves.push_back(figure::Curve{figure::Style::band, lo, hi, title + "·(1 ± ε)", colour});
    }
    p.curves.push_back(figure::Curve{figure::Style::line, value, 0, title, colour});
    sources.push_back(s);
  }
  const int frequency = t.column("frequency_hz");
  for (const auto& row : t.rows) {
    // A figure row starts with the frequency and then takes one value, or a value and two edges,
    // per source. The conditions match those of the column loop, which keeps the numbers under
    // their names.
    std::vector<double> r{at(row, frequency)};
    for (const Source& s : sources) {
      const double v = at(row, s.value);
      r.push_back(v);
      if (s.lowerBound >= 0 && s.upperBound >= 0) {
        r.push_back(at(row, s.lowerBound));
        r.push_back(at(row, s.upperBound));
      } else if (s.error >= 0) {
        // Here the edges are not in the table and are computed from the value and its relative
        // error.
        const auto [lo, hi] = figure::relativeBand(v, at(row, s.error), figure::kLowestMagnitudeFraction);
        r.push_back(lo);
        r.push_back(hi);
      }
    }
    fig.table.rows.push_back(r);
  }
  if (sources.empty()) p.notes.push_back("the table has no column of " + std::string(amplitude ? "amplitude" : "psd"));
  // Only the value columns are passed, so the bands do not widen the range. With no sources the
  // list is empty and the axis becomes linear.
  setValueAxis(p, fig.table, values);
  fig.panels.push_back(p);
  fig.height = 600;
  return fig;
}

/// A cross table: magnitude, phase and coherence, each with its band when the table has random errors.
figure::Figure crossFigure(const TableText& t, figure::Figure fig, figure::Choices choices) {
  const std::string unit = unitOf(t);
  const int magnitude = t.column("cross_magnitude_" + lower(unit) + "2_per_hz"), phase = t.column("phase_deg"),
            adjusted = t.column("adjusted_phase_deg"), coherence = t.column("coherence"),
            magnitudeError = t.column("magnitude_random_error"), phaseError = t.column("phase_random_error_deg"),
            coherenceError = t.column("coherence_random_error");
  // The bands are all or nothing: one missing error column leaves out the three of them.
  const bool bands = magnitudeError >= 0 && phaseError >= 0 && coherenceError >= 0;
  figure::CrossColumns c;
  figure::addColumn(fig.table, "frequency_hz");
  c.magnitude = figure::addColumn(fig.table, "cross_magnitude");
  // The commas join both assignments into one statement, so the if without braces governs the two
  // of them. A semicolon in place of the first comma would add the second column unconditionally.
  if (bands)
    c.magnitudeLow = figure::addColumn(fig.table, "magnitude_low"),
    c.magnitudeHigh = figure::addColumn(fig.table, "magnitude_high");
  c.phase = figure::addColumn(fig.table, "phase_deg");
  c.adjusted = figure::addColumn(fig.table, "adjusted_phase_deg");
  if (bands)
    c.adjustedLow = figure::addColumn(fig.table, "adjusted_low"),
    c.adjustedHigh = figure::addColumn(fig.table, "adjusted_high");
  c.coherence = figure::addColumn(fig.table, "coherence");
  if (bands)
    c.coherenceLow = figure::addColumn(fig.table, "coherence_low"),
    c.coherenceHigh = figure::addColumn(fig.table, "coherence_high");
  const int frequency = t.column("frequency_hz");
  for (const auto& row : t.rows) {
    // The row begins as NaN in its full width and is filled by column number, so the order of the
    // set calls does not matter and an unset column is a gap.
    std::vector<double> r(fig.table.names.size(), kNaN);
    auto set = [&r](int column, double v) {
      // Figure columns count from 1, so a column of 0 stands for none and is skipped.
      if (column > 0) r[static_cast<size_t>(column - 1)] = v;
    };
    // A magnitude that is not positive becomes a gap before its band is computed, so value and
    // edges are treated alike on the logarithmic axis.
    const double g = figure::positiveOrGap(at(row, magnitude)), theta = at(row, adjusted), gamma = at(row, coherence);
    set(1, at(row, frequency));
    set(c.magnitude, g);
    set(c.phase, at(row, phase));
    set(c.adjusted, theta);
    set(c.coherence, gamma);
    if (bands) {
      // The magnitude's error is relative and scales with the value, whereas the phase error is in
      // degrees and is added: 30 with an error of 5 gives a band from 25 to 35.
      const auto [gLo, gHi] = figure::relativeBand(g, at(row, magnitudeError), figure::kLowestMagnitudeFraction);
      set(c.magnitudeLow, gLo);
      set(c.magnitudeHigh, gHi);
      set(c.adjustedLow, theta - at(row, phaseError));
      set(c.adjustedHigh, theta + at(row, phaseError));
      const auto [cLo, cHi] = figure::coherenceBand(gamma, at(row, coherenceError));
      set(c.coherenceLow, cLo);
      set(c.coherenceHigh, cHi);
    }
    fig.table.rows.push_back(r);
  }
  // choices is this function's own copy, so the caller's unit and symbol stay unchanged.
  choices.unit = unit;
  choices.crossSymbol = "Pxy";
  // This copy serves the panel ranges; the figure's table keeps its row of frequency 0.
  const figure::Table ranged = withoutZeroFrequency(fig.table);
  fig.panels.push_back(figure::magnitudePanel(ranged, c, choices));
  fig.panels.push_back(figure::phasePanel(ranged, c));
  fig.panels.push_back(figure::coherencePanel(c));
  fig.height = 1000;
  return fig;
}

/// An frf table: the Bode plot (|H1| in dB, the raw phase as points and the adjusted one as a line) and the
/// coherence below, each response a curve of its own colour with its band of random error.
figure::Figure frfFigure(const TableText& t, figure::Figure fig) {
  std::vector<std::string> prefixes;
  // The 12 is the length of "h1_magnitude". What stands before it marks the response:
  // "r2_h1_magnitude" gives "r2_", and a bare "h1_magnitude" gives an empty prefix.
  for (const std::string& name : t.names)
    if (endsWith(name, "h1_magnitude")) prefixes.push_back(name.substr(0, name.size() - 12));
  std::vector<std::string> responses = split(t.setting("responses"), ", ");
  figure::Panel gain, phase, coherence;
  gain.yLabel = "|H1| (dB)";
  phase.yLabel = "phase of H1 (degrees)";
  coherence.yLabel = "coherence γ²";
  coherence.yMin = 0.0;
  // The upper limit lies a little above 1, the greatest coherence, so a curve there does not run
  // along the frame.
  coherence.yMax = 1.05;
  figure::addColumn(fig.table, "frequency_hz");
  struct Source {
    int magnitude, error, phase, adjusted, sigma, coherence, coherenceError;
  };
  std::vector<Source> sources;
  std::vector<int> gains, phases;
  for (size_t r = 0; r < prefixes.size(); ++r) {
    const std::string& p = prefixes[r];
    // The key names the response as the table's "responses" line does, without its group ("r2 z": z).
    std::string title =
        r < responses.size() && !responses[r].empty() ? responses[r] : "response " + std::to_string(r + 1);
    // With the prefix "r2_" the title "r2 z" is compared with "r2 " at its start. They match, and
    // dropping three characters, the prefix's length, leaves "z".
    if (!p.empty() && title.rfind(p.substr(0, p.size() - 1) + " ", 0) == 0) title = title.substr(p.size());
    const char* colour = kColours[r % kColourCount];
    sources.push_back({t.column(p + "h1_magnitude"), t.column(p + "h_random_error"), t.column(p + "h1_phase_deg"),
                       t.column(p + "h1_adjusted_phase_deg"), t.column(p + "phase_random_error_deg"),
                       t.column(p + "coherence"), t.column(p + "coherence_random_error")});
    // Ten figure columns per response start here: three for the gain, four for the phase, three
    // for the coherence. The row loop inserts 3, 4 and 3 numbers in this order, so response r
    // starts at column 2 + 10 r.
    const int db = figure::addColumn(fig.table, p + "h1_db"), dbLo = figure::addColumn(fig.table, p + "h1_db_low"),
              dbHi = figure::addColumn(fig.table, p + "h1_db_high");
    const int raw = figure::addColumn(fig.table, p + "phase"), adj = figure::addColumn(fig.table, p + "adjusted"),
              adjLo = figure::addColumn(fig.table, p + "adjusted_low"),
              adjHi = figure::addColumn(fig.table, p + "adjusted_high");
    const int g = figure::addColumn(fig.table, p + "coherence"),
              gLo = figure::addColumn(fig.table, p + "coherence_low"),
              gHi = figure::addColumn(fig.table, p + "coherence_high");
    gain.curves.push_back(figure::Curve{figure::Style::band, dbLo, dbHi, "", colour});
    // Of a response's curves only this one has a title, which gives it a single entry in the key;
    // the shared colour ties the others to it.
    gain.curves.push_back(figure::Curve{figure::Style::line, db, 0, title, colour});
    phase.curves.push_back(figure::Curve{figure::Style::band, adjLo, adjHi, "", colour});
    phase.curves.push_back(figure::Curve{figure::Style::points, raw, 0, "", colour});
    phase.curves.push_back(figure::Curve{figure::Style::line, adj, 0, "", colour});
    coherence.curves.push_back(figure::Curve{figure::Style::band, gLo, gHi, "", colour});
    coherence.curves.push_back(figure::Curve{figure::Style::line, g, 0, "", colour});
    // The gain range follows the lines without their bands, and the phase range takes both raw and
    // adjusted values.
    gains.push_back(db);
    phases.insert(phases.end(), {raw, adj});
  }
  // Turns a natural logarithm into decibels, about 8.686 dB per unit, so that log1p can be used
  // below, which stays accurate for small errors.
  const double dbPerNeper = 20.0 / std::log(10.0);
  const int frequency = t.column("frequency_hz");
  for (const auto& row : t.rows) {
    std::vector<double> r{at(row, frequency)};
    for (const Source& s : sources) {
      const double h = at(row, s.magnitude), eps = at(row, s.error), theta = at(row, s.adjusted),
                   sigma = at(row, s.sigma), gamma = at(row, s.coherence), gammaError = at(row, s.coherenceError);
      // The logarithm needs a positive magnitude; zero or a missing value becomes a gap.
      const double db = h > 0.0 ? 20.0 * std::log10(h) : kNaN;
      // The band |H1|(1 -+ eps) in dB; the lower edge no further than 40 dB below.
      r.insert(r.end(), {db, db - std::min(40.0, -dbPerNeper * std::log1p(-std::min(eps, 0.99))),
                         db + dbPerNeper * std::log1p(eps)});
      r.insert(r.end(), {at(row, s.phase), theta, theta - sigma, theta + sigma});
      const auto [cLo, cHi] = figure::coherenceBand(gamma, gammaError);
      r.insert(r.end(), {gamma, cLo, cHi});
    }
    fig.table.rows.push_back(r);
  }
  const figure::Table ranged = withoutZeroFrequency(fig.table);
  figure::setLinearRange(gain, ranged, gains, 6.0);
  figure::setLinearRange(phase, ranged, phases, 90.0);
  if (sources.empty()) gain.notes.push_back("the table has no column of |H1|");
  gain.notes.push_back("bands |H1|(1 ± ε), phase ± σ, γ²(1 ± ε)");
  phase.notes.push_back("points: raw, lines: adjusted; negative when the response lags");
  fig.panels = {gain, phase, coherence};
  fig.height = 1000;
  return fig;
}

}  // namespace

// The first entry with the key wins. A missing key and an empty value look the same to the caller.
std::string TableText::setting(const std::string& key) const {
  for (const auto& [k, v] : settings)
    if (k == key) return v;
  return "";
}

// The match is exact, case included. The result indexes a TableText row and is no figure column.
int TableText::column(const std::string& name) const {
  for (size_t k = 0; k < names.size(); ++k)
    if (names[k] == name) return static_cast<int>(k);
  return -1;
}

TableText readTableText(const std::string& text) {
  TableText t;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Drops the carriage return of a CRLF file, which would otherwise stick to the last column
    // name or setting.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '#') {
      // The first ": " parts key from value and later ones stay in the value. In "# type: psd" the
      // colon is at 6, so the key is the 4 characters from 2 and the value starts at 8. Comment
      // lines without ": " are passed over.
      const size_t colon = line.find(": ");
      if (colon != std::string::npos && line.size() > 2)
        t.settings.emplace_back(line.substr(2, colon - 2), line.substr(colon + 2));
      continue;
    }
    const std::vector<std::string> fields = split(line, ",");
    // The first line that is neither empty nor a comment is the header; the lines after it are
    // numbers.
    if (t.names.empty()) {
      t.names = fields;
      continue;
    }
    std::vector<double> row;
    for (const std::string& f : fields) {
      char* end = nullptr;
      const double v = std::strtod(f.c_str(), &end);
      // strtod leaves end at the start when it reads no number, which tells an empty field from a
      // real 0.
      row.push_back(end != f.c_str() ? v : kNaN);
    }
    t.rows.push_back(row);
  }
  return t;
}

figure::Figure figureOfTable(const TableText& table, const std::string& name, bool linearFrequency) {
  figure::Figure fig;
  figure::Choices choices;
  choices.linearFrequency = linearFrequency;
  const std::string type = table.setting("type");
  const bool cross = type == "cross", frf = type == "frf";
  // Split gives at least one part, so front() below holds even without a "channels" setting.
  const std::vector<std::string> channels = split(table.setting("channels"), ", ");
  std::string what = cross
                         ? "cross spectrum of " + channels.front() + " and " + (channels.size() > 1 ? channels[1] : "?")
                     : frf ? "frequency response against " + table.setting("reference")
                           : (type == "amplitude" ? "amplitude spectrum" : "power spectral density");
  fig.title = figure::baseName(name) + ": " + what + ", Δf = " + table.setting("delta_f_hz") + " Hz, input " +
              figure::baseName(table.setting("input")) + "\n" + estimateLine(table);
  if (cross)
    for (const auto& [key, value] : table.settings)
      if (key.rfind("rxy0_", 0) == 0) fig.title += ",  Rxy(0) = " + value + " " + unitOf(table) + "²";
  fig.xLabel = "frequency (Hz)";
  fig.width = 960;
  // A type other than cross and frf goes to the autospectrum builder, which treats what is not
  // "amplitude" as a psd. The figure passes through by value with its title and labels already
  // set.
  fig = cross ? crossFigure(table, fig, choices) : frf ? frfFigure(table, fig) : autospectrumFigure(table, fig);
  // A logarithmic axis leaves out the zero frequency; a linear one starts at it.
  if (!linearFrequency)
    for (auto& row : fig.table.rows)
      if (!(row[0] > 0.0)) row[0] = kNaN;
  // Runs after the frequencies that are not positive became NaN, so a logarithmic axis is not
  // derived from a zero.
  figure::setFrequencyAxis(fig, choices);
  // Set after setFrequencyAxis so that this start of the axis is the one that stays; a table
  // without a row at 0 keeps the other.
  if (linearFrequency)
    for (const auto& row : fig.table.rows)
      if (row[0] == 0.0) fig.xMin = 0.0;
  return fig;
}
std::string typeOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line, type;
  // Reads no further than the first line that is no comment, so a long table costs only its
  // opening lines. A file that does not open gives no line and ends as an empty type.
  for (bool first = true; std::getline(in, line); first = false) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first && line.rfind("# specan ", 0) != 0) return "";
    // The 8 is the length of "# type: ". If the line is repeated, the last one before the header
    // counts.
    if (line.rfind("# type: ", 0) == 0) type = line.substr(8);
    if (line.empty() || line[0] == '#') continue;
    const bool known = type == "psd" || type == "amplitude" || type == "cross" || type == "frf";
    return known && line.rfind("frequency_hz", 0) == 0 ? type : "";
  }
  return "";
}

std::optional<figure::Figure> figureOf(const std::string& path, const std::string& name, bool linearFrequency,
                                       std::string& error) {
  std::ifstream in(path, std::ios::binary);
  // The extra brackets around the first iterator keep this from being parsed as the declaration of
  // a function.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that opens but is empty passes this test; it yields a figure without curves, with a
  // note that the column is missing.
  if (!in.is_open() || in.bad()) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  return figureOfTable(readTableText(text), name, linearFrequency);
}

}  // namespace specantable
