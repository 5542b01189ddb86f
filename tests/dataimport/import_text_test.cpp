// dataimport's delimited text: a leading byte-order mark, a time column in
// seconds, milliseconds or microseconds, a delimiter the user names and
// numbers with a decimal comma, a time column on a pipe, and the refusals
// that tell which delimiter was assumed. The expected data files are written
// out by hand from the values in the texts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "import_support.h"
#include "readers/text_source.h"
#include "run_program.h"
#include "test_bytes.h"

namespace {

using namespace importtest;
using testsupport::contains;
using testsupport::TempDir;
using testsupport::writeFile;

/// One channel of 0.5, -0.25, 1.5, -2 in two records of two points, at the given interval.
std::string fourValuesFile(int32_t micros) {
  using testsupport::f32;
  // Each record takes 8 bytes, two 4-byte floats, and there are two of them. All four values are
  // sums of powers of two, so a float holds them exactly and whole files can be compared byte for
  // byte.
  return testsupport::dataHeader(1, 8, 2, micros) + f32(0.5f) + f32(-0.25f) + f32(1.5f) + f32(-2.0f);
}

// The three bytes of U+FEFF in UTF-8. As a plain pointer it must be wrapped in std::string before
// a literal can be appended to it.
const char* const kBom = "\xEF\xBB\xBF";

// Each text spells the same four samples in another layout, so a single expected file, varied only
// in its interval, serves the whole table. A new row must keep those samples in that order.
struct TextCase {
  const char* name;
  std::string text;
  // These come first on the command line; the test appends --points and the two paths itself.
  std::vector<std::string> options;
  int32_t micros;      ///< the interval the data file must hold
  std::string format;  ///< a part of the summary's "Input:" line
};

TEST(DataImportText, ReadsTheValuesExactly) {
  // The interval in micros and the rate in format state the same step twice: rate = 1000000 /
  // micros. In the tab case the times 0, 0.5, 1 and 1.5 ms step by 0.5 ms, which gives 500
  // microseconds and 2000 Hz. Rows with a second column that is no time column pick the sample
  // column with --columns, because the expected file has one channel.
  const std::vector<TextCase> cases = {
      // A byte-order mark must neither make the first row a header nor stick to the first name.
      {"byte-order mark, no header",
       std::string(kBom) + "0.5\n-0.25\n1.5\n-2\n",
       {"--rate", "1000"},
       1000,
       "CSV text, 1000 Hz"},
      {"byte-order mark, header, time column by name",
       std::string(kBom) + "t,x\r\n0,0.5\r\n0.001,-0.25\r\n0.002,1.5\r\n0.003,-2\r\n",
       {"--time-column", "t"},
       1000,
       "CSV text with a header row, times in s from column 't', 1000 Hz"},
      // 1 ms steps: 1000 Hz, not 1 Hz
      {"time column in ms",
       "t,x\n0,0.5\n1,-0.25\n2,1.5\n3,-2\n",
       {"--time-column", "t", "--time-unit", "ms"},
       1000,
       "times in ms from column 't', 1000 Hz"},
      // 125 us steps: 8000 Hz
      {"time column in us, by number, no header",
       "0.5,0\n-0.25,125\n1.5,250\n-2,375\n",
       {"--time-column", "2", "--time-unit", "us"},
       125,
       "CSV text, times in us from column 2, 8000 Hz"},
      // 0,001 s = 1 ms steps, the delimiter guessed as ';' since ',' is the decimal point
      {"semicolons and decimal commas, delimiter given",
       "t;x\n0,000;0,5\n0,001;-0,25\n0,002;1,5\n0,003;-2\n",
       {"--delimiter", ";", "--decimal-comma", "--time-column", "t"},
       1000,
       "CSV text with a header row, decimal commas, times in s from column 't', 1000 Hz"},
      {"semicolons and decimal commas, delimiter guessed",
       "t;x\n0,000;0,5\n0,001;-0,25\n0,002;1,5\n0,003;-2\n",
       {"--decimal-comma", "--time-column", "t"},
       1000,
       "times in s from column 't'"},
      {"tabs and decimal commas, delimiter guessed",
       "x\tt\n0,5\t0\n-0,25\t0,5\n1,5\t1\n-2\t1,5\n",
       {"--decimal-comma", "--time-column", "t", "--time-unit", "ms"},
       500,
       "times in ms from column 't', 2000 Hz"},
      {"blanks and decimal commas, delimiter guessed",
       "  0,5   7\n -0,25  7\n1,5 7\n-2 7\n",
       {"--decimal-comma", "--rate", "1000", "--columns", "1"},
       1000,
       "decimal commas, 1000 Hz"},
      {"bars",
       "x|y\n0.5|9\n-0.25|9\n1.5|9\n-2|9\n",
       {"--delimiter", "|", "--rate", "1000", "--columns", "x"},
       1000,
       "1000 Hz"},
      // A comma in the header does not make "space" split at commas.
      {"space",
       "a,b c\n 0.5   3\n-0.25 3\n1.5   3\n  -2  3\n",
       {"--delimiter", "space", "--rate", "1000", "--columns", "1"},
       1000,
       "with a header row, 1000 Hz"},
      {"tab",
       "x\ty z\n0.5\t3\n-0.25\t3\n1.5\t3\n-2\t3\n",
       {"--delimiter", "tab", "--rate", "1000", "--columns", "x"},
       1000,
       "1000 Hz"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, so that a data file written by an earlier case can't pass for
    // this one's.
    TempDir dir;
    writeFile(dir.file("in.csv"), c.text);
    std::vector<std::string> args = c.options;
    // Two points per record turn the four samples into the two records that fourValuesFile lays
    // out.
    args.insert(args.end(), {"--points", "2", dir.file("in.csv"), dir.file("A001.DAT")});
    ImportRun run = runImport(args);
    EXPECT_EQ(run.status, 0) << run.err;
    // Without a successful run there is no data file worth comparing; going on to the next case
    // still reports on the rest of the table.
    if (run.status != 0) continue;
    EXPECT_EQ(run.err, "");
    // The comparison covers the header too, so a wrong interval, channel count or record count
    // fails here as well as a wrong sample.
    EXPECT_EQ(testsupport::readFile(dir.file("A001.DAT")), fourValuesFile(c.micros));
    EXPECT_TRUE(contains(run.out, c.format)) << run.out;
  }
}

// Runs the same text through standard input twice, first with a time column and then with a given
// rate, to show that the second pass is what a pipe can't serve, not the pipe itself.
TEST(DataImportText, TimeColumnOnAPipeIsRefusedBeforeReading) {
  // The rate of a time column needs a first pass over the whole text, which
  // a pipe cannot give again; with --rate the same pipe streams.
  const std::string text = "t,x\n0,0.5\n0.001,-0.25\n0.002,1.5\n0.003,-2\n";
  TempDir dir;
  testsupport::RunControl control;
  // The text is handed over as standard input and named as /dev/stdin; the relative output name
  // lands in dir, where the run takes place.
  testsupport::RunResult refused = testsupport::runProgramControlled(
      "dataimport", {"--format", "text", "--time-column", "t", "--points", "2", "/dev/stdin", "A001.DAT"}, text,
      dir.path(), control);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "dataimport: /dev/stdin: --time-column reads the input twice and a pipe cannot be read again: write it "
            "to a file first, or give --rate HZ\n");
  // This has to be checked before the second run, which writes the same name in the same folder.
  EXPECT_FALSE(testsupport::fileExists(dir.file("A001.DAT")));

  // Here --columns x leaves the time column out, and --rate 1000 says what its 0.001 s steps would
  // have said, so the result must equal the expected file at 1000 microseconds.
  testsupport::RunResult streamed = testsupport::runProgramControlled(
      "dataimport", {"--format", "text", "--rate", "1000", "--columns", "x", "--points", "2", "/dev/stdin", "A001.DAT"},
      text, dir.path(), control);
  ASSERT_EQ(streamed.status, 0) << streamed.err;
  EXPECT_EQ(testsupport::readFile(dir.file("A001.DAT")), fourValuesFile(1000));
}

// A text with options that must be refused, and the wording that must follow the input's name.
struct TextRefusal {
  const char* name;
  std::string text;
  std::vector<std::string> options;
  // Searched for as a part of the error text, so a row may stop early, as those ending in "is not
  // one printable" do.
  std::string message;  ///< after "NAME: "
};

TEST(DataImportText, RefusalsSayHowTheTextWasRead) {
  const std::string semicolons = "t;x\n0,000;1,5\n0,001;2,5\n";
  const std::vector<TextRefusal> cases = {
      {"semicolons, delimiter guessed",
       semicolons,
       {"--time-column", "t"},
       "there is no column named \"t\" (the columns were split at blanks; --delimiter sets another): the header is "
       "\"t;x\""},
      {"semicolons read at commas",
       "t;x,y\n0;1,5\n",
       {"--time-column", "t"},
       "there is no column named \"t\" (the columns were split at \",\"; --delimiter sets another): the header is "
       "\"t;x,y\""},
      {"column number beyond a wrongly split text",
       "1;2\n3;4\n",
       {"--columns", "2", "--rate", "1000"},
       "there is no column 2: the text has 1 column (split at blanks; --delimiter sets another)"},
      {"decimal comma without --decimal-comma",
       semicolons,
       {"--delimiter", ";", "--time-column", "t"},
       "line 2, column 2: \"1,5\" is not a number (--decimal-comma reads ',' as the decimal point)"},
      {"decimal point with --decimal-comma",
       "x;y\n1,5;2.5\n",
       {"--decimal-comma", "--rate", "1000"},
       "line 2, column 2: \"2.5\" is not a number (with --decimal-comma the decimal point is ',')"},
      {"time cell with a decimal comma",
       "x;t\n1;0,5\n",
       {"--delimiter", ";", "--time-column", "t"},
       "line 2, column 2: \"0,5\" is not a time (--decimal-comma reads ',' as the decimal point)"},
      {"comma as delimiter and decimal point",
       semicolons,
       {"--decimal-comma", "--delimiter", ",", "--rate", "1000"},
       "--decimal-comma makes \",\" the decimal point, so it cannot be the --delimiter too: give ';', tab or space"},
      {"two characters",
       semicolons,
       {"--delimiter", ";;", "--rate", "1000"},
       "--delimiter \";;\" is not one printable character, \"tab\" or \"space\""},
      {"no character", semicolons, {"--delimiter", "", "--rate", "1000"}, "--delimiter \"\" is not one printable"},
      {"a control character",
       semicolons,
       {"--delimiter", "\x01", "--rate", "1000"},
       "--delimiter \"\\x01\" is not one printable"},
      {"a byte beyond ASCII",
       semicolons,
       {"--delimiter", "\xC2\xA7", "--rate", "1000"},
       "--delimiter \"\\xC2\\xA7\" is not one printable"},
      {"uneven steps in ms",
       "t,x\n0,1\n10,1\n20,1\n40,1\n",
       {"--time-column", "t", "--time-unit", "ms"},
       "line 5: the time step 20.000000 ms differs from the first step 10.000000 ms; the time column is not "
       "uniform"},
  };
  for (const TextRefusal& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.file("in.csv"), c.text);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {dir.file("in.csv"), dir.file("A001.DAT")});
    ImportRun run = runImport(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // Program name, input path and message must follow one another directly; this ties the refusal
    // to the file as the user named it.
    EXPECT_TRUE(contains(run.err, "dataimport: " + dir.file("in.csv") + ": " + c.message)) << run.err;
    // The first line end must be the last character, so a refusal that runs on to a second line
    // fails.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line";
    EXPECT_FALSE(testsupport::fileExists(dir.file("A001.DAT")));
  }
}

// Calls the option's parser directly, without starting the program; the second argument says
// whether the decimal comma is on.
TEST(DataImportText, DelimiterNames) {
  // A tab can be given as a word in either case, as a backslash followed by t, or as the character
  // itself, which is awkward to type in a shell.
  const std::vector<std::pair<std::string, char>> named = {
      {",", ','},    {";", ';'},   {"|", '|'},     {"tab", '\t'}, {"TAB", '\t'},
      {"\\t", '\t'}, {"\t", '\t'}, {"space", ' '}, {" ", ' '},    {":", ':'},
  };
  for (const auto& [given, delimiter] : named) EXPECT_EQ(readers::delimiterOption(given, false), delimiter) << given;
  EXPECT_EQ(readers::delimiterOption(";", true), ';');
  // The comma is accepted in the table above and refused here: with the decimal comma on it can't
  // separate columns as well, while the semicolon on the line before stays valid.
  EXPECT_THROW(readers::delimiterOption(",", true), readers::Refusal);
  // A longer word that merely begins with a known name must not be taken for it, nor cut to its
  // first character.
  EXPECT_THROW(readers::delimiterOption("tabs", false), readers::Refusal);
}

}  // namespace
