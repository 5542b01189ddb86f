// --plot: the figure made from a table (its columns, units and bands), the
// pictures gnuplot draws of a psd and of a cross spectrum, and the refusals
// with what each leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../specplot/plot_support.h"
#include "specan/plot.h"
#include "specan_support.h"

namespace {

using specantest::runSpecan;
using testsupport::fileExists;
using testsupport::listDir;
using testsupport::TempDir;

// The left channel has a random error but no bounds, the right one has both, so one table
// exercises both ways of making a band. The 1e-20 at zero frequency would stretch a logarithmic
// axis if it counted, the error of 1.5 at 20 Hz puts a lower edge below zero, and the zeros there
// have no logarithm.
const std::string kPsdTable =
    "# specan 1.0.0: 6 comment lines, then the header line\n"
    "# input: rec.npy\n"
    "# channels: left, right\n"
    "# unit: Pa\n"
    "# type: psd\n"
    "# delta_f_hz: 10\n"
    "# confidence: 0.9\n"
    "frequency_hz,ch1_psd_pa2_per_hz,ch1_psd_random_error,ch2_psd_pa2_per_hz,ch2_psd_random_error,"
    "ch2_psd_lower_pa2_per_hz,ch2_psd_upper_pa2_per_hz\n"
    "0,1e-20,0.5,1e-20,0.5,1e-21,1e-19\n"
    "10,2,0.5,8,0.5,6,11\n"
    "20,4,1.5,0,0.5,0,0\n";

// The rows reach the limits of the bands: at 10 Hz the coherence's upper edge passes 1, and at 20
// Hz the magnitude's error exceeds the magnitude. There the phase and the adjusted phase, -160 and
// 200, are the same angle one turn apart.
const std::string kCrossTable =
    "# specan 1.0.0: 5 comment lines, then the header line\n"
    "# channels: x, y\n"
    "# unit: V\n"
    "# type: cross\n"
    "# rxy0_v2: 0.25\n"
    "frequency_hz,cross_magnitude_v2_per_hz,phase_deg,adjusted_phase_deg,coherence,magnitude_random_error,"
    "phase_random_error_deg,coherence_random_error,psd_x_v2_per_hz,psd_y_v2_per_hz\n"
    "0,0.5,0,0,0.5,0.1,1,0.1,1,1\n"
    "10,2,170,170,0.9,0.25,3,0.2,3,2\n"
    "20,1,-160,200,0.5,2,30,0.5,3,2\n";

std::vector<double> rowOf(const figure::Figure& fig, size_t k) { return fig.table.rows.at(k); }

// NaN marks a gap and is unequal to itself, so it needs its own test. The sizes are asserted first
// because the loop indexes both rows by the wanted length. Columns are reported from 1, as gnuplot
// counts them.
void expectRow(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k)
    if (std::isnan(want[k]))
      EXPECT_TRUE(std::isnan(got[k])) << "column " << k + 1 << " is " << got[k];
    else
      EXPECT_DOUBLE_EQ(got[k], want[k]) << "column " << k + 1;
}

TEST(SpecanPlot, AutospectraTakeTheirUnitsAndBandsFromTheTable) {
  const double nan = std::nan("");
  // The last argument asks for a linear frequency axis; false gives the logarithmic one. The text
  // is parsed in memory, so the path serves the title and no file has to exist.
  const figure::Figure log = specan::figureOfTable(specan::readTableText(kPsdTable), "dir/rec_psd.csv", false);
  ASSERT_EQ(log.panels.size(), 1u);
  const figure::Panel& p = log.panels[0];
  EXPECT_EQ(p.yLabel, "power spectral density (Pa²/Hz)");
  EXPECT_TRUE(p.logY);
  EXPECT_TRUE(log.logX);
  // Columns: frequency; left, its band v·(1 ± ε) with the lower edge at least 1 % of v;
  // right, its band of confidence bounds as the table gives them.
  ASSERT_EQ(p.curves.size(), 4u);
  // Each band stands before its own line in the list, so a plot drawn in list order puts the line
  // on top of the band.
  EXPECT_EQ(p.curves[0].style, figure::Style::band);
  EXPECT_EQ(p.curves[0].title, "left·(1 ± ε)");
  EXPECT_EQ(p.curves[1].title, "left");
  EXPECT_EQ(p.curves[2].title, "right: 90 % confidence");
  EXPECT_EQ(p.curves[3].title, "right");
  expectRow(rowOf(log, 0), {nan, 1e-20, 5e-21, 1.5e-20, 1e-20, 1e-21, 1e-19});  // no zero frequency on a log axis
  expectRow(rowOf(log, 1), {10, 2, 1, 3, 8, 6, 11});
  // On the left, 4·(1 - 1.5) is -2, which a logarithmic axis cannot show, so the edge becomes 1 %
  // of 4, or 0.04; the upper edge is 4·2.5 = 10. On the right the value and both bounds are zero,
  // so all three become gaps.
  expectRow(rowOf(log, 2), {20, 4, 0.04, 10, nan, nan, nan});  // zero is a gap on a log axis
  // The range follows the curves above zero frequency, not the floor of bin 0.
  ASSERT_TRUE(p.yMin && p.yMax);
  // The lower limit has to lie below the smallest left value above zero frequency, 2, yet far
  // above the 1e-20 of bin 0.
  EXPECT_GT(*p.yMin, 1e-3);
  EXPECT_LT(*p.yMin, 2.0);
  EXPECT_GT(*p.yMax, 8.0);
  EXPECT_NE(log.title.find("rec_psd.csv: power spectral density, Δf = 10 Hz"), std::string::npos) << log.title;
  EXPECT_EQ(log.title.find("dir/"), std::string::npos) << log.title;

  // The same table on a linear axis keeps its zero frequency, and the axis runs from 0 to the last
  // frequency, 20 Hz.
  const figure::Figure lin = specan::figureOfTable(specan::readTableText(kPsdTable), "rec_psd.csv", true);
  EXPECT_FALSE(lin.logX);
  EXPECT_EQ(lin.xMin, 0.0);
  EXPECT_EQ(lin.xMax, 20.0);
  EXPECT_EQ(rowOf(lin, 0)[0], 0.0);
}

TEST(SpecanPlot, CrossSpectraHaveMagnitudePhaseAndCoherenceWithBands) {
  const figure::Figure fig = specan::figureOfTable(specan::readTableText(kCrossTable), "c.csv", false);
  // The three panels share one table of eleven columns, so a row below holds the values of
  // magnitude, phase and coherence at one frequency.
  ASSERT_EQ(fig.panels.size(), 3u);
  EXPECT_EQ(fig.panels[0].yLabel, "|Pxy| (V²/Hz)");
  EXPECT_EQ(fig.panels[1].yLabel, "phase (degrees)");
  EXPECT_EQ(fig.panels[2].yLabel, "coherence γ²");
  EXPECT_NE(fig.title.find("cross spectrum of x and y"), std::string::npos) << fig.title;
  EXPECT_NE(fig.title.find("Rxy(0) = 0.25 V²"), std::string::npos) << fig.title;
  // frequency, |Pxy| and its band, phase, adjusted phase and its band (± σ), γ² and its band within 0 … 1.
  expectRow(rowOf(fig, 1), {10, 2, 1.5, 2.5, 170, 170, 167, 173, 0.9, 0.72, 1.0});
  // At 10 Hz the coherence band is 0.9·(1 ± 0.2), or 0.72 to 1.08, cut to 1. At 20 Hz the
  // magnitude's lower edge, 1·(1 - 2), is raised to 0.01. The phase error is in degrees and is
  // added, not multiplied: 200 ± 30 gives 170 to 230, around the adjusted phase.
  expectRow(rowOf(fig, 2), {20, 1, 0.01, 3, -160, 200, 170, 230, 0.5, 0.25, 0.75});
  EXPECT_TRUE(std::isnan(rowOf(fig, 0)[0])) << "bin 0 on a logarithmic frequency axis";
}

/// Two channels of 8192 samples at 1 kHz: white noise, and that noise through a
/// three-point mean with noise of its own.
void writeRecording(const std::string& path) {
  const std::vector<double> a = specantest::lcgStream(7, 8192), b = specantest::lcgStream(99, 8192);
  std::vector<float> x(8192), y(8192);
  for (size_t n = 0; n < x.size(); ++n) {
    x[n] = static_cast<float>(a[n]);
    // Samples before the start count as zero and the divisor stays 3, so the first value is a
    // third of a[0] plus noise. The mean is centred on sample n - 1, so y lags x by one sample and
    // the cross spectrum has a sloping phase to draw.
    y[n] = static_cast<float>((a[n] + (n ? a[n - 1] : 0.0) + (n > 1 ? a[n - 2] : 0.0)) / 3.0 + 0.1 * b[n]);
  }
  specantest::writeNpy(path, specantest::frames({x, y}), 2);
}

// Like runSpecan but with environment variables for the child process, which lets a case point
// specan at another gnuplot without changing the test's own environment.
testsupport::RunResult runWith(const std::vector<std::string>& args, const std::string& cwd,
                               const std::vector<std::pair<std::string, std::string>>& env = {}) {
  testsupport::RunControl control;
  control.environment = env;
  return testsupport::runProgramControlled("specan", args, "", cwd, control);
}

TEST(SpecanPlot, PicturesOfAPsdAndOfACrossSpectrum) {
  if (!plotsupport::haveGnuplot()) GTEST_SKIP() << "gnuplot is not installed";
  TempDir dir;
  writeRecording(dir.file("rec.npy"));
  auto r =
      runSpecan({"rec.npy", "--rate", "1000", "--segment", "256", "--unit", "Pa", "--plot", "psd.svg"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fileExists(dir.file("rec_psd.csv")));
  const plotsupport::PictureFacts psd = plotsupport::pictureFacts(dir.file("psd.svg"));
  ASSERT_TRUE(psd.ok) << psd.report;
  EXPECT_TRUE(psd.hasText("power spectral density (Pa²/Hz)")) << psd.report;
  // A psd figure has a single panel, counted under 0; the panels of a cross spectrum below are
  // counted by their letters a, b and c.
  EXPECT_EQ(psd.curvesIn(0), 4) << psd.report;  // two channels, each a line and a band

  r = runSpecan({"rec.npy", "--rate", "1000", "--segment", "256", "--type", "cross", "--plot", "cross.svg",
                 "--plot-frequency", "linear"},
                dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const plotsupport::PictureFacts cross = plotsupport::pictureFacts(dir.file("cross.svg"));
  ASSERT_TRUE(cross.ok) << cross.report;
  // This run gives no --unit, so the label falls back to the word "unit".
  for (const char* label : {"|Pxy| (unit²/Hz)", "phase (degrees)", "coherence γ²", "frequency (Hz)"})
    EXPECT_TRUE(cross.hasText(label)) << label << "\n" << cross.report;
  EXPECT_EQ(cross.curvesIn('a'), 2) << cross.report;  // |Pxy| and its band
  EXPECT_EQ(cross.curvesIn('b'), 3) << cross.report;  // phase, adjusted phase and its band
  EXPECT_EQ(cross.curvesIn('c'), 2) << cross.report;  // γ² and its band

  // The extension is in capitals: the format must be recognised whatever the case, and the file
  // keeps the name as it was given.
  r = runSpecan(
      {"rec.npy", "--rate", "1000", "--segment", "256", "--type", "cross", "-o", "c.csv", "--plot", "CROSS.PNG"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const plotsupport::PictureFacts png = plotsupport::pictureFacts(dir.file("CROSS.PNG"));
  ASSERT_TRUE(png.ok) << png.report;
  EXPECT_EQ(png.width, 960);
  EXPECT_EQ(png.height, 1000);
  // A blank picture would have a single colour, so this shows that something was drawn.
  EXPECT_GT(png.colours, 8) << png.report;
}

// This test does not skip when gnuplot is absent, so the refusals of options have to come before
// any search for gnuplot.
TEST(SpecanPlot, RefusalsAndAGnuplotThatFails) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::string line;   ///< part of the line on standard error
    bool tableWritten;  ///< the table is there afterwards
  };
  const std::vector<std::string> run{"rec.npy", "--rate", "1000", "--segment", "256"};
  // Copies the common arguments and appends the case's own, so an entry such as other.npy becomes
  // a second input after the options. The lambda refers to run, which must outlive it.
  auto with = [&run](std::vector<std::string> more) {
    std::vector<std::string> args = run;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // The last two cases reach gnuplot itself: one hides it, the other puts /bin/false in its place,
  // which exits with 1 and draws nothing. A picture that fails must keep the table from being
  // written as well.
  const std::vector<Case> cases{
      {with({"--plot", "p.jpg"}),
       {},
       "--plot: cannot tell the format of the picture p.jpg: its extension must be",
       false},
      {with({"--plot", "p"}), {}, "cannot tell the format of the picture p:", false},
      {with({"--plot", "rec_psd.csv"}), {}, "cannot tell the format", false},
      {with({"--plot", "p.svg", "--plot-frequency", "loglog"}), {}, "--plot-frequency", false},
      {with({"other.npy", "--plot", "p.svg"}), {}, "--plot draws one table, and the run writes 2", false},
      {with({"-o", "t.svg", "--plot", "t.svg"}), {}, "t.svg: --plot would replace the table", false},
      {with({"--plot", "p.svg"}),
       {{"SPECPLOT_GNUPLOT", ""}, {"PATH", "/nonexistent"}},
       "specan: gnuplot is not installed (no \"gnuplot\" on PATH); specan --plot draws with it. Install it, on "
       "Debian or Ubuntu: apt-get install gnuplot-nox\n",
       false},
      {with({"--plot", "p.svg"}),
       {{"SPECPLOT_GNUPLOT", "/bin/false"}},
       "/bin/false ended with status 1; p.svg was not written, nor the table rec_psd.csv\n",
       false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeRecording(dir.file("rec.npy"));
    writeRecording(dir.file("other.npy"));
    const auto r = runWith(c.args, dir.path(), c.env);
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // The table is rec_psd.csv by default and t.svg in the case that sets -o, so either name
    // counts.
    const bool table = fileExists(dir.file("rec_psd.csv")) || fileExists(dir.file("t.svg"));
    EXPECT_EQ(table, c.tableWritten) << c.line;
    EXPECT_FALSE(fileExists(dir.file("p.svg"))) << c.line;
    // Two recordings are there from the start and a table would make three. Counting the entries
    // also catches a temporary file left under some other name.
    EXPECT_EQ(listDir(dir.path()).size(), c.tableWritten ? 3u : 2u) << c.line;
  }
}

}  // namespace
