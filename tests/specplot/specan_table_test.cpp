// specplot on specan's tables of one spectrum: which files are taken for one
// (by their opening lines), the Bode plot of an frf table worked out here from
// a small table in specan's layout (|H1| in dB with its band, the raw and
// adjusted phase, the coherence), and the pictures, script and refusals of
// specplot on psd, cross and frf tables.
#include "specplot/specan_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plot_support.h"
#include "run_program.h"

namespace {

using plotsupport::pictureFacts;
using plotsupport::specplot;
using testsupport::contains;
using testsupport::listDir;
using testsupport::TempDir;
using testsupport::writeFile;

const char* const kFrfHeader =
    "# specan 1.0.0: 17 comment lines, then the header line\n"
    "# input: dir/sys.npy\n"
    "# channels: x, y, z\n"
    "# reference: x\n"
    "# responses: r1 y, r2 z\n"
    "# unit: V\n"
    "# type: frf\n"
    "# segment_points: 512\n"
    "# delta_f_hz: 10\n"
    "# overlap_percent: 50 (step 256 points)\n"
    "# window: hann\n"
    "# detrend: mean\n"
    "# filter: none\n"
    "# average: mean\n"
    "# segments_averaged: 30\n"
    "# nu: 60\n"
    "# confidence: 0.9\n";

/// The plot elements of panel `letter` that draw anything: a key sample or a piece of
/// a line, band or points (the curves without a title have no key sample).
int inkedIn(const plotsupport::PictureFacts& f, char letter) {
  int n = 0;
  for (const auto& [id, p] : f.plots)
    if (id.back() == letter && p.moves + p.polygons + p.points > 0) ++n;
  return n;
}

/// One response's columns after frequency_hz and the reference's Gxx, as specan writes them.
std::string responseColumns(const std::string& p) {
  std::string names;
  for (const char* n :
       {"h1_magnitude", "h1_phase_deg", "h1_adjusted_phase_deg", "h2_magnitude", "h2_phase_deg", "coherence",
        "gyy_v2_per_hz", "gxy_magnitude_v2_per_hz", "h_random_error", "phase_random_error_deg",
        "coherence_random_error", "gyy_random_error", "gxy_magnitude_random_error"})
    names += "," + p + n;
  return names;
}

// Two responses. Per response: |H1|, phase, adjusted phase, |H2|, its phase, γ², Gyy, |Gxy|, ε of |H|, σ of the
// phase, ε of γ², ε of Gyy, ε of |Gxy|. Bin 0: |H1| of y is 0, of z is nan.
const std::string kFrfTable =
    std::string(kFrfHeader) + "frequency_hz,gxx_v2_per_hz,gxx_random_error" + responseColumns("r1_") +
    responseColumns("r2_") +
    "\n"
    "0,1,0.5,0,0,0,0,0,1,1,1,0.5,0,0,0.5,0.5,nan,0,0,0,0,1,1,1,0.5,0,0,0.5,0.5\n"
    "10,1,0.5,10,-170,190,10,-170,0.8,100,10,0.5,5,0.5,0.5,0.5,1,0,0,1,0,1,1,1,0.1,1,0,0.5,0.5\n"
    "20,1,0.5,0.1,100,-260,0.1,100,0.5,1,1,2,10,0.2,0.5,0.5,100,45,45,100,45,0.9,1e4,100,0,2,0.5,0.5,0.5\n";

const std::string kPsdTable =
    "# specan 1.0.0: 5 comment lines, then the header line\n"
    "# channels: left\n"
    "# unit: Pa\n"
    "# type: psd\n"
    "# delta_f_hz: 10\n"
    "frequency_hz,ch1_psd_pa2_per_hz,ch1_psd_random_error\n"
    "0,1,0.5\n"
    "10,2,0.5\n"
    "20,4,0.5\n";

const std::string kCrossTable =
    "# specan 1.0.0: 5 comment lines, then the header line\n"
    "# channels: x, y\n"
    "# unit: V\n"
    "# type: cross\n"
    "# delta_f_hz: 10\n"
    "frequency_hz,cross_magnitude_v2_per_hz,phase_deg,adjusted_phase_deg,coherence,magnitude_random_error,"
    "phase_random_error_deg,coherence_random_error\n"
    "0,0.5,0,0,0.5,0.1,1,0.1\n"
    "10,2,170,170,0.9,0.25,3,0.2\n"
    "20,1,-160,200,0.5,2,30,0.5\n";

TEST(SpecanTable, TakenForOneByItsOpeningLines) {
  const std::string tail = "# delta_f_hz: 10\nfrequency_hz,ch1_psd_v2_per_hz\n0,1\n";
  struct Case {
    std::string text;
    std::string type;  ///< empty: no table of one spectrum
  };
  const Case cases[] = {
      {kFrfTable, "frf"},
      {kPsdTable, "psd"},
      {kCrossTable, "cross"},
      {"# specan 1.0.0: 2 comment lines\n# type: amplitude\nfrequency_hz,ch1_amplitude_v_rms\n0,1\n", "amplitude"},
      {"# specan 1.0.0: 2 comment lines\r\n# type: frf\r\nfrequency_hz,h1_magnitude\r\n0,1\r\n", "frf"},
      // A spectrogram table, a peak table, a type of no such table.
      {"# specan 1.0.0: 2 comment lines\n# type: spectrogram\ntime_s,0,10\n0,1,1\n", ""},
      {"# specan 1.0.0: 2 comment lines\n# type: psd\nchannel,quantity,rank,frequency_hz\nch1,psd,1,10\n", ""},
      {"# specan 1.0.0: 2 comment lines\n# type: coherence\n" + tail, ""},
      // Not specan's first line, or the type after the header line.
      {"# specan: 2 comment lines\n# type: psd\n" + tail, ""},
      {"# other 1.0.0\n# type: psd\n" + tail, ""},
      {"# type: psd\n# specan 1.0.0\n" + tail, ""},
      {"# specan 1.0.0: 1 comment line\nfrequency_hz,ch1_psd_v2_per_hz\n# type: psd\n0,1\n", ""},
      // A listing of spectrum, an empty file.
      {" .10000E+01 .20000E+01\n\n .00000E+00 .10000E+01 .00000E+00 .10000E+01\n", ""},
      {"", ""},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    writeFile(dir.file("t.csv"), c.text);
    EXPECT_EQ(specantable::typeOf(dir.file("t.csv")), c.type);
  }
  EXPECT_EQ(specantable::typeOf(dir.file("missing.csv")), "");
}

void expectRow(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k)
    if (std::isnan(want[k]))
      EXPECT_TRUE(std::isnan(got[k])) << "column " << k + 1 << " is " << got[k];
    else
      EXPECT_NEAR(got[k], want[k], 1e-9) << "column " << k + 1;
}

TEST(SpecanTable, FrfIsABodePlotWithTheCoherenceBelow) {
  const double nan = std::nan("");
  const figure::Figure fig = specantable::figureOfTable(specantable::readTableText(kFrfTable), "out/h.csv", false);
  EXPECT_EQ(fig.title,
            "h.csv: frequency response against x, Δf = 10 Hz, input sys.npy\n"
            "hann window, 512 points, overlap 50 %, detrend mean, filter none, 30 segments (mean), ν = 60");
  EXPECT_TRUE(fig.logX);
  EXPECT_EQ(fig.width, 960);
  EXPECT_EQ(fig.height, 1000);
  ASSERT_EQ(fig.panels.size(), 3u);
  EXPECT_EQ(fig.panels[0].yLabel, "|H1| (dB)");
  EXPECT_EQ(fig.panels[1].yLabel, "phase of H1 (degrees)");
  EXPECT_EQ(fig.panels[2].yLabel, "coherence γ²");

  // Each response in its colour: a band and a line of |H1|; a band, points and a line of the phase; a band and a
  // line of γ². Only the lines of |H1| are named in the key.
  using figure::Style;
  struct Drawn {
    Style style;
    int y, y2;
    const char* title;
  };
  const std::vector<std::vector<Drawn>> panels{
      {{Style::band, 3, 4, ""}, {Style::line, 2, 0, "y"}, {Style::band, 13, 14, ""}, {Style::line, 12, 0, "z"}},
      {{Style::band, 7, 8, ""},
       {Style::points, 5, 0, ""},
       {Style::line, 6, 0, ""},
       {Style::band, 17, 18, ""},
       {Style::points, 15, 0, ""},
       {Style::line, 16, 0, ""}},
      {{Style::band, 10, 11, ""}, {Style::line, 9, 0, ""}, {Style::band, 20, 21, ""}, {Style::line, 19, 0, ""}},
  };
  for (size_t p = 0; p < panels.size(); ++p) {
    const std::vector<figure::Curve>& curves = fig.panels[p].curves;
    ASSERT_EQ(curves.size(), panels[p].size()) << "panel " << p;
    for (size_t k = 0; k < curves.size(); ++k) {
      SCOPED_TRACE("panel " + std::to_string(p) + ", curve " + std::to_string(k));
      EXPECT_EQ(curves[k].style, panels[p][k].style);
      EXPECT_EQ(curves[k].y, panels[p][k].y);
      EXPECT_EQ(curves[k].y2, panels[p][k].y2);
      EXPECT_EQ(curves[k].title, panels[p][k].title);
      EXPECT_EQ(curves[k].colour, curves[k].y < 12 ? figure::colour::kBlue : figure::colour::kRed);
    }
  }
  EXPECT_EQ(fig.panels[0].notes, std::vector<std::string>{"bands |H1|(1 ± ε), phase ± σ, γ²(1 ± ε)"});
  EXPECT_EQ(fig.panels[1].notes,
            std::vector<std::string>{"points: raw, lines: adjusted; negative when the response lags"});

  // Per response: 20 log10 |H1| and its band 20 log10 (|H1|(1 ∓ ε)), the lower edge at most 40 dB below; the raw and
  // the adjusted phase, the adjusted one ± σ; γ² and γ²(1 ± ε) within 0 … 1.
  ASSERT_EQ(fig.table.rows.size(), 3u);
  expectRow(fig.table.rows[0], {nan, nan, nan, nan, 0, 0, 0, 0, 1, 1, 1, nan, nan, nan, 0, 0, 0, 0, 1, 1, 1});
  expectRow(fig.table.rows[1], {10, 20, 13.979400086720376, 23.521825181113625, -170, 190, 185, 195, 0.8, 0.4,
                                1,  0,  -0.915149811213503, 0.827853703164501,  0,    0,   -1,  1,   1,   1,
                                1});
  expectRow(fig.table.rows[2],
            {20,  -20,  -60, -10.457574905606752, 100, -260, -270, -250, 0.5, 0.4, 0.6, 40, 40, 40, 45, 45, 43, 47,
             0.9, 0.45, 1});
  // The ranges: 5 % beyond the lines' values above zero frequency (|H1| -20 … 40 dB, phase -260 … 190°).
  ASSERT_TRUE(fig.panels[0].yMin && fig.panels[0].yMax && fig.panels[1].yMin && fig.panels[1].yMax);
  EXPECT_DOUBLE_EQ(*fig.panels[0].yMin, -23.0);
  EXPECT_DOUBLE_EQ(*fig.panels[0].yMax, 43.0);
  EXPECT_DOUBLE_EQ(*fig.panels[1].yMin, -282.5);
  EXPECT_DOUBLE_EQ(*fig.panels[1].yMax, 212.5);
  EXPECT_DOUBLE_EQ(*fig.panels[2].yMin, 0.0);
  EXPECT_DOUBLE_EQ(*fig.panels[2].yMax, 1.05);
}

TEST(SpecanTable, FrfResponsesAreNamedFromTheTable) {
  struct Case {
    std::string responses;  ///< the "# responses:" line
    std::string columns;    ///< after frequency_hz
    std::vector<std::string> keys;
    std::vector<std::string> notes;
  };
  const std::string note = "bands |H1|(1 ± ε), phase ± σ, γ²(1 ± ε)";
  const Case cases[] = {
      {"y", responseColumns(""), {"y"}, {note}},
      {"r1 y, r2 z", responseColumns("r1_") + responseColumns("r2_"), {"y", "z"}, {note}},
      {"", responseColumns("r1_"), {"response 1"}, {note}},
      {"y", ",gxx_v2_per_hz", {}, {"the table has no column of |H1|", note}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.responses + " " + c.columns);
    const std::string text = "# specan 1.0.0\n# type: frf\n# responses: " + c.responses + "\nfrequency_hz" + c.columns +
                             "\n10" + std::string(c.columns.size(), ',') + "\n";
    const figure::Figure fig = specantable::figureOfTable(specantable::readTableText(text), "h.csv", false);
    ASSERT_EQ(fig.panels.size(), 3u);
    std::vector<std::string> keys;
    for (const figure::Curve& curve : fig.panels[0].curves)
      if (!curve.title.empty()) keys.push_back(curve.title);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(fig.panels[0].notes, c.notes);
    EXPECT_EQ(fig.panels[1].curves.size(), 3 * c.keys.size());
    EXPECT_EQ(fig.panels[2].curves.size(), 2 * c.keys.size());
  }
}

#define REQUIRE_GNUPLOT() \
  if (!plotsupport::haveGnuplot()) GTEST_SKIP() << "gnuplot is not installed"

TEST(SpecanTable, SpecplotDrawsTheTablesAsSpecanPlotDoes) {
  REQUIRE_GNUPLOT();
  struct Case {
    std::string table, name;
    std::vector<std::string> texts;
    std::vector<int> curves;  ///< drawn in panels a, b, c; one entry: curves of a picture of one panel
  };
  const Case cases[] = {
      {kFrfTable,
       "h.csv",
       {"|H1| (dB)", "phase of H1 (degrees)", "coherence γ²", "frequency (Hz)", "y", "z",
        "bands |H1|(1 ± ε), phase ± σ, γ²(1 ± ε)"},
       {4, 6, 4}},
      {kCrossTable, "c.csv", {"|Pxy| (V²/Hz)", "phase (degrees)", "coherence γ²"}, {2, 3, 2}},
      {kPsdTable, "p.csv", {"power spectral density (Pa²/Hz)", "left", "left·(1 ± ε)"}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.file(c.name), c.table);
    const auto r = specplot({c.name}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string svg = c.name.substr(0, c.name.size() - 4) + ".svg";
    EXPECT_EQ(r.out, "specplot: wrote " + svg + "\n");
    const plotsupport::PictureFacts f = pictureFacts(dir.file(svg));
    ASSERT_TRUE(f.ok) << f.report;
    for (const std::string& t : c.texts) EXPECT_TRUE(f.hasText(t)) << t << "\n" << f.report;
    if (c.curves.size() == 1) {
      EXPECT_EQ(f.curvesIn(0), c.curves[0]) << f.report;
    } else {
      for (size_t p = 0; p < c.curves.size(); ++p)
        EXPECT_EQ(inkedIn(f, static_cast<char>('a' + p)), c.curves[p]) << "panel " << p << "\n" << f.report;
      EXPECT_EQ(inkedIn(f, 'd'), 0) << f.report;
    }
  }
}

TEST(SpecanTable, PngScriptAndLinearFrequencyOfAnFrfTable) {
  REQUIRE_GNUPLOT();
  TempDir dir;
  writeFile(dir.file("h.csv"), kFrfTable);
  ASSERT_EQ(specplot({"h.csv", "-o", "h.png"}, dir.path()).status, 0);
  const plotsupport::PictureFacts png = pictureFacts(dir.file("h.png"));
  ASSERT_TRUE(png.ok) << png.report;
  EXPECT_EQ(png.width, 960);
  EXPECT_EQ(png.height, 1000);
  EXPECT_GT(png.colours, 8) << png.report;

  // The script's data: the figure's columns, bin 0 kept on a linear frequency axis.
  const auto r = specplot({"h.csv", "--script", "--linear", "-o", "lin.svg"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "gnuplot lin.gp")) << r.out;
  const std::vector<std::string> names = plotsupport::dataColumns(dir.file("lin.dat"));
  ASSERT_EQ(names.size(), 21u);
  EXPECT_EQ(names[0], "frequency_hz");
  EXPECT_EQ(names[1], "r1_h1_db");
  EXPECT_EQ(names[11], "r2_h1_db");
  const auto rows = plotsupport::dataRows(dir.file("lin.dat"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], 0.0);
  EXPECT_EQ(rows[2][0], 20.0);
  EXPECT_NEAR(rows[2][3], -10.457574905606752, 1e-4);  // 20 log10 (0.1 · 3)
  const auto g = plotsupport::runCommand({"gnuplot", "lin.gp"}, dir.path());
  ASSERT_EQ(g.status, 0) << g.err;
  const plotsupport::PictureFacts lin = pictureFacts(dir.file("lin.svg"));
  ASSERT_TRUE(lin.ok) << lin.report;
  EXPECT_EQ(inkedIn(lin, 'b'), 6) << lin.report;
}

TEST(SpecanTable, Refusals) {
  TempDir dir;
  writeFile(dir.file("h.csv"), kFrfTable);
  writeFile(dir.file("t.dat"), kFrfTable);
  struct Case {
    std::vector<std::string> args;
    std::string message;  ///< the start of standard error
  };
  const Case cases[] = {
      {{"h.csv", "--csv", "t.csv"}, "specplot: h.csv is a table already: --csv turns listings into tables\n"},
      {{"t.dat", "--script", "-o", "t.svg"},
       "specplot: the data file t.dat would replace the listing t.dat; choose another name with -o\n"},
      {{"h.csv", "-o", "h.jpg"}, "specplot: cannot tell the format of the picture h.jpg"},
      {{"h.csv"}, "specplot: /bin/false ended with status 1; h.svg was not written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto r = specplot(c.args, dir.path(), {{"SPECPLOT_GNUPLOT", "/bin/false"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"h.csv", "t.dat"}));
  }
}

}  // namespace
