// The texts and file names of a gnuplot script: gnuplot itself reads each quoted
// text back exactly, never running a command or expanding a macro in it, and no
// file name is taken for a pipe or a data block.
#include "specplot/gnuplot_script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "plot_support.h"
#include "run_program.h"

namespace {

using plotsupport::runCommand;
using testsupport::TempDir;

TEST(SpecplotScript, GnuplotReadsEveryQuotedTextBackExactly) {
  if (!plotsupport::haveGnuplot()) GTEST_SKIP() << "gnuplot is not installed";
  const std::string texts[] = {
      "N001C.PRN",      "it's",          "''",
      "say \"hi\"",     "`touch pwned`", "$(touch pwned2)",
      "@x and @y",      "it's @x",       "'@x' \"`touch pwned3`\" '",
      "back\\slash\\n", "two\nlines",    "tab\there\r",
      "&<svg>&amp;",    "γ² · ε",        "",
  };
  TempDir dir;
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    const std::string script = "x = 'not set'\nprint " + gnuplotscript::quote(t) + "\n";
    const auto r = runCommand({"gnuplot"}, dir.path(), {}, script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, t + "\n");
  }
  EXPECT_TRUE(testsupport::listDir(dir.path()).empty()) << "a quoted text ran a command";
}

TEST(SpecplotScript, FileNamesAreNeverPipesOrDataBlocks) {
  const std::pair<const char*, const char*> cases[] = {
      {"pic.svg", "./pic.svg"},     {"<rm x", "./<rm x"},   {"|cat", "./|cat"},         {"$data", "./$data"},
      {"/abs/p.png", "/abs/p.png"}, {"./p.pdf", "./p.pdf"}, {"../up.svg", "../up.svg"},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(gnuplotscript::safePath(name), safe) << name;
}

TEST(SpecplotScript, DataTextMarksGapsAsNaN) {
  figure::Table t;
  t.names = {"frequency_Hz", "density"};
  t.rows = {{1.0, 0.25}, {2.0, std::numeric_limits<double>::quiet_NaN()}, {100000.0, 1.5e-20}};
  EXPECT_EQ(gnuplotscript::dataText(t), "# frequency_Hz density\n1 0.25\n2 NaN\n100000 1.5e-20\n");
}

// The picture goes to standard output unless the script names its data file and picture.
TEST(SpecplotScript, InlineDataOrNamedFiles) {
  figure::Figure fig;
  fig.title = "T";
  fig.panels.resize(1);
  fig.table.names = {"f", "y"};
  fig.table.rows = {{1.0, 2.0}};
  gnuplotscript::Target inlineTarget;
  const std::string inl = gnuplotscript::script(fig, inlineTarget);
  EXPECT_EQ(inl.find("set output"), std::string::npos);
  EXPECT_NE(inl.find("$listing << EOD\n# f y\n1 2\nEOD\n"), std::string::npos) << inl;
  gnuplotscript::Target files{gnuplotscript::Format::png, "pic's.dat", "pic's.png"};
  const std::string named = gnuplotscript::script(fig, files);
  EXPECT_NE(named.find("set output './pic'.sprintf('%c',39).'s.png'\n"), std::string::npos) << named;
  EXPECT_NE(named.find("data = './pic'.sprintf('%c',39).'s.dat'\n"), std::string::npos) << named;
  EXPECT_EQ(named.find("EOD"), std::string::npos);
}

}  // namespace
