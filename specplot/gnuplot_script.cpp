// Writing the gnuplot script of a picture: terminal, panels, curves, bands.
#include "gnuplot_script.h"

#include <cmath>
#include <cstdio>

namespace gnuplotscript {
namespace {

/// A number as the script writes it; gnuplot reads no infinity, so it is a gap like NaN.
std::string num(double v) {
  if (!std::isfinite(v)) return "NaN";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.7g", v);
  return buf;
}

/// The terminal lines: svg, pngcairo (libgd png where cairo is missing) or pdfcairo.
std::string terminal(Format format, int width, int height) {
  const std::string size = std::to_string(width) + "," + std::to_string(height);
  switch (format) {
    case Format::svg:
      return "set terminal svg size " + size + " font 'sans-serif,13' noenhanced background '#ffffff'\n";
    case Format::png:
      return "if (strstrt(GPVAL_TERMINALS, 'pngcairo') > 0) {\n"
             "  set terminal pngcairo size " +
             size +
             " font 'Sans,10' noenhanced background '#ffffff'\n"
             "} else {\n"
             "  set terminal png size " +
             size +
             " truecolor noenhanced background '#ffffff'\n"
             "}\n";
    case Format::pdf: {
      char inches[64];
      std::snprintf(inches, sizeof inches, "%.2fin,%.2fin", width / 96.0, height / 96.0);
      return "if (strstrt(GPVAL_TERMINALS, 'pdfcairo') == 0) {\n"
             "  print 'this gnuplot has no pdfcairo terminal and cannot write PDF; choose .svg or .png'\n"
             "  exit status 1\n"
             "}\n"
             "set terminal pdfcairo size " +
             std::string(inches) + " font 'Sans,10' noenhanced background '#ffffff'\n";
    }
  }
  return "";
}

/// One plot element of a curve.
std::string element(const figure::Curve& c) {
  const std::string colour = " lc rgb '" + c.colour + "'";
  const std::string title = " title " + quote(c.title);
  switch (c.style) {
    case figure::Style::band:
      return "data using 1:" + std::to_string(c.y) + ":" + std::to_string(c.y2) +
             " with filledcurves fs transparent solid 0.25 noborder" + colour + title;
    case figure::Style::points:
      return "data using 1:" + std::to_string(c.y) + " with points pt 7 ps 0.35" + colour + title;
    case figure::Style::line: break;
  }
  return "data using 1:" + std::to_string(c.y) + " with lines lw 1.5" + colour + title;
}

/// "set Xtics (...)" for an axis with its own tics, labelled or (for the frequency axis
/// of the upper panels) not; "set Xtics autofreq" when gnuplot chooses.
std::string ticsLine(const char* axis, const std::vector<figure::Tic>& tics, bool labels) {
  std::string s = std::string("set ") + axis + "tics ";
  if (tics.empty()) return s + "autofreq\n";
  s += "(";
  for (size_t k = 0; k < tics.size(); ++k)
    s += (k ? ", " : "") + (labels ? quote(tics[k].label) + " " : std::string()) + num(tics[k].value);
  return s + ")\n";
}

/// The settings and the plot command of one panel; `last` panels show the frequency labels.
std::string panel(const figure::Panel& p, const figure::Figure& fig, bool last) {
  std::string s = "\n# " + p.yLabel + "\n";
  s += p.logY ? "set logscale y\nset format y '%.0e'\n" : "unset logscale y\nset format y '% g'\n";
  if (!p.tics.empty())
    s += ticsLine("y", p.tics, true);
  else
    s += p.yTicStep ? "set ytics " + num(*p.yTicStep) + "\n" : "set ytics autofreq\n";
  s += "set yrange [" + (p.yMin ? num(*p.yMin) : "*") + ":" + (p.yMax ? num(*p.yMax) : "*") + "]\n";
  s += p.minorTics ? "set mytics default\n" : "unset mytics\n";
  s += "set ylabel " + quote(p.yLabel) + "\n";
  if (!fig.xTics.empty()) s += ticsLine("x", fig.xTics, last);
  if (last)
    s += "set format x '% g'\nset xlabel " + quote(fig.xLabel) + "\n";
  else
    s += "set format x ''\nunset xlabel\n";
  std::string elements;
  for (const auto& c : p.curves) elements += (elements.empty() ? "" : ", \\\n     ") + element(c);
  for (const auto& note : p.notes)
    elements += (elements.empty() ? "" : ", \\\n     ") + ("keyentry with lines lt nodraw title " + quote(note));
  return s + "plot " + elements + "\n";
}

/// The plot of a heat map, with its colour bar beside it.
std::string heatMapPlot(const figure::Figure& fig) {
  const figure::HeatMap& h = *fig.heatMap;
  std::string s = "\nset title " + quote(fig.title) + "\n";
  s += "set xrange [" + num(fig.xMin) + ":" + num(fig.xMax) + "]\n";
  s += "set yrange [" + num(h.yMin) + ":" + num(h.yMax) + "]\n";
  s += "set cbrange [" + num(h.zMin) + ":" + num(h.zMax) + "]\n";
  s += "set xlabel " + quote(fig.xLabel) + "\nset ylabel " + quote(h.yLabel) + "\nset cblabel " + quote(h.colourLabel) +
       "\n";
  s += "set format x '% g'\nset format y '% g'\nset tics out nomirror\nset border 15\nunset key\n";
  s += "set lmargin at screen 0.09\nset rmargin at screen 0.86\nset tmargin at screen 0.88\n"
       "set bmargin at screen 0.11\n";
  // Dark blue through purple, red and orange to pale yellow: level reads as brightness.
  s += "set palette defined (0 '#000004', 1 '#320a5e', 2 '#781c6d', 3 '#bc3754', 4 '#ed6925', 5 '#fbb61a', "
       "6 '#fcffa4')\n";
  s += "set colorbox vertical user origin screen 0.885, screen 0.11 size screen 0.025, screen 0.77\n";
  return s + "plot data using 1:2:3 with image\n";
}

}  // namespace

std::string quote(std::string_view text) {
  std::string expr;
  std::string piece;
  auto append = [&expr](const std::string& part) { expr += (expr.empty() ? "" : ".") + part; };
  for (char ch : text) {
    const unsigned char u = static_cast<unsigned char>(ch);
    // gnuplot looks for macros (@) and commands (`) before it reads the quotes, and a
    // lone quote would upset that look: such characters are made by sprintf instead.
    if (u < 0x20 || u == 0x7f || ch == '\'' || ch == '@' || ch == '`') {
      if (!piece.empty()) append("'" + piece + "'");
      piece.clear();
      append(ch == '\n' ? std::string("\"\\n\"") : "sprintf('%c'," + std::to_string(u) + ")");
    } else {
      piece += ch;
    }
  }
  if (!piece.empty()) append("'" + piece + "'");
  return expr.empty() ? "''" : expr;
}

std::string safePath(std::string_view path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '.')) return std::string(path);
  return "./" + std::string(path);
}

std::string dataText(const figure::Table& table) {
  std::string s = "#";
  for (const auto& n : table.names) s += " " + n;
  s += "\n";
  for (const auto& row : table.rows) {
    // An empty row ends a scan of a heat map's grid.
    for (size_t k = 0; k < row.size(); ++k) s += (k ? " " : "") + num(row[k]);
    s += "\n";
  }
  return s;
}

std::string script(const figure::Figure& fig, const Target& target) {
  const bool inlineData = target.dataFile.empty();
  std::string heading = fig.title.substr(0, fig.title.find('\n'));
  for (char& c : heading)
    if (static_cast<unsigned char>(c) < 0x20 || c == '`' || c == '@') c = '?';
  std::string s = "# gnuplot script of " + target.program + ": " + heading + "\n";
  if (!inlineData) s += "# Run it with gnuplot in the folder of this file.\n";
  s += "reset\nset encoding utf8\n";
  s += terminal(target.format, fig.width, fig.height);
  if (!inlineData) s += "set output " + quote(safePath(target.pictureFile)) + "\n";
  if (inlineData)
    s += "$listing << EOD\n" + dataText(fig.table) + "EOD\ndata = '$listing'\n";
  else
    s += "data = " + quote(safePath(target.dataFile)) + "\n";

  if (fig.heatMap) return s + heatMapPlot(fig);
  s += fig.logX ? "\nset logscale x\n" : "\nunset logscale x\n";
  s += "set xrange [" + num(fig.xMin) + ":" + num(fig.xMax) + "]\n";
  s += "set grid xtics mxtics ytics lc rgb '#e4e4e4' lw 1\n";
  s += "set key at graph 1, graph 1.01 bottom right horizontal reverse Left samplen 2 width 0\n";
  s += "set tics nomirror\nset border 3\n";
  const size_t n = fig.panels.size();
  if (n > 1) {
    s += "set multiplot layout " + std::to_string(n) + ",1 title " + quote(fig.title) +
         " margins 0.10,0.95,0.06,0.89 spacing 0,0.07\n";
  } else {
    // One panel: the title above it, the key below the frequency label.
    s += "set title " + quote(fig.title) + "\n";
    s += "set lmargin at screen 0.10\nset rmargin at screen 0.95\nset tmargin at screen 0.89\n";
    s += "set bmargin at screen " + std::string(fig.panels[0].notes.empty() ? "0.15" : "0.20") + "\n";
    s += "set key at screen 0.5, screen 0.015 center bottom horizontal reverse Left samplen 2 width 1\n";
  }
  for (size_t k = 0; k < n; ++k) s += panel(fig.panels[k], fig, k + 1 == n);
  if (n > 1) s += "unset multiplot\n";
  return s;
}

}  // namespace gnuplotscript
