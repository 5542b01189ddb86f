// Building the picture of a power, amplitude or cross listing: columns, panels, bands.
#include "figure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "common/float_math.h"
#include "common/listing_layout.h"

namespace figure {
namespace {

using listinglayout::Columns;
using listinglayout::Quantity;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDegreesPerRadian = 180.0 / spectrum::kPi;

using colour::kBlue;
using colour::kGreen;
using colour::kGrey;
using colour::kPurple;
using colour::kRed;

/// The value of the row's field that holds the quantity in the layout of `columns`, or
/// NaN when the layout has none or the field did not fit.
double valueOf(const std::vector<listing::Field>& row, const Columns& columns, Quantity quantity) {
  const int k = columns.fieldOf(quantity);
  if (k < 0) return kNaN;
  const size_t at = static_cast<size_t>(k);
  return at < row.size() && row[at].value ? *row[at].value : kNaN;
}

/// The bin lines' layout of a listing.
const Columns& binColumns(const listing::Listing& l) { return listing::layoutOf(l).bin; }

/// The frequency of a bin row: its own field, or 10 to the power of its logarithm
/// when the frequency did not fit (100000 Hz and more); NaN when neither is there.
double frequencyOf(const std::vector<listing::Field>& row, const Columns& columns) {
  const double f = valueOf(row, columns, Quantity::frequency);
  if (!std::isnan(f)) return f;
  const double logF = valueOf(row, columns, Quantity::logFrequency);
  const double fromLog = std::isnan(logF) ? kNaN : std::pow(10.0, logF);
  return std::isfinite(fromLog) ? fromLog : kNaN;
}

/// The text of the field of line 1 that holds the quantity, for titles and keys.
std::string headText(const listing::Listing& l, Quantity quantity) {
  const int k = listing::layoutOf(l).head.fieldOf(quantity);
  return k >= 0 && static_cast<size_t>(k) < l.head.size() ? l.head[static_cast<size_t>(k)].text : "?";
}

/// The text of a bin row's frequency field.
std::string frequencyText(const listing::Listing& l, size_t bin) {
  const int k = binColumns(l).fieldOf(Quantity::frequency);
  return l.bins[bin][static_cast<size_t>(k)].text;
}

/// Frequency range of the table's column 1, over its finite positive values.
void setFrequencyRange(Figure& fig) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const auto& row : fig.table.rows)
    if (row[0] > 0.0 && std::isfinite(row[0])) {
      lo = std::min(lo, row[0]);
      hi = std::max(hi, row[0]);
    }
  if (!(lo <= hi)) lo = 1.0, hi = 10.0;
  if (lo == hi) lo /= 2.0, hi *= 2.0;
  fig.xMin = lo;
  fig.xMax = hi;
}

/// The smallest and largest finite values of the given columns (1-based); false when there is none.
bool columnRange(const Table& t, const std::vector<int>& columns, double& lo, double& hi) {
  lo = std::numeric_limits<double>::infinity();
  hi = -lo;
  for (const auto& row : t.rows)
    for (int c : columns) {
      const double v = row[static_cast<size_t>(c - 1)];
      if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    }
  return lo <= hi;
}

/// True when every finite value of the columns is above zero (and there is one).
bool allPositive(const Table& t, const std::vector<int>& columns) {
  bool any = false;
  for (const auto& row : t.rows)
    for (int c : columns) {
      const double v = row[static_cast<size_t>(c - 1)];
      if (std::isfinite(v)) {
        if (v <= 0.0) return false;
        any = true;
      }
    }
  return any;
}

Curve line(int y, const std::string& title, const char* colour) { return Curve{Style::line, y, 0, title, colour}; }
Curve band(int lo, int hi, const std::string& title, const char* colour) {
  return Curve{Style::band, lo, hi, title, colour};
}

/// The multiples of step from lo to hi (a little tolerance at both ends).
std::vector<double> multiplesIn(double lo, double hi, double step) {
  std::vector<double> v;
  const double slack = step * 1e-9;
  for (double k = std::ceil((lo - slack) / step); k * step <= hi + slack; k += 1.0)
    v.push_back(k == 0.0 ? 0.0 : k * step);
  return v;
}

/// The label of a tic: the fewest decimals (or, for very small or large values, significant
/// digits in exponent form) that give the value back to within `precision`.
std::string ticLabel(double v, double precision) {
  char text[48];
  const bool plain = v == 0.0 || (std::fabs(v) >= 1e-4 && std::fabs(v) < 1e6);
  for (int digits = plain ? 0 : 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, plain ? "%.*f" : "%.*g", digits, v);
    if (std::fabs(std::strtod(text, nullptr) - v) <= precision) break;
  }
  return text;
}

/// Tics at the values, each labelled by ticLabel.
std::vector<Tic> labelled(const std::vector<double>& values, double precision) {
  std::vector<Tic> tics;
  tics.reserve(values.size());
  for (double v : values) tics.push_back(Tic{v, ticLabel(v, precision)});
  return tics;
}

/// At least four tics at multiples of 1, 2 or 5 times a power of ten, the widest such step.
std::vector<Tic> linearTics(double lo, double hi) {
  const double span = hi - lo;
  for (double decade = std::pow(10.0, std::floor(std::log10(span))); decade > span * 1e-6; decade /= 10.0)
    for (double m : {5.0, 2.0, 1.0}) {
      const std::vector<double> v = multiplesIn(lo, hi, m * decade);
      if (v.size() >= 4) return labelled(v, m * decade * 1e-3);
    }
  return labelled({lo, (lo + hi) / 2.0, hi}, span * 1e-3);
}

/// The values 1, 2 and 5 times a power of ten from lo to hi (lo > 0).
std::vector<double> oneTwoFives(double lo, double hi) {
  std::vector<double> v;
  for (double e = std::floor(std::log10(lo)); e <= std::floor(std::log10(hi)); e += 1.0)
    for (double m : {1.0, 2.0, 5.0}) {
      const double x = m * std::pow(10.0, e);
      if (x >= lo * (1.0 - 1e-9) && x <= hi * (1.0 + 1e-9)) v.push_back(x);
    }
  return v;
}

}  // namespace

std::vector<Tic> ticsOf(double lo, double hi, bool logarithmic, bool exponentForm) {
  if (!(lo < hi) || !std::isfinite(lo) || !std::isfinite(hi)) return {};
  if (!logarithmic) return linearTics(lo, hi);
  if (!(lo > 0.0)) return {};
  const double decades = std::floor(std::log10(hi) + 1e-9) - std::ceil(std::log10(lo) - 1e-9) + 1.0;
  if (decades >= 3.0) return {};
  const std::vector<double> v = oneTwoFives(lo, hi);
  if (v.size() < 3) return linearTics(lo, hi);
  if (!exponentForm) return labelled(v, v.front() * 1e-3);
  std::vector<Tic> tics;
  for (double x : v) {
    char text[48];
    std::snprintf(text, sizeof text, "%.0e", x);
    tics.push_back(Tic{x, text});
  }
  return tics;
}

std::string resolutionText(const listing::Listing& l) {
  if (l.bins.empty()) return "?";
  const std::vector<listing::Field>& first = l.bins.front();
  const int k = binColumns(l).fieldOf(Quantity::frequency);
  if (static_cast<size_t>(k) < first.size() && first[static_cast<size_t>(k)].value)
    return first[static_cast<size_t>(k)].text;
  const double f = frequencyOf(first, binColumns(l));
  if (std::isnan(f)) return "?";
  char text[48];
  std::snprintf(text, sizeof text, "%.6g", f);
  return text;
}

std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int addColumn(Table& t, const std::string& name) {
  t.names.push_back(name);
  return static_cast<int>(t.names.size());
}

double positiveOrGap(double v) { return v > 0.0 ? v : kNaN; }

std::pair<double, double> relativeBand(double v, double eps, double lowest) {
  if (std::isnan(v) || std::isnan(eps)) return {kNaN, kNaN};
  return {v * std::max(1.0 - eps, lowest), v * (1.0 + eps)};
}

std::pair<double, double> coherenceBand(double gamma, double eps) {
  const auto [lo, hi] = relativeBand(gamma, eps, 0.0);
  return {std::isnan(lo) ? kNaN : std::max(lo, 0.0), std::isnan(hi) ? kNaN : std::min(hi, 1.0)};
}

void setLogRange(Panel& p, const Table& t, const std::vector<int>& columns) {
  double lo, hi;
  if (!columnRange(t, columns, lo, hi)) return;
  // In logarithms, so that values near the ends of the double range do not make the
  // range infinite or zero; where the margin does not fit, the range ends at the value.
  const double pad = std::pow(10.0, 0.05 * std::max(std::log10(hi) - std::log10(lo), 1.0));
  p.yMin = lo / pad > 0.0 ? lo / pad : lo;
  p.yMax = std::isfinite(hi * pad) ? hi * pad : hi;
  // Over many decades the minor tics of each decade run together.
  p.minorTics = std::log10(*p.yMax / *p.yMin) <= 6.0;
}

void setLinearRange(Panel& p, const Table& t, const std::vector<int>& columns, double minSpan) {
  double lo, hi;
  if (!columnRange(t, columns, lo, hi)) return;
  const double pad = std::max(std::max((hi - lo) * 0.05, (minSpan - (hi - lo)) / 2.0), 0.0);
  p.yMin = std::isfinite(lo - pad) ? lo - pad : lo;
  p.yMax = std::isfinite(hi + pad) ? hi + pad : hi;
}

void setLogTics(Panel& p) {
  if (p.logY && p.yMin && p.yMax) p.tics = ticsOf(*p.yMin, *p.yMax, true);
}

void setFrequencyAxis(Figure& fig, const Choices& choices) {
  setFrequencyRange(fig);
  fig.logX = !choices.linearFrequency;
  if (fig.logX) fig.xTics = ticsOf(fig.xMin, fig.xMax, true, false);
}

namespace {

/// ", Δf = … Hz", the frequency resolution behind a title's first line.
std::string resolutionNote(const listing::Listing& l) { return ", Δf = " + resolutionText(l) + " Hz"; }

/// The title of a power or amplitude listing: its name, kind and Δf; for power a second
/// line with each channel's mean and RMS as line 1 gives them.
std::string spectrumTitle(const listing::Listing& l) {
  const bool two = l.channels == 2;
  if (l.kind != listing::Kind::power)
    return baseName(l.path) + ": amplitude spectr" + (two ? "a" : "um") + resolutionNote(l);
  std::string title = baseName(l.path) + ": power spectr" + (two ? "a" : "um") + resolutionNote(l) + "\n";
  const Quantity means[2] = {Quantity::mean1, Quantity::mean2}, rms[2] = {Quantity::rms1, Quantity::rms2};
  for (int ch = 1; ch <= l.channels; ++ch) {
    if (two) title += std::string(ch == 1 ? "" : ";   ") + "channel " + std::to_string(ch) + ": ";
    title += "mean " + headText(l, means[ch - 1]) + ",  RMS " + headText(l, rms[ch - 1]);
  }
  return title;
}

/// The key lines of an amplitude listing's zero-frequency line, which a logarithmic axis cannot show.
std::vector<std::string> zeroFrequencyNotes(const listing::Listing& l) {
  std::vector<std::string> notes;
  const Quantity zero[2] = {Quantity::zeroAmplitude1, Quantity::zeroAmplitude2};
  for (int ch = 1; ch <= l.channels; ++ch)
    notes.push_back((l.channels == 2 ? "channel " + std::to_string(ch) + " " : std::string()) +
                    "zero-frequency amplitude " + headText(l, zero[ch - 1]) + " (not drawn)");
  return notes;
}

}  // namespace

Figure ofSpectrum(const listing::Listing& l, const Choices& choices) {
  Figure fig;
  const bool power = l.kind == listing::Kind::power;
  const bool two = l.channels == 2;
  fig.xLabel = "frequency (Hz)";
  fig.width = 960;
  fig.height = 600;

  Panel p;
  p.yLabel = power ? "power spectral density (" + choices.unit + "²/Hz)" : "amplitude (" + choices.unit + "·s)";
  addColumn(fig.table, "frequency_Hz");
  std::vector<int> ys;
  for (int ch = 1; ch <= l.channels; ++ch) {
    const std::string label = two ? "channel " + std::to_string(ch) : (power ? "power spectral density" : "amplitude");
    ys.push_back(addColumn(fig.table, two ? "channel" + std::to_string(ch) : (power ? "density" : "amplitude")));
    p.curves.push_back(line(ys.back(), label, ch == 1 ? kBlue : kRed));
  }
  const Quantity drawn[2] = {power ? Quantity::density1 : Quantity::amplitude1,
                             power ? Quantity::density2 : Quantity::amplitude2};
  const Columns& columns = binColumns(l);
  for (const auto& row : l.bins) {
    std::vector<double> r{frequencyOf(row, columns)};
    for (int ch = 1; ch <= l.channels; ++ch) r.push_back(valueOf(row, columns, drawn[ch - 1]));
    fig.table.rows.push_back(r);
  }

  fig.title = spectrumTitle(l);
  if (!power) p.notes = zeroFrequencyNotes(l);
  // Densities are floored above zero; amplitudes go on a logarithmic axis when they are all above zero.
  p.logY = allPositive(fig.table, ys);
  if (p.logY) {
    for (auto& r : fig.table.rows)
      for (int c : ys) r[static_cast<size_t>(c - 1)] = positiveOrGap(r[static_cast<size_t>(c - 1)]);
    setLogRange(p, fig.table, ys);
    setLogTics(p);
  }
  fig.panels.push_back(p);
  setFrequencyAxis(fig, choices);
  return fig;
}

std::string errorsMismatch(const listing::Listing& cross, const listing::Listing& errors) {
  if (!cross.coherence) return cross.path + " has no coherence, so no error listing belongs to it";
  if (cross.bins.size() != errors.bins.size())
    return errors.path + " holds " + std::to_string(errors.bins.size()) + " bins and " + cross.path + " " +
           std::to_string(cross.bins.size());
  for (size_t k = 0; k < cross.bins.size(); ++k)
    if (frequencyText(cross, k) != frequencyText(errors, k))
      return errors.path + ": bin " + std::to_string(k + 1) + " is at frequency " + frequencyText(errors, k) + ", in " +
             cross.path + " at " + frequencyText(cross, k);
  return "";
}

namespace {

/// Adds the columns of a cross listing to t: with coherence the adjusted phase and γ², with bands their edges.
CrossColumns addCrossColumns(Table& t, bool coherence, bool bands) {
  CrossColumns c;
  addColumn(t, "frequency_Hz");
  c.magnitude = addColumn(t, "magnitude");
  if (bands) c.magnitudeLow = addColumn(t, "magnitude_low"), c.magnitudeHigh = addColumn(t, "magnitude_high");
  c.phase = addColumn(t, "phase_deg");
  if (coherence) c.adjusted = addColumn(t, "adjusted_phase_deg");
  if (bands)
    c.adjustedLow = addColumn(t, "adjusted_phase_low_deg"), c.adjustedHigh = addColumn(t, "adjusted_phase_high_deg");
  if (coherence) c.coherence = addColumn(t, "coherence");
  if (bands) c.coherenceLow = addColumn(t, "coherence_low"), c.coherenceHigh = addColumn(t, "coherence_high");
  return c;
}

/// The table row of one bin: magnitude (a gap unless above zero), phases in degrees, γ², and
/// from the error row e (when given) the band edges, each a gap where an error is missing.
/// `layout` and `errorLayout` are the bin lines' layouts of the cross and the error listing.
std::vector<double> crossRow(const std::vector<listing::Field>& bin, const Columns& layout,
                             const std::vector<listing::Field>* e, const Columns& errorLayout, const CrossColumns& c,
                             size_t columns) {
  std::vector<double> r(columns, kNaN);
  auto set = [&r](int column, double v) {
    if (column > 0) r[static_cast<size_t>(column - 1)] = v;
  };
  const double magnitude = positiveOrGap(valueOf(bin, layout, Quantity::magnitude));
  const double adjusted = valueOf(bin, layout, Quantity::adjustedPhase) * kDegreesPerRadian;
  const double coherence = valueOf(bin, layout, Quantity::coherence);
  set(1, frequencyOf(bin, layout));
  set(c.magnitude, magnitude);
  set(c.phase, valueOf(bin, layout, Quantity::phase) * kDegreesPerRadian);
  set(c.adjusted, adjusted);
  set(c.coherence, coherence);
  if (!e) return r;
  const auto [gLo, gHi] =
      relativeBand(magnitude, valueOf(*e, errorLayout, Quantity::magnitudeError), kLowestMagnitudeFraction);
  set(c.magnitudeLow, gLo);
  set(c.magnitudeHigh, gHi);
  const double sigma = valueOf(*e, errorLayout, Quantity::phaseDeviation);
  set(c.adjustedLow, adjusted - sigma);
  set(c.adjustedHigh, adjusted + sigma);
  const auto [cLo, cHi] = coherenceBand(coherence, valueOf(*e, errorLayout, Quantity::coherenceError));
  set(c.coherenceLow, cLo);
  set(c.coherenceHigh, cHi);
  return r;
}

}  // namespace

Panel magnitudePanel(const Table& t, const CrossColumns& c, const Choices& choices) {
  Panel p;
  const std::string magnitude = "|" + choices.crossSymbol + "|";
  p.yLabel = magnitude + " (" + choices.unit + "²/Hz)";
  p.logY = true;
  if (c.magnitudeLow) p.curves.push_back(band(c.magnitudeLow, c.magnitudeHigh, magnitude + "·(1 ± ε)", kBlue));
  p.curves.push_back(line(c.magnitude, magnitude, kBlue));
  if (c.magnitudeLow && choices.taperedNoOverlap) p.notes.push_back(kSqrt2Note);
  setLogRange(p, t, {c.magnitude});
  setLogTics(p);
  return p;
}

Panel phasePanel(const Table& t, const CrossColumns& c) {
  Panel p;
  p.yLabel = "phase (degrees)";
  if (c.adjustedLow) p.curves.push_back(band(c.adjustedLow, c.adjustedHigh, "adjusted phase ± σθ", kGreen));
  p.curves.push_back(Curve{Style::points, c.phase, 0, "phase θ", kGrey});
  if (c.adjusted) p.curves.push_back(line(c.adjusted, "adjusted phase", kGreen));
  setLinearRange(p, t, c.adjusted ? std::vector<int>{c.phase, c.adjusted} : std::vector<int>{c.phase}, 20.0);
  if (p.yMin && p.yMax) {
    // Tics at quarter or whole turns while they stay few.
    const double span = *p.yMax - *p.yMin;
    if (span >= 180.0) p.yTicStep = span <= 1440.0 ? 90.0 : 360.0 * std::ceil(span / 360.0 / 8.0);
    // Where that leaves fewer than three labelled tics, gnuplot's own (at least four) serve.
    if (p.yTicStep && multiplesIn(*p.yMin, *p.yMax, *p.yTicStep).size() < 3) p.yTicStep.reset();
  }
  return p;
}

Panel coherencePanel(const CrossColumns& c) {
  Panel p;
  p.yLabel = "coherence γ²";
  p.yMin = 0.0;
  p.yMax = 1.0;
  if (c.coherenceLow) p.curves.push_back(band(c.coherenceLow, c.coherenceHigh, "γ²·(1 ± εγ²)", kPurple));
  p.curves.push_back(line(c.coherence, "coherence γ²", kPurple));
  return p;
}

Figure ofCross(const listing::Listing& l, const listing::Listing* errors, const Choices& choices) {
  Figure fig;
  const bool bands = errors != nullptr && l.coherence;
  fig.title = baseName(l.path) + ": cross spectrum" + (l.coherence ? " with coherence" : "") + resolutionNote(l) +
              "\nRxy(0) = " + headText(l, Quantity::rxy) +
              (bands ? "   (bands: random errors from " + baseName(errors->path) + ")" : "");
  fig.xLabel = "frequency (Hz)";
  fig.width = 960;
  fig.height = l.coherence ? 1000 : 760;
  const CrossColumns c = addCrossColumns(fig.table, l.coherence, bands);
  const Columns& layout = binColumns(l);
  const Columns& errorLayout = listinglayout::layoutOf(listinglayout::Kind::error, 1, false).bin;
  for (size_t k = 0; k < l.bins.size(); ++k)
    fig.table.rows.push_back(
        crossRow(l.bins[k], layout, bands ? &errors->bins[k] : nullptr, errorLayout, c, fig.table.names.size()));
  fig.panels.push_back(magnitudePanel(fig.table, c, choices));
  fig.panels.push_back(phasePanel(fig.table, c));
  if (l.coherence) fig.panels.push_back(coherencePanel(c));
  setFrequencyAxis(fig, choices);
  return fig;
}

}  // namespace figure
