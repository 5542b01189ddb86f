// specplot on listings that spectrum writes in the tests: the pictures parse, hold
// their panels, titles, keys and curves, fields of asterisks become gaps, the bands
// follow the error listing, PNG and PDF output, --script, awkward file names, and
// the messages for files that are no listing and for a missing gnuplot.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "plot_support.h"
#include "run_program.h"
#include "test_bytes.h"

namespace {

using namespace testsupport;
using plotsupport::dataColumns;
using plotsupport::dataRows;
using plotsupport::pictureFacts;
using plotsupport::specplot;

constexpr double kPi = 3.14159265358979323846;

// Two channels of 64 real samples per record, 2 records, Δt = 1/64 s (bins at
// whole hertz, Δf = 1.00000 in the listing): x = a + b in both records; y = a + b in record 1 and -a + b in
// record 2, a = cos at bins 4 and 5, b = sin at bin 10. The cross spectrum of the
// a bins averages to nothing, so γ² ≈ 0 there and their three random errors do
// not fit their fields (asterisks); at bin 10 γ² = 1. Each channel's RMS is √1.5.
std::string twoChannelFile() {
  const int n = 64;
  std::vector<float> x, y;
  for (int r = 0; r < 2; ++r)
    for (int i = 0; i < n; ++i) {
      const double a = std::cos(2 * kPi * 4 * i / n) + std::cos(2 * kPi * 5 * i / n);
      const double b = std::sin(2 * kPi * 10 * i / n);
      x.push_back(static_cast<float>(a + b));
      y.push_back(static_cast<float>((r == 0 ? a : -a) + b));
    }
  return plotsupport::realFile(x, y, n, 15625);
}

// One channel of 512 real samples per record, 2 records, Δt = 1 µs (Δf = 1/(N·Δt)):
// 2.5 + sin at bin 20 + 0.1 sin at bin 100. Δf = 1953.125 Hz, so from bin 52 on
// the frequency (100000 Hz and more) does not fit its field. Mean 2.5,
// RMS √(0.5 + 0.005) = .71063, zero-frequency amplitude Δt·N·2.5 = .12800E-02.
std::string fastOneChannelFile() {
  const int n = 512;
  std::vector<float> x;
  for (int r = 0; r < 2; ++r)
    for (int i = 0; i < n; ++i)
      x.push_back(static_cast<float>(2.5 + std::sin(2 * kPi * 20 * i / n) + 0.1 * std::sin(2 * kPi * 100 * i / n)));
  return plotsupport::realFile(x, {}, n, 1);
}

// Answers for real samples, no trend removal, no filter, no taper.
const char* kOneChannel = "R\nN\nN\n1\n";
const char* kTwoChannels = "R\nN\nN\n2\nN\nN\n";

struct Workspace {
  TempDir dir;

  /// Writes the data file and runs spectrum on it with the answers.
  void spectrum(const std::string& stem, const std::string& data, const std::string& answers) {
    writeFile(dir.file(stem + ".DAT"), data);
    const RunResult r = runProgram("spectrum", {stem}, answers, dir.path());
    ASSERT_EQ(r.status, 0);
    ASSERT_TRUE(contains(r.out, "Program terminated successfully.")) << r.out;
  }
  /// Runs specplot here and expects success.
  plotsupport::CommandResult plot(const std::vector<std::string>& args) {
    const auto r = specplot(args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
  }
  std::string file(const std::string& name) const { return dir.file(name); }
};

/// The cross listing X001C.PRN with coherence and its error listing X001E.PRN.
void makeCrossWithCoherence(Workspace& w) {
  w.spectrum("X001", twoChannelFile(), std::string(kTwoChannels) + "C\nY\nN\n");
}

/// The index of a named column of a data file.
size_t column(const std::vector<std::string>& names, const std::string& name) {
  const auto it = std::find(names.begin(), names.end(), name);
  EXPECT_NE(it, names.end()) << name;
  return static_cast<size_t>(it - names.begin());
}

#define REQUIRE_GNUPLOT() \
  if (!plotsupport::haveGnuplot()) GTEST_SKIP() << "gnuplot is not installed"

TEST(Specplot, PowerSpectrumOfOneChannel) {
  REQUIRE_GNUPLOT();
  Workspace w;
  w.spectrum("A001", fastOneChannelFile(), std::string(kOneChannel) + "P\nN\n");
  const auto lines = listingLines(readFile(w.file("A001P.PRN")));
  ASSERT_EQ(lines.size(), 258u);
  ASSERT_TRUE(contains(lines[2 + 51], "***********")) << "bin 52 should not fit F11.5: " << lines[53];

  const auto r = w.plot({"A001P.PRN"});
  EXPECT_TRUE(contains(r.out, "A001P.svg"));
  const auto f = pictureFacts(w.file("A001P.svg"));
  ASSERT_TRUE(f.ok) << f.report;
  EXPECT_TRUE(f.hasText("A001P.PRN: power spectrum, Δf = 1953.12500 Hz")) << f.report;
  EXPECT_TRUE(f.hasText("mean 2.50000,  RMS .71063")) << f.report;
  EXPECT_TRUE(f.hasText("power spectral density")) << f.report;
  EXPECT_TRUE(f.hasText("frequency (Hz)"));
  EXPECT_EQ(f.curvesIn(0), 1);

  // Frequencies that did not fit come from their logarithms: every bin k is at k·Δf.
  w.plot({"A001P.PRN", "-o", "a.svg", "--script"});
  const auto rows = dataRows(w.file("a.dat"));
  ASSERT_EQ(rows.size(), 256u);
  for (size_t k = 0; k < rows.size(); ++k) {
    const double f = (k + 1) * 1953.125;
    EXPECT_NEAR(rows[k][0], f, f * 2e-4) << "bin " << k + 1;
    EXPECT_GT(rows[k][1], 0.0);
  }
}

TEST(Specplot, AmplitudeSpectrumLeavesTheZeroFrequencyOut) {
  REQUIRE_GNUPLOT();
  Workspace w;
  w.spectrum("A001", fastOneChannelFile(), std::string(kOneChannel) + "A\nN\n");
  w.plot({"A001A.PRN"});
  const auto f = pictureFacts(w.file("A001A.svg"));
  ASSERT_TRUE(f.ok) << f.report;
  EXPECT_TRUE(f.hasText("A001A.PRN: amplitude spectrum, Δf = 1953.12500 Hz")) << f.report;
  EXPECT_TRUE(f.hasText("zero-frequency amplitude .12800E-02 (not drawn)")) << f.report;
  EXPECT_EQ(f.curvesIn(0), 1);
  w.plot({"A001A.PRN", "--script"});
  const auto rows = dataRows(w.file("A001A.dat"));
  ASSERT_EQ(rows.size(), 256u);
  EXPECT_NEAR(rows[0][0], 1953.125, 1e-3);  // the first row is bin 1, not the 1.0E-20 line
}

TEST(Specplot, TwoChannelPowerAndAmplitude) {
  REQUIRE_GNUPLOT();
  Workspace w;
  w.spectrum("X001", twoChannelFile(), std::string(kTwoChannels) + "P\nN\n");
  w.spectrum("X001", twoChannelFile(), std::string(kTwoChannels) + "A\nN\n");
  w.plot({"X001P.PRN"});
  w.plot({"X001A.PRN"});
  const auto p = pictureFacts(w.file("X001P.svg"));
  ASSERT_TRUE(p.ok) << p.report;
  EXPECT_TRUE(p.hasText("X001P.PRN: power spectra, Δf = 1.00000 Hz")) << p.report;
  EXPECT_TRUE(p.hasText("channel 1: mean .00000,  RMS 1.22474;   channel 2: mean .00000,  RMS 1.22474")) << p.report;
  EXPECT_TRUE(p.hasText("channel 1") && p.hasText("channel 2"));
  EXPECT_EQ(p.curvesIn(0), 2);
  const auto a = pictureFacts(w.file("X001A.svg"));
  ASSERT_TRUE(a.ok) << a.report;
  EXPECT_EQ(a.curvesIn(0), 2);
  const auto head = numbers(listingLines(readFile(w.file("X001A.PRN")))[0]);
  ASSERT_EQ(head.size(), 4u);
  int notes = 0;
  for (const auto& t : a.texts)
    if (t.find("zero-frequency amplitude") != std::string::npos && t.find("(not drawn)") != std::string::npos) ++notes;
  EXPECT_EQ(notes, 2) << a.report;
}

TEST(Specplot, CrossSpectrumWithCoherenceAndErrorBands) {
  REQUIRE_GNUPLOT();
  Workspace w;
  makeCrossWithCoherence(w);
  w.plot({"X001C.PRN"});
  const auto f = pictureFacts(w.file("X001C.svg"));
  ASSERT_TRUE(f.ok) << f.report;
  EXPECT_TRUE(f.hasText("X001C.PRN: cross spectrum with coherence, Δf = 1.00000 Hz")) << f.report;
  EXPECT_TRUE(f.hasText("Rxy(0) = .50000   (bands: random errors from X001E.PRN)")) << f.report;
  for (const char* label : {"|G| (unit²/Hz)", "phase (degrees)", "coherence γ²", "|G|·(1 ± ε)", "adjusted phase ± σθ",
                            "phase θ", "adjusted phase", "γ²·(1 ± εγ²)"})
    EXPECT_TRUE(f.hasText(label)) << label;
  EXPECT_EQ(f.curvesIn('a'), 2);  // band and |G|
  EXPECT_EQ(f.curvesIn('b'), 3);  // band, phase points, adjusted phase
  EXPECT_EQ(f.curvesIn('c'), 2);  // band and γ²
  EXPECT_EQ(f.curvesIn('d'), 0);
  // The |G| band breaks at bins 4 and 5: its key sample and two pieces.
  EXPECT_GE(f.plots.at("gnuplot_plot_1a").polygons, 3);

  // Without the error listing: the same panels, no bands.
  std::rename(w.file("X001E.PRN").c_str(), w.file("X001E.OLD").c_str());
  w.plot({"X001C.PRN", "-o", "plain.svg"});
  const auto g = pictureFacts(w.file("plain.svg"));
  ASSERT_TRUE(g.ok) << g.report;
  EXPECT_EQ(g.curvesIn('a'), 1);
  EXPECT_EQ(g.curvesIn('b'), 2);
  EXPECT_EQ(g.curvesIn('c'), 1);
  EXPECT_FALSE(g.hasText("|G|·(1 ± ε)"));
}

// The bands, worked out here from the two listings: |G|·(1 ± ε) with 1 − ε at least
// 0.01, the adjusted phase ± σ in degrees, γ²·(1 ± ε) within [0, 1]; a bin whose
// error did not fit (asterisks) is a gap in its band, not a zero.
TEST(Specplot, BandsFollowTheErrorListingAndAsterisksAreGaps) {
  REQUIRE_GNUPLOT();
  Workspace w;
  makeCrossWithCoherence(w);
  const auto cross = listingLines(readFile(w.file("X001C.PRN")));
  const auto errors = listingLines(readFile(w.file("X001E.PRN")));
  ASSERT_EQ(errors.size(), 32u);
  w.plot({"X001C.PRN", "--script"});
  const auto names = dataColumns(w.file("X001C.dat"));
  const auto rows = dataRows(w.file("X001C.dat"));
  ASSERT_EQ(rows.size(), 32u);
  int gaps = 0, clippedBelow = 0;
  for (size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE("bin " + std::to_string(k + 1));
    const auto c = numbers(cross[k + 2]);
    const auto e = numbers(errors[k]);
    const auto& r = rows[k];
    auto near = [](double got, double want) {
      if (std::isnan(want)) return std::isnan(got);
      return std::fabs(got - want) <= 1e-6 * std::max(1e-30, std::fabs(want)) + 1e-9;
    };
    EXPECT_DOUBLE_EQ(r[0], k + 1.0);
    const double g = c[2], adj = c[5] * 180.0 / kPi, coh = c[6];
    EXPECT_TRUE(near(r[column(names, "magnitude")], g));
    EXPECT_TRUE(near(r[column(names, "phase_deg")], c[4] * 180.0 / kPi));
    EXPECT_TRUE(near(r[column(names, "adjusted_phase_deg")], adj));
    EXPECT_TRUE(near(r[column(names, "coherence")], coh));
    EXPECT_TRUE(near(r[column(names, "magnitude_low")], g * std::max(1.0 - e[2], 0.01)));
    EXPECT_TRUE(near(r[column(names, "magnitude_high")], g * (1.0 + e[2])));
    EXPECT_TRUE(near(r[column(names, "adjusted_phase_low_deg")], adj - e[3]));
    EXPECT_TRUE(near(r[column(names, "adjusted_phase_high_deg")], adj + e[3]));
    EXPECT_TRUE(near(r[column(names, "coherence_low")], std::isnan(e[4]) ? e[4] : std::max(0.0, coh * (1.0 - e[4]))));
    EXPECT_TRUE(near(r[column(names, "coherence_high")], std::isnan(e[4]) ? e[4] : std::min(1.0, coh * (1.0 + e[4]))));
    if (std::isnan(e[2])) ++gaps;
    if (e[2] > 0.99 || e[4] > 1.0) ++clippedBelow;
    EXPECT_FALSE(std::isnan(r[column(names, "magnitude")]));  // |G| itself is there
  }
  EXPECT_GE(gaps, 2) << "bins 4 and 5 have errors of asterisks";
  for (size_t k : {3, 4}) {
    EXPECT_TRUE(std::isnan(numbers(errors[k])[2]) && std::isnan(numbers(errors[k])[4])) << errors[k];
    EXPECT_TRUE(std::isnan(rows[k][column(names, "magnitude_low")]));
    EXPECT_TRUE(std::isnan(rows[k][column(names, "coherence_high")]));
  }
  EXPECT_GT(clippedBelow, 0) << "no bin exercises the clipping";
}

// A small listing written here: a density that did not fit breaks the line in two,
// and the RMS that did not fit stands in the title as it is in the listing.
TEST(Specplot, AsteriskFieldBreaksTheLine) {
  REQUIRE_GNUPLOT();
  Workspace w;
  std::string text = "    2.50000  ***********  \r\n\r\n";
  for (int k = 1; k <= 6; ++k) {
    const double f = k * 0.5;
    char line[120];
    if (k == 3)
      std::snprintf(line, sizeof line, "%11.5f  %15.5f  ***************  ***************\r\n", f, std::log10(f));
    else
      std::snprintf(line, sizeof line, "%11.5f  %15.5f  %15.5E  %15.5f\r\n", f, std::log10(f), 1e-3 * k,
                    std::log10(1e-3 * k));
    text += line;
  }
  writeFile(w.file("Z001P.PRN"), text);
  w.plot({"Z001P.PRN"});
  const auto f = pictureFacts(w.file("Z001P.svg"));
  ASSERT_TRUE(f.ok) << f.report;
  EXPECT_TRUE(f.hasText("mean 2.50000,  RMS ***********")) << f.report;
  ASSERT_EQ(f.curvesIn(0), 1);
  EXPECT_EQ(f.plots.at("gnuplot_plot_1").moves, 3) << "key sample and two pieces of line";
  w.plot({"Z001P.PRN", "--script"});
  const auto rows = dataRows(w.file("Z001P.dat"));
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_TRUE(std::isnan(rows[2][1]));
  EXPECT_DOUBLE_EQ(rows[2][0], 1.5);
  EXPECT_NEAR(rows[3][1], 4e-3, 1e-12);
}

TEST(Specplot, CrossSpectrumWithoutCoherenceHasTwoPanels) {
  REQUIRE_GNUPLOT();
  Workspace w;
  w.spectrum("X001", twoChannelFile(), std::string(kTwoChannels) + "C\nN\nN\n");
  w.plot({"X001C.PRN"});
  const auto f = pictureFacts(w.file("X001C.svg"));
  ASSERT_TRUE(f.ok) << f.report;
  EXPECT_TRUE(f.hasText("X001C.PRN: cross spectrum, Δf = 1.00000 Hz")) << f.report;
  EXPECT_EQ(f.curvesIn('a'), 1);
  EXPECT_EQ(f.curvesIn('b'), 1);
  EXPECT_EQ(f.curvesIn('c'), 0);
  EXPECT_FALSE(f.hasText("coherence γ²"));
}

TEST(Specplot, PngIsAPictureAndPdfADocument) {
  REQUIRE_GNUPLOT();
  Workspace w;
  makeCrossWithCoherence(w);
  w.plot({"X001C.PRN", "-o", "x001c.png"});
  const auto f = pictureFacts(w.file("x001c.png"));
  ASSERT_TRUE(f.ok) << f.report;
  EXPECT_EQ(f.width, 960);
  EXPECT_EQ(f.height, 1000);
  EXPECT_GT(f.colours, 16) << "lines, bands and text in several colours";
  EXPECT_GT(f.ink, 0.02) << f.report;
  EXPECT_LT(f.ink, 0.6) << "mostly white background";
  w.plot({"X001C.PRN", "-o", "small.png", "--size", "400x300"});
  const auto small = pictureFacts(w.file("small.png"));
  EXPECT_EQ(small.width, 400);
  EXPECT_EQ(small.height, 300);
  w.plot({"X001C.PRN", "-o", "X001C.PDF"});
  EXPECT_EQ(readFile(w.file("X001C.PDF")).substr(0, 5), "%PDF-");
}

TEST(Specplot, ScriptIsWrittenBesideThePictureAndDrawsIt) {
  REQUIRE_GNUPLOT();
  Workspace w;
  makeCrossWithCoherence(w);
  ::mkdir(w.file("out").c_str(), 0755);
  const auto r = w.plot({"X001C.PRN", "--script", "-o", "out/pic.svg"});
  EXPECT_TRUE(contains(r.out, "cd out/ && gnuplot pic.gp")) << r.out;
  EXPECT_EQ(listDir(w.file("out")), (std::vector<std::string>{"pic.dat", "pic.gp"}));
  const auto g = plotsupport::runCommand({"gnuplot", "pic.gp"}, w.file("out"));
  ASSERT_EQ(g.status, 0) << g.err;
  w.plot({"X001C.PRN", "-o", "direct.svg"});
  const auto drawn = pictureFacts(w.file("out/pic.svg"));
  const auto direct = pictureFacts(w.file("direct.svg"));
  ASSERT_TRUE(drawn.ok) << drawn.report;
  EXPECT_EQ(drawn.texts, direct.texts);
  for (char panel : {'a', 'b', 'c'}) EXPECT_EQ(drawn.curvesIn(panel), direct.curvesIn(panel)) << panel;
}

TEST(Specplot, FileNamesWithQuotesAndShellCharacters) {
  REQUIRE_GNUPLOT();
  Workspace w;
  makeCrossWithCoherence(w);
  const std::string stem = "it's \"odd\" `touch pwned` $(touch pwned2) @x '@y' & <y>\\";
  std::rename(w.file("X001C.PRN").c_str(), w.file(stem + "C.PRN").c_str());
  std::rename(w.file("X001E.PRN").c_str(), w.file(stem + "E.PRN").c_str());
  w.plot({stem + "C.PRN"});
  w.plot({stem + "C.PRN", "--script"});
  std::rename(w.file(stem + "C.svg").c_str(), w.file("direct.svg").c_str());
  const auto g = plotsupport::runCommand({"gnuplot", stem + "C.gp"}, w.dir.path());
  ASSERT_EQ(g.status, 0) << g.err;
  for (const char* name : {"direct.svg", ""}) {
    const auto f = pictureFacts(*name ? w.file(name) : w.file(stem + "C.svg"));
    ASSERT_TRUE(f.ok) << f.report;
    EXPECT_TRUE(f.hasText(stem + "C.PRN: cross spectrum with coherence, Δf = 1.00000 Hz")) << f.report;
    EXPECT_EQ(f.curvesIn('a'), 2) << "the error listing beside it gives the bands";
  }
  EXPECT_FALSE(fileExists(w.file("pwned")));
  EXPECT_FALSE(fileExists(w.file("pwned2")));
}

// Files that are no listing, wrong arguments, and gnuplot missing or failing: a message
// on standard error, status 1, and no picture (nor a temporary file) left behind.
TEST(Specplot, RefusalsAndMissingGnuplot) {
  Workspace w;
  makeCrossWithCoherence(w);
  writeFile(w.file("NOTES.TXT"), "a note\n");
  writeFile(w.file("make.py"), "#!/usr/bin/env python3\nimport sys\nprint(sys.argv)\n");
  // A cross listing whose last field is lost: of no layout, read as its name says.
  std::string cut = readFile(w.file("X001C.PRN"));
  cut.erase(cut.find_last_of(' ', cut.find_last_not_of(" \r\n")));
  writeFile(w.file("Z001P.PRN"), cut + "\r\n");
  const std::vector<std::string> before = listDir(w.dir.path());
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    const char* message;
  };
  const Case cases[] = {
      {{}, {}, "no listing given"},
      {{"--frobnicate", "X001C.PRN"}, {}, "unknown option --frobnicate"},
      {{"X001C.PRN", "-o"}, {}, "-o needs the name of the picture"},
      {{"X001C.PRN", "-o", "x.bmp"},
       {},
       "cannot tell the format of the picture x.bmp: its extension must be "
       ".svg, .png or .pdf"},
      {{"X001C.PRN", "X001E.PRN"}, {}, "one listing at a time"},
      {{"X001C.PRN", "--size", "800"}, {}, "--size needs the picture's width and height in pixels"},
      {{"X001C.PRN", "--size", "20x20"}, {}, "--size needs the picture's width and height in pixels"},
      {{"NOTES.TXT"},
       {},
       "NOTES.TXT: not a listing of spectrum (no amplitude, power, cross or error listing found in it); --kind says "
       "which kind it is\n"},
      // Its letter would make it an error listing.
      {{"make.py"},
       {},
       "make.py: not a listing of spectrum (no amplitude, power, cross or error listing found in it); --kind says "
       "which kind it is\n"},
      {{"make.py", "--kind", "p"},
       {},
       "make.py: not a listing of spectrum, so not the power spectrum listing that --kind P says (line 1: "
       "\"#!/usr/bin/env\" is not a number)\n"},
      {{"--kind", "power", "X001C.PRN"},
       {},
       "X001C.PRN: --kind P says a power spectrum listing, but it holds a cross spectrum listing; give --kind C or "
       "leave --kind out\n"},
      {{"X001E.PRN", "--kind", "Error"},
       {},
       "X001E.PRN is an error listing: it is drawn as bands in the picture of its cross "
       "spectrum listing; draw that one: specplot X001C.PRN\n"},
      {{"X001C.PRN", "--kind", "X"}, {}, "--kind needs the kind of the listing: A (amplitude), P (power), C (cross)"},
      {{"X001C.PRN", "--kind"}, {}, "--kind needs the kind of the listing"},
      {{"X001E.PRN"},
       {},
       "X001E.PRN is an error listing: it is drawn as bands in the picture of its cross "
       "spectrum listing; draw that one: specplot X001C.PRN"},
      {{"Z001P.PRN"},
       {},
       "Z001P.PRN, line 3: 7 fields; a bin line of a power spectrum listing holds 4 fields "
       "(one channel) or 6 (two channels)\n"},
      {{"A001P.PRN"}, {}, "cannot read A001P.PRN: No such file or directory"},
      // Its letter would make it an error listing; that it is missing comes first.
      {{"nothere.PRN"}, {}, "cannot read nothere.PRN: No such file or directory"},
      {{"X001C.PRN", "--csv", "t.csv", "--script"}, {}, "--csv writes a table, not a picture"},
      {{"X001C.PRN", "--unit"}, {}, "--unit needs the name of the unit"},
      {{"X001C.PRN"},
       {{"SPECPLOT_GNUPLOT", "/nonexistent/gnuplot"}},
       "the gnuplot named by SPECPLOT_GNUPLOT, \"/nonexistent/gnuplot\", is not an executable file"},
      {{"X001C.PRN"},
       {{"SPECPLOT_GNUPLOT", ""}, {"PATH", "/nonexistent"}},
       "gnuplot is not installed (no \"gnuplot\" on PATH); specplot draws with it. Install it, on Debian or "
       "Ubuntu: apt-get install gnuplot-nox"},
      {{"X001C.PRN", "-o", "f.png"},
       {{"SPECPLOT_GNUPLOT", "/bin/false"}},
       "/bin/false ended with status 1; f.png was not written"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const auto r = specplot(c.args, w.dir.path(), c.env);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, std::string("specplot: ") + c.message)) << r.err;
    // A message that ends in its line end is the whole of standard error: one line.
    if (std::string(c.message).back() == '\n') {
      EXPECT_EQ(r.err, std::string("specplot: ") + c.message);
    }
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(listDir(w.dir.path()), before);
  }
}

TEST(Specplot, HelpAndScriptWithoutGnuplot) {
  Workspace w;
  const auto help = specplot({"--help"}, w.dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(contains(help.out, "Usage: specplot LISTING [-o PICTURE] [--size WxH] [--script]")) << help.out;
  EXPECT_TRUE(contains(help.out,
                       "Exit status:\n  0  the picture, the script or the table was written\n"
                       "  1  failed (the line on standard error tells why)\n"))
      << help.out;
  EXPECT_EQ(specplot({"-h"}, w.dir.path()).out, help.out);
  const auto version = specplot({"--version"}, w.dir.path());
  EXPECT_EQ(version.status, 0);
  const auto spectrumVersion = runProgram("spectrum", {"--version"}, "", w.dir.path());
  EXPECT_EQ(version.out, "specplot" + spectrumVersion.out.substr(spectrumVersion.out.find(' '))) << version.out;
  // --script needs no gnuplot.
  makeCrossWithCoherence(w);
  const auto r = specplot({"X001C.PRN", "--script"}, w.dir.path(), {{"SPECPLOT_GNUPLOT", "/nonexistent/gnuplot"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fileExists(w.file("X001C.gp")) && fileExists(w.file("X001C.dat")));
  EXPECT_FALSE(fileExists(w.file("X001C.svg")));
}

// An amplitude listing written here whose amplitudes (.12 to .15) and frequencies
// (1 to 6 Hz) each span less than a decade.
std::string narrowAmplitudeListing() {
  std::string text = "     .10000E-19    -20.00000       .13000E+00\r\n";
  for (int k = 1; k <= 6; ++k) {
    char line[120];
    std::snprintf(line, sizeof line, "%11.5f  %11.5f  %15.5E\r\n", k * 1.0, std::log10(k * 1.0), 0.12 + 0.006 * k);
    text += line;
  }
  return text;
}

/// The labels of "set Xtics ('a' 1, 'b' 2)" in a script, for axis "x" or "y".
std::vector<std::string> ticLabels(const std::string& script, const std::string& axis) {
  std::vector<std::string> labels;
  const std::string head = "set " + axis + "tics (";
  const size_t at = script.find(head);
  if (at == std::string::npos) return labels;
  const std::string list = script.substr(at + head.size(), script.find(')', at) - at - head.size());
  for (size_t q = list.find('\''); q != std::string::npos; q = list.find('\'', list.find('\'', q + 1) + 1))
    labels.push_back(list.substr(q + 1, list.find('\'', q + 1) - q - 1));
  return labels;
}

TEST(Specplot, NarrowRangesGetThreeLabelledTicsOnEveryAxis) {
  REQUIRE_GNUPLOT();
  Workspace w;
  writeFile(w.file("Z001A.PRN"), narrowAmplitudeListing());
  w.plot({"Z001A.PRN", "--script"});
  const std::string script = readFile(w.file("Z001A.gp"));
  const auto y = ticLabels(script, "y"), x = ticLabels(script, "x");
  EXPECT_GE(y.size(), 3u) << script;
  EXPECT_GE(x.size(), 3u) << script;
  w.plot({"Z001A.PRN"});
  const auto f = pictureFacts(w.file("Z001A.svg"));
  ASSERT_TRUE(f.ok) << f.report;
  for (const auto& label : y) EXPECT_TRUE(f.hasText(label)) << "y tic " << label << "\n" << f.report;
  for (const auto& label : x) EXPECT_TRUE(f.hasText(label)) << "x tic " << label << "\n" << f.report;
  EXPECT_FALSE(f.hasText("1e-01")) << "the lone decade label";
}

TEST(Specplot, UnitLinearFrequencyAndTheFactorOfTaperingWithoutOverlap) {
  REQUIRE_GNUPLOT();
  Workspace w;
  makeCrossWithCoherence(w);
  w.plot({"X001C.PRN", "--unit", "Pa", "--linear", "--tapered-no-overlap"});
  const auto f = pictureFacts(w.file("X001C.svg"));
  ASSERT_TRUE(f.ok) << f.report;
  EXPECT_TRUE(f.hasText("|G| (Pa²/Hz)")) << f.report;
  EXPECT_FALSE(f.hasText("|G| (unit²/Hz)"));
  EXPECT_TRUE(f.hasText("bands ×√2, tapered without overlap")) << f.report;
  EXPECT_EQ(f.curvesIn('a'), 2);
  w.plot({"X001C.PRN", "--linear", "--script"});
  const std::string script = readFile(w.file("X001C.gp"));
  EXPECT_TRUE(contains(script, "unset logscale x\n")) << script;
  EXPECT_FALSE(contains(script, "\nset logscale x"));
  // Without the option the key does not claim the factor; without bands there is nothing to claim.
  w.plot({"X001C.PRN", "-o", "plain.svg"});
  EXPECT_FALSE(pictureFacts(w.file("plain.svg")).hasText("bands ×√2, tapered without overlap"));
  w.spectrum("A001", fastOneChannelFile(), std::string(kOneChannel) + "P\nN\n");
  w.plot({"A001P.PRN", "--unit", "V", "--tapered-no-overlap"});
  const auto p = pictureFacts(w.file("A001P.svg"));
  EXPECT_TRUE(p.hasText("power spectral density (V²/Hz)")) << p.report;
  EXPECT_FALSE(p.hasText("bands ×√2, tapered without overlap"));
}

TEST(Specplot, ListingNamesMatchRegardlessOfCase) {
  REQUIRE_GNUPLOT();
  Workspace w;
  makeCrossWithCoherence(w);
  const auto r = w.plot({"x001c.prn"});
  EXPECT_TRUE(contains(r.out, "wrote X001C.svg")) << r.out;
  const auto f = pictureFacts(w.file("X001C.svg"));
  ASSERT_TRUE(f.ok) << f.report;
  EXPECT_TRUE(f.hasText("X001C.PRN: cross spectrum with coherence, Δf = 1.00000 Hz")) << f.report;
  EXPECT_EQ(f.curvesIn('a'), 2) << "the error listing is found the same way";
}

/// A comma-separated table as specplot writes it: comments, header, rows of cells.
struct Csv {
  std::vector<std::string> comments, header;
  std::vector<std::vector<std::string>> rows;
};

Csv readCsv(const std::string& text) {
  Csv t;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("# ", 0) == 0) {
      EXPECT_TRUE(t.header.empty()) << "comments come first";
      t.comments.push_back(line.substr(2));
      continue;
    }
    std::vector<std::string> cells;
    std::istringstream fields(line);
    std::string cell;
    while (std::getline(fields, cell, ',')) cells.push_back(cell);
    (t.header.empty() ? t.header : (t.rows.emplace_back(), t.rows.back())) = cells;
  }
  return t;
}

/// A cell read back; "nan" must stand for a field of asterisks, every other cell is a number.
double cellValue(const std::string& cell) {
  if (cell == "nan") return std::nan("");
  char* end = nullptr;
  const double v = std::strtod(cell.c_str(), &end);
  EXPECT_EQ(*end, '\0') << cell;
  return v;
}

bool sameNumber(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Listings of spectrum under other names: each is read as the kind of its lines (the
// first comment of the table names it), --kind that agrees changes nothing, and the
// error listing lies beside a cross listing whose name has a C before the extension.
TEST(Specplot, RenamedListingsAreReadAsTheirKind) {
  Workspace w;
  w.spectrum("A001", fastOneChannelFile(), std::string(kOneChannel) + "P\nN\n");
  w.spectrum("A001", fastOneChannelFile(), std::string(kOneChannel) + "A\nN\n");
  makeCrossWithCoherence(w);
  struct Case {
    const char* listing;
    const char* renamed;
    const char* kind;
    const char* option;
  };
  // "power.e" ends in the letter of the error listing, "spec.c" in that of the cross listing.
  const Case cases[] = {
      {"A001P.PRN", "run3.txt", "power spectrum listing", "p"},
      {"A001A.PRN", "power.e", "amplitude spectrum listing", "amplitude"},
      {"X001C.PRN", "spec.p", "cross spectrum listing", "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.renamed);
    writeFile(w.file(c.renamed), readFile(w.file(c.listing)));
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--kind", c.option}}) {
      std::vector<std::string> args{"--csv", "t.csv", c.renamed};
      args.insert(args.end(), extra.begin(), extra.end());
      const auto r = w.plot(args);
      EXPECT_EQ(r.err, "");
      const std::string table = readFile(w.file("t.csv"));
      EXPECT_EQ(table.substr(0, table.find('\n')), std::string("# ") + c.renamed + ": " + c.kind);
      // The same rows as under a name of its kind (with no error listing beside it).
      const std::string ownName = std::string("own") + c.listing[4] + ".PRN";
      writeFile(w.file(ownName), readFile(w.file(c.listing)));
      w.plot({"--csv", "own.csv", ownName});
      const std::string own = readFile(w.file("own.csv"));
      EXPECT_EQ(table.substr(table.find('\n')), own.substr(own.find('\n')));
    }
  }
  // The error listing: beside "spec.p" there is none to find, though X001E.PRN is there;
  // beside "runC.txt" it is "runE.txt".
  const size_t without = readCsv(readFile(w.file("t.csv"))).header.size();
  EXPECT_EQ(without, 7u);
  writeFile(w.file("runC.txt"), readFile(w.file("X001C.PRN")));
  writeFile(w.file("runE.txt"), readFile(w.file("X001E.PRN")));
  w.plot({"--csv", "t.csv", "runc.txt"});
  const Csv t = readCsv(readFile(w.file("t.csv")));
  EXPECT_EQ(t.header.size(), without + 3);
  ASSERT_GE(t.comments.size(), 2u);
  EXPECT_TRUE(contains(t.comments[1], "runE.txt")) << t.comments[1];
}

// Every kind of listing: line 1 in the comments, the header for the kind, a row per
// bin whose cells read back as the listing's fields (and the error listing's, joined).
TEST(Specplot, CsvOfEveryListingKindReadsBackAsTheListing) {
  Workspace w;
  w.spectrum("A001", fastOneChannelFile(), std::string(kOneChannel) + "P\nN\n");
  w.spectrum("B001", fastOneChannelFile(), std::string(kOneChannel) + "A\nN\n");
  w.spectrum("X001", twoChannelFile(), std::string(kTwoChannels) + "P\nN\n");
  w.spectrum("X001", twoChannelFile(), std::string(kTwoChannels) + "A\nN\n");
  w.spectrum("Y001", twoChannelFile(), std::string(kTwoChannels) + "C\nN\nN\n");
  makeCrossWithCoherence(w);
  struct Case {
    const char* listing;
    std::vector<std::string> head;  // the names of line 1's comments
    std::string header;
    const char* errors;  // the error listing joined, or null
  };
  const Case cases[] = {
      {"A001P.PRN", {"mean", "rms"}, "frequency_hz,log10_frequency,psd_unit2_per_hz,log10_psd", nullptr},
      {"B001A.PRN",
       {"", "", "zero_frequency_amplitude_unit_s"},
       "frequency_hz,log10_frequency,amplitude_unit_s",
       nullptr},
      {"X001P.PRN",
       {"mean_1", "rms_1", "mean_2", "rms_2"},
       "frequency_hz,log10_frequency,psd_1_unit2_per_hz,log10_psd_1,psd_2_unit2_per_hz,log10_psd_2",
       nullptr},
      {"X001A.PRN",
       {"", "", "zero_frequency_amplitude_1_unit_s", "zero_frequency_amplitude_2_unit_s"},
       "frequency_hz,log10_frequency,amplitude_1_unit_s,amplitude_2_unit_s",
       nullptr},
      {"Y001C.PRN",
       {"Rxy(0)"},
       "frequency_hz,log10_frequency,magnitude_unit2_per_hz,log10_magnitude,phase_rad",
       nullptr},
      {"X001C.PRN",
       {"Rxy(0)"},
       "frequency_hz,log10_frequency,magnitude_unit2_per_hz,log10_magnitude,phase_rad,adjusted_phase_rad,"
       "coherence,magnitude_random_error,phase_standard_deviation_deg,coherence_random_error",
       "X001E.PRN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listing);
    const auto r = w.plot({"--csv", "t.csv", c.listing});
    EXPECT_EQ(r.out, "specplot: wrote t.csv\n");
    const std::string text = readFile(w.file("t.csv"));
    EXPECT_EQ(text.find('\r'), std::string::npos) << "LF line ends";
    const Csv t = readCsv(text);
    const auto lines = listingLines(readFile(w.file(c.listing)));
    const bool amplitude = std::string(c.listing).find("A.PRN") != std::string::npos;
    const size_t first = amplitude ? 1 : 2;
    // Line 1's fields as "name = value" comments, after the name and kind (and the error listing).
    const auto head = numbers(lines[0]);
    std::vector<std::string> want;
    for (size_t k = 0; k < c.head.size(); ++k)
      if (!c.head[k].empty()) want.push_back(c.head[k] + " = " + std::to_string(k));
    ASSERT_EQ(t.comments.size(), want.size() + (c.errors ? 2 : 1)) << text.substr(0, 400);
    for (size_t k = 0, n = c.errors ? 2 : 1; k < c.head.size(); ++k) {
      if (c.head[k].empty()) continue;
      const std::string& comment = t.comments[n++];
      ASSERT_EQ(comment.substr(0, c.head[k].size() + 3), c.head[k] + " = ") << comment;
      EXPECT_TRUE(sameNumber(cellValue(comment.substr(c.head[k].size() + 3)), head[k])) << comment;
    }
    std::vector<std::string> header;
    std::istringstream names(c.header);
    for (std::string n; std::getline(names, n, ',');) header.push_back(n);
    EXPECT_EQ(t.header, header);
    ASSERT_EQ(t.rows.size(), lines.size() - first);
    const auto errorLines = c.errors ? listingLines(readFile(w.file(c.errors))) : std::vector<std::string>{};
    int asterisks = 0;
    for (size_t b = 0; b < t.rows.size(); ++b) {
      std::vector<double> fields = numbers(lines[first + b]);
      if (c.errors) {
        const auto e = numbers(errorLines[b]);
        fields.insert(fields.end(), e.begin() + 2, e.end());
      }
      ASSERT_EQ(t.rows[b].size(), header.size()) << "bin " << b + 1;
      for (size_t k = 0; k < fields.size(); ++k) {
        EXPECT_TRUE(sameNumber(cellValue(t.rows[b][k]), fields[k])) << "bin " << b + 1 << " column " << header[k];
        if (std::isnan(fields[k])) ++asterisks;
      }
    }
    if (std::string(c.listing) == "A001P.PRN" || c.errors) {
      EXPECT_GT(asterisks, 0) << "asterisks exercised";
    }
  }
}

// A small listing written here: the three-digit exponent form without its "E" and a
// field of asterisks.
TEST(Specplot, CsvWritesEveryExponentFormAsANumber) {
  Workspace w;
  writeFile(w.file("Z001P.PRN"),
            "    2.50000  ***********\r\n\r\n"
            "     .50000      -.30103      .12345-100   -100.90849\r\n"
            "    1.00000       .00000  ***************  ***************\r\n"
            "    1.50000       .17609      .67890E-03     -3.16819\r\n");
  w.plot({"Z001P.PRN", "--csv", "z.csv"});
  EXPECT_EQ(readFile(w.file("z.csv")),
            "# Z001P.PRN: power spectrum listing\n# mean = 2.50000\n# rms = nan\n"
            "frequency_hz,log10_frequency,psd_unit2_per_hz,log10_psd\n"
            ".50000,-.30103,.12345E-100,-100.90849\n1.00000,.00000,nan,nan\n1.50000,.17609,.67890E-03,-3.16819\n");
  EXPECT_EQ(cellValue(".12345E-100"), 1.2345e-101);
}

// No output may replace an input, whatever its name: the same device and inode refuse it.
TEST(Specplot, NoOutputReplacesItsOwnInput) {
  Workspace w;
  makeCrossWithCoherence(w);
  w.spectrum("A001", fastOneChannelFile(), std::string(kOneChannel) + "P\nN\n");
  ASSERT_EQ(std::rename(w.file("A001P.PRN").c_str(), w.file("Z001P.dat").c_str()), 0);
  writeFile(w.file("Z001C.gp"), readFile(w.file("X001C.PRN")));
  ASSERT_EQ(::link(w.file("X001C.PRN").c_str(), w.file("hard.svg").c_str()), 0);
  ASSERT_EQ(::symlink("X001E.PRN", w.file("soft.csv").c_str()), 0);
  const std::vector<std::string> before = listDir(w.dir.path());
  struct Case {
    std::vector<std::string> args;
    const char* message;
    const char* input;
  };
  const Case cases[] = {
      {{"Z001P.dat", "--script"}, "the data file Z001P.dat would replace the listing Z001P.dat", "Z001P.dat"},
      {{"Z001C.gp", "--script"}, "the script Z001C.gp would replace the listing Z001C.gp", "Z001C.gp"},
      {{"X001C.PRN", "-o", "hard.svg"}, "the picture hard.svg would replace the listing X001C.PRN", "X001C.PRN"},
      {{"X001C.PRN", "-o", "hard.svg", "--script"},
       "the picture hard.svg would replace the listing X001C.PRN",
       "X001C.PRN"},
      {{"X001C.PRN", "--csv", "X001E.PRN"}, "the table X001E.PRN would replace the listing X001E.PRN", "X001E.PRN"},
      {{"X001C.PRN", "--csv", "soft.csv"}, "the table soft.csv would replace the listing X001E.PRN", "X001E.PRN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string input = readFile(w.file(c.input));
    const auto r = specplot(c.args, w.dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, std::string("specplot: ") + c.message)) << r.err;
    EXPECT_EQ(readFile(w.file(c.input)), input);
    EXPECT_EQ(listDir(w.dir.path()), before);
  }
}

// A name that starts with "-" is suggested as "./-…", which gnuplot runs; a frequency
// whose logarithm overflows is a gap in the data, and no range of the script is infinite
// ("inf" is no number to gnuplot).
TEST(Specplot, DashNamesAndInfiniteValues) {
  REQUIRE_GNUPLOT();
  Workspace w;
  writeFile(w.file("-001P.PRN"),
            "    2.50000      .70000\r\n\r\n"
            "    1.00000       .00000      .10000E-01     -2.00000\r\n"
            "    2.00000       .30103      .20000E-01     -1.69897\r\n"
            "***********    400.00000      .30000E-01     -1.52288\r\n");
  const auto r = w.plot({"./-001P.PRN", "--script"});
  EXPECT_TRUE(contains(r.out, "gnuplot ./-001P.gp\n")) << r.out;
  const std::string command = r.out.substr(r.out.find(": cd ") + 2);
  const auto g = plotsupport::runCommand({"sh", "-c", command}, w.dir.path());
  EXPECT_EQ(g.status, 0) << command << g.err;
  EXPECT_TRUE(pictureFacts(w.file("-001P.svg")).ok);
  const auto rows = dataRows(w.file("-001P.dat"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(std::isnan(rows[2][0]));
  EXPECT_EQ(readFile(w.file("-001P.dat")).find("inf"), std::string::npos);
  w.plot({"./-001P.PRN", "-o", "direct.svg"});
  EXPECT_TRUE(pictureFacts(w.file("direct.svg")).ok);
  // A density near the largest double: the axis's margin must not make its range infinite.
  writeFile(w.file("Y001P.PRN"),
            "    2.50000      .70000\r\n\r\n"
            "    1.00000       .00000      .10000E-01     -2.00000\r\n"
            "    2.00000       .30103      .90000E+308    308.00000\r\n"
            "    3.00000       .47712      .30000E-01     -1.52288\r\n");
  w.plot({"Y001P.PRN", "--script"});
  const std::string script = readFile(w.file("Y001P.gp"));
  EXPECT_EQ(script.find("inf"), std::string::npos) << script;
  EXPECT_EQ(script.find("NaN]"), std::string::npos) << script;
  w.plot({"Y001P.PRN"});
  EXPECT_TRUE(pictureFacts(w.file("Y001P.svg")).ok);
}

}  // namespace
