// Reading listings: the field forms (asterisks as missing values), the letter of
// the file name, the kind from the layout whatever the name or as --kind says it,
// and the layouts of each kind with the messages for files that are none of them.
#include "specplot/listing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "run_program.h"

namespace {

using listing::Kind;
using testsupport::TempDir;
using testsupport::writeFile;

// Checks parseField row by row: its return value says whether the text is a field at all, and the
// optional in Field says whether a number came with it. A run of asterisks is thus a valid field
// with an empty value, while "1.0*", which mixes both, is refused, as are "nan" and "inf".
TEST(SpecplotListing, FieldForms) {
  // `missing` is compared only when `valid` is true, and `value` only when the field is also not
  // missing; the other rows hold fillers there.
  struct Case {
    const char* text;
    bool valid;
    bool missing;
    double value;
  };
  // Where the E is left out, the sign starts the exponent: "-.98765+100" is -0.98765 times 10 to
  // the 100th, or -9.8765e99.
  const Case cases[] = {
      {"-.00000", true, false, 0.0},
      {"1.95312", true, false, 1.95312},
      {"-13.045", true, false, -13.045},
      {".10733E-04", true, false, 1.0733e-5},
      {"1.23450E+02", true, false, 123.45},
      {".12345-100", true, false, 1.2345e-101},  // three-digit exponent, no "E"
      {"-.98765+100", true, false, -9.8765e99},
      {"***********", true, true, 0.0},
      {"******", true, true, 0.0},
      {"abc", false, false, 0.0},
      {"1.2.3", false, false, 0.0},
      {"nan", false, false, 0.0},
      {"inf", false, false, 0.0},
      {"-", false, false, 0.0},
      {"1.0*", false, false, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    listing::Field f;
    // An ASSERT leaves the whole test, so the rows after a failing one are not run.
    ASSERT_EQ(listing::parseField(c.text, f), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(f.text, c.text);
    ASSERT_EQ(!f.value.has_value(), c.missing);
    if (!c.missing) {
      // The tolerance is relative, since the values run from 1e-101 to 1e99. For an expected 0.0
      // it becomes zero, so "-.00000" must give exactly zero; negative zero passes too.
      EXPECT_NEAR(*f.value, c.value, std::fabs(c.value) * 1e-12);
    }
  }
}

TEST(SpecplotListing, KindFromTheLetterBeforeTheExtension) {
  // Either case of the letter counts, and the extension may be .LST or absent. Dots in folder
  // names must not be taken for the extension, and only the last dot of the name starts it:
  // "A001P.PRN.bak" has N before it, so it is unknown.
  const std::pair<const char*, Kind> cases[] = {
      {"N001C.PRN", Kind::cross},       {"some.dir/a001p.prn", Kind::power},
      {"A001A.LST", Kind::amplitude},   {"N001E.PRN", Kind::error},
      {"A001P", Kind::power},           {"/tmp/x.y/NOTES.TXT", Kind::unknown},
      {"A001P.PRN.bak", Kind::unknown}, {".PRN", Kind::unknown},
      {"dir/", Kind::unknown},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(listing::kindOf(name), kind) << name;
  // The new letter takes the case of the one it replaces: 'E' turns n001c into n001e.
  EXPECT_EQ(listing::withLetter("dir.x/n001c.prn", 'E'), "dir.x/n001e.prn");
  EXPECT_EQ(listing::withLetter("N001C.PRN", 'E'), "N001E.PRN");
}

// Each layout, and what the reader says of a file that breaks it. Lines end in CR LF
// as spectrum writes them, except where a case says otherwise.
TEST(SpecplotListing, LayoutsAndTheirFaults) {
  const std::string power1 = "     .50000      1.22474  \r\n\r\n";
  const std::string bin4 = "    1.00000       .00000           .49336E-16      -16.307    \r\n";
  const std::string bin6 = "    1.00000      .00000      .49336E-16   -16.30684      .14248E-15   -15.84626\r\n";
  const std::string ampHead1 = "     .10000E-19      -20.000           .13039E-07  \r\n";
  const std::string ampHead2 = "     .10000E-19      -20.000           .13039E-07       .00000      \r\n";
  const std::string cross = "     .50000    \r\n\r\n";
  const std::string bin5 = "    1.00000      .00000      .78062E-16   -16.10756      .94004\r\n";
  const std::string bin7 =
      "    1.00000      .00000      .78062E-16   -16.10756      .94004      .94004      .86691    \r\n";
  struct Case {
    const char* name;
    std::string text;
    int channels;  // 0: the read fails
    bool coherence;
    const char* message;        // part of the message when it fails
    Kind kind = Kind::unknown;  // when it is read: the kind, if not the name's
  };
  const Case cases[] = {
      {"A001P.PRN", power1 + bin4 + bin4, 1, false, ""},
      {"A001P.PRN", "  1.0  2.0  3.0  4.0\r\n\r\n" + bin6, 2, false, ""},
      {"A001P.PRN", "  1.0  2.0\n\n    1.0  .0  .5E-01  -1.3\n", 1, false, ""},  // LF alone also ends a line
      {"A001P.PRN", power1 + bin4 + "\r\n\r\n", 1, false, ""},                   // empty lines at the end
      {"A001P.PRN", "  1.0  2.0  3.0  4.0\r\n\r\n" + bin4, 0, false, "line 1: 4 fields"},
      {"A001P.PRN", "  1.0  2.0\r\n" + bin4 + bin4, 0, false, "line 2: not empty"},
      {"A001P.PRN", power1 + bin4 + bin6, 0, false, "line 4: 6 fields"},
      {"A001P.PRN", power1 + bin4 + "    2.0  .3  x  -1.0\r\n", 0, false, "line 4: \"x\" is not a number"},
      {"A001P.PRN", power1, 0, false, "no frequency bin lines"},
      {"A001P.PRN", "", 0, false, "the file is empty"},
      {"A001A.PRN", ampHead1 + "    1.00000       .00000           .49280E-08\r\n", 1, false, ""},
      {"A001A.PRN", ampHead2 + "    1.00000       .00000           .49280E-08       .84000E-08\r\n", 2, false, ""},
      {"A001A.PRN", "     .50000      -20.000           .13039E-07  \r\n    1.0  .0  .4\r\n", 0, false,
       "not the zero-frequency line"},
      {"A001A.PRN", "  1.0  2.0\r\n" + bin4, 0, false, "not the zero-frequency line"},  // power without line 2
      {"A001A.PRN", power1 + bin4, 1, false, "", Kind::power},                          // the layout wins over the name
      {"N001C.PRN", cross + bin5 + bin5, 1, false, ""},
      {"N001C.PRN", cross + bin7, 1, true, ""},
      {"N001C.PRN", cross + bin6, 0, false, "line 3: 6 fields"},
      {"N001C.PRN", cross + bin5 + bin7, 0, false, "line 4: 7 fields; a bin line of a cross spectrum listing"},
      {"N001C.PRN", power1 + bin4, 1, false, "", Kind::power},
      {"N001E.PRN", bin5, 0, false, "error listing"},
      {"N001E.PRN", bin5 + bin4, 0, false, "error listing"},  // named so, of numbers, in no layout
      {"NOTES.TXT", bin5, 0, false, "NOTES.TXT is an error listing"},
      {"NOTES.TXT", power1 + bin4 + bin6, 0, false, "NOTES.TXT: not a listing of spectrum"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.text);
    writeFile(dir.file(c.name), c.text);
    std::string error;
    const auto l = listing::read(dir.file(c.name), error);
    if (c.channels == 0) {
      EXPECT_FALSE(l);
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(l) << error;
    EXPECT_EQ(l->kind, c.kind == Kind::unknown ? listing::kindOf(c.name) : c.kind);
    EXPECT_EQ(l->channels, c.channels);
    EXPECT_EQ(l->coherence, c.coherence);
  }
}

// Each kind under names that say no kind or another one, and as --kind says it: the
// layout decides; a --kind that the layout contradicts names both kinds; a file that
// is no listing says so, with --kind or without.
// The reader tells the layouts of a kind apart by the fields of a bin line, and
// tables and figures find a quantity by its name: within a kind no two layouts
// may hold as many bin fields, and within a line no quantity or table name may
// come twice. Every bin line starts with the frequency and its logarithm.
TEST(SpecplotListing, TheLayoutTablesKeepTheirLayoutsApart) {
  for (Kind kind : {Kind::amplitude, Kind::power, Kind::cross, Kind::error}) {
    SCOPED_TRACE(listing::kindName(kind));
    std::set<size_t> binCounts;
    for (const listinglayout::Layout& layout : listing::layoutsOf(kind)) {
      SCOPED_TRACE(layout.variant);
      EXPECT_TRUE(binCounts.insert(layout.bin.size()).second);
      EXPECT_EQ(layout.bin.fieldOf(listinglayout::Quantity::frequency), 0);
      EXPECT_EQ(layout.bin.fieldOf(listinglayout::Quantity::logFrequency), 1);
      for (const listinglayout::Columns* line : {&layout.head, &layout.bin}) {
        std::set<std::string> names;
        for (size_t k = 0; k < line->size(); ++k) {
          const listinglayout::Column& column = (*line)[k];
          EXPECT_EQ(line->fieldOf(column.quantity), static_cast<int>(k));
          if (*column.name != '\0') {
            EXPECT_TRUE(names.insert(listinglayout::tableName(column)).second);
          }
        }
      }
    }
    EXPECT_FALSE(binCounts.empty());
  }
}

TEST(SpecplotListing, KindFromTheLayoutOrAsTold) {
  const std::string amplitude =
      "     .10000E-19      -20.000           .13039E-07  \r\n    1.00000       .00000           .49280E-08\r\n";
  const std::string power = "     .50000      1.22474  \r\n\r\n    1.00000       .00000    .49336E-16      -16.307\r\n";
  const std::string cross =
      "     .50000    \r\n\r\n    1.00000      .00000      .78062E-16   -16.10756      .94004\r\n";
  const std::string errors = "    1.00000       .00000       .75945     11.22455       .14294  \r\n";
  const std::string python = "#!/usr/bin/env python3\nimport sys\nprint(sys.argv)\n";
  struct Case {
    const char* name;
    std::string text;
    Kind told;
    Kind kind;            // unknown: the read fails
    const char* message;  // the whole message after the path, when it fails
  };
  const Case cases[] = {
      {"run3.txt", amplitude, Kind::unknown, Kind::amplitude, ""},
      {"run3.txt", power, Kind::unknown, Kind::power, ""},
      {"run3.txt", cross, Kind::unknown, Kind::cross, ""},
      {"data", power, Kind::unknown, Kind::power, ""},  // no extension, "a" at the end
      {"N001C.PRN", amplitude, Kind::unknown, Kind::amplitude, ""},
      {"make.py", cross, Kind::unknown, Kind::cross, ""},
      {"run3.txt", power, Kind::power, Kind::power, ""},
      {"N001A.PRN", power, Kind::power, Kind::power, ""},
      {"make.py", python, Kind::unknown, Kind::unknown,
       ": not a listing of spectrum (no amplitude, power, cross or error listing found in it); --kind says which "
       "kind it is"},
      {"run3.txt", power + "  1.0  2.0\r\n", Kind::unknown, Kind::unknown,
       ": not a listing of spectrum (no amplitude, power, cross or error listing found in it); --kind says which "
       "kind it is"},
      {"run3.txt", power + "  1.0  2.0\r\n", Kind::power, Kind::unknown,
       ", line 4: 2 fields; a bin line of a power spectrum listing holds 4 fields (one channel) or 6 (two channels), "
       "the same on every line"},
      {"make.py", python, Kind::power, Kind::unknown,
       ": not a listing of spectrum, so not the power spectrum listing that --kind P says (line 1: "
       "\"#!/usr/bin/env\" is not a number)"},
      {"make.py", "\n" + cross, Kind::cross, Kind::unknown,
       ": not a listing of spectrum, so not the cross spectrum listing that --kind C says (line 1 is empty)"},
      {"make.py", python, Kind::error, Kind::unknown,
       ": not a listing of spectrum, so not the error listing that --kind E says (line 1: \"#!/usr/bin/env\" is "
       "not a number)"},
      {"N001P.PRN", amplitude, Kind::power, Kind::unknown,
       ": --kind P says a power spectrum listing, but it holds an amplitude spectrum listing; give --kind A or leave "
       "--kind out"},
      {"run3.txt", errors, Kind::cross, Kind::unknown,
       ": --kind C says a cross spectrum listing, but it holds an error listing; give --kind E or leave --kind out"},
      {"run3.txt", errors, Kind::unknown, Kind::unknown,
       " is an error listing: it is drawn as bands in the picture of its cross spectrum listing; draw that one, with "
       "this file beside it named as that one with E in place of its C (xxxxC.PRN, xxxxE.PRN)"},
      {"run3.txt", errors, Kind::error, Kind::unknown,
       " is an error listing: it is drawn as bands in the picture of its cross spectrum listing; draw that one, with "
       "this file beside it named as that one with E in place of its C (xxxxC.PRN, xxxxE.PRN)"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " told " + std::to_string(static_cast<int>(c.told)) + ": " + c.text);
    const std::string path = dir.file(c.name);
    writeFile(path, c.text);
    std::string error;
    const auto l = listing::read(path, error, c.told);
    if (c.kind == Kind::unknown) {
      EXPECT_FALSE(l);
      EXPECT_EQ(error, path + c.message);
      continue;
    }
    ASSERT_TRUE(l) << error;
    EXPECT_EQ(l->kind, c.kind);
    EXPECT_EQ(l->bins.size(), 1u);
  }
}

TEST(SpecplotListing, KindWordsAndTheErrorListingBesideACrossListing) {
  const std::pair<const char*, Kind> words[] = {
      {"A", Kind::amplitude}, {"a", Kind::amplitude},    {"Amplitude", Kind::amplitude}, {"p", Kind::power},
      {"POWER", Kind::power}, {"c", Kind::cross},        {"cross", Kind::cross},         {"E", Kind::error},
      {"error", Kind::error}, {"errors", Kind::unknown}, {"x", Kind::unknown},           {"", Kind::unknown},
      {"amp", Kind::unknown}, {"power ", Kind::unknown},
  };
  for (const auto& [word, kind] : words) EXPECT_EQ(listing::kindNamed(word), kind) << "\"" << word << "\"";
  EXPECT_EQ(listing::errorListingBeside("dir.c/n001c.prn"), "dir.c/n001e.prn");
  EXPECT_EQ(listing::errorListingBeside("N001C.PRN"), "N001E.PRN");
  EXPECT_EQ(listing::errorListingBeside("runC"), "runE");
  EXPECT_EQ(listing::errorListingBeside("run3.txt"), "");
  EXPECT_EQ(listing::errorListingBeside("N001P.PRN"), "");
  EXPECT_EQ(listing::errorListingBeside("dir.c/"), "");
}

// read refuses an error listing but suggests the command for its cross listing, in the same folder
// and letter case; readError accepts the same file.
TEST(SpecplotListing, ErrorListingGivenDirectlyNamesItsCrossListing) {
  TempDir dir;
  writeFile(dir.file("n001e.prn"), "    1.00000       .00000       .75945     11.22455       .14294  \r\n");
  std::string error;
  EXPECT_FALSE(listing::read(dir.file("n001e.prn"), error));
  EXPECT_NE(error.find("specplot " + dir.file("n001c.prn")), std::string::npos) << error;
  const auto e = listing::readError(dir.file("n001e.prn"), error);
  ASSERT_TRUE(e) << error;
  // Must stop the test on failure, because the next line indexes the first bin.
  ASSERT_EQ(e->bins.size(), 1u);
  EXPECT_DOUBLE_EQ(*e->bins[0][3].value, 11.22455);
}

// The name ends in a valid kind letter, so the refusal must come from the file and not from its
// name.
TEST(SpecplotListing, MissingFileSaysSo) {
  std::string error;
  EXPECT_FALSE(listing::read("/nonexistent/A001P.PRN", error));
  EXPECT_NE(error.find("cannot read /nonexistent/A001P.PRN"), std::string::npos) << error;
}

}  // namespace
