// The file selection of spectrum: the command-line stems, or the consecutive or arbitrary dialogue.
#include "selection.h"

#include "common/answers.h"
#include "common/console.h"
#include "common/ending.h"
#include "common/fields.h"
#include "common/names.h"

namespace spectrum {
namespace {

using fields::Line;

/// Most files of an arbitrary selection.
constexpr int16_t kMaxArbitraryFiles = 100;
/// Most stems taken from the command line.
constexpr size_t kMaxCommandStems = 5;

// Knows upper-case ASCII letters only, so commandStem converts its text before asking.
bool isLetter(char c) { return c >= 'A' && c <= 'Z'; }

/// The stem of argument i as four upper-case characters, checked to begin with a letter.
std::string commandStem(const std::string& arg, int i) {
  // Padding comes before the letter test so that stem[0] can be read even for an empty argument.
  std::string stem = names::upper(names::pad(arg, 4));
  if (!isLetter(stem[0])) {
    console::out().write(Line()
                             .slash()
                             .x(1)
                             .t("Filename ")
                             .i(i, 1)
                             .t(" on the command line began with")
                             .slash()
                             .x(1)
                             .t("the nonalphabetic character ")
                             .t(stem.substr(0, 1))
                             .t(".")
                             .slash());
    ending::reenterCommandLine();
  }
  return stem;
}

// Fills IFIL with the numbers in the order entered, duplicates included, and tracks their extremes
// in NLOW and NHIGH.
void askArbitrary(Selection& s) {
  console::Console& con = console::out();
  for (;;) {
    con.write(answers::promptHere("Enter number of files to process : "));
    s.NFILES = answers::readInt16();
    con.write(Line());
    // Only a count above the limit is asked for again; zero or a negative count leaves the loop
    // and ends the run just below, before it could be cast to a huge size for IFIL.
    if (s.NFILES <= kMaxArbitraryFiles) break;
    con.write(Line().x(1).t("# files must be .LE. ").i(kMaxArbitraryFiles, 3).t(".").slash().slash());
  }
  if (s.NFILES <= 0) ending::aborting("Problem allocating storage for IFIL.  Aborting ...");
  s.IFIL.assign(static_cast<size_t>(s.NFILES), 0);
  // The starting values are crossed so that entries can pull them apart: 7, 3, 12 takes NLOW
  // through 7, 3, 3 and NHIGH through 7, 7, 12.
  s.NLOW = 100;
  s.NHIGH = 1;
  for (int i = 1; i <= s.NFILES; ++i) {
    con.write(Line().x(1).t("Enter last digits of file ").i(i, 2).t(" : ").dollar());
    int16_t number = answers::readInt16();
    s.IFIL[static_cast<size_t>(i - 1)] = number;
    if (number < s.NLOW) s.NLOW = number;
    if (number > s.NHIGH) s.NHIGH = number;
  }
  con.write(Line());
  // In this mode NFIRST and NLAST are 1-based positions in IFIL, not file numbers; fileNumber
  // turns a position into the number entered there.
  s.NFIRST = 1;
  s.NLAST = s.NFILES;
  // Ten numbers to a line: the first line starts at column 13, under the end
  // of "Files are : "; further lines start with the numbers themselves, their
  // first column being the line's control character.
  Line list;
  list.x(1).t("Files are : ").slash().x(13);
  for (size_t k = 0; k < s.IFIL.size(); ++k) {
    // Testing k > 0 keeps a break from coming before the first number; with 12 numbers the only
    // break comes before the eleventh, at k = 10.
    if (k > 0 && k % 10 == 0) list.slash();
    list.i(s.IFIL[k], 2).x(2);
  }
  con.write(list.slash());
}

// Asks until the range is ascending and its file count fits NFILES; a single file is given by
// entering the same number twice.
void askConsecutive(Selection& s) {
  console::Console& con = console::out();
  for (;;) {
    con.write(answers::promptHere("Enter starting & ending data file # : "));
    // The limits passed here are those of int16_t, so the two casts below lose nothing.
    std::vector<int32_t> range = answers::readIntegers(2, -32768, 32767);
    s.NFIRST = static_cast<int16_t>(range[0]);
    s.NLAST = static_cast<int16_t>(range[1]);
    // The file count is a 16-bit integer: a range of more than 32767 files does not fit it.
    if (s.NLAST >= s.NFIRST && s.NLAST - s.NFIRST < 32767) break;
    if (s.NLAST < s.NFIRST)
      con.write(Line().x(1).t("Ending data file # >= Starting data file #."));
    else
      con.write(Line().x(1).t("At most 32767 data files in one run."));
  }
  con.write(Line());
  s.NFILES = static_cast<int16_t>(s.NLAST - s.NFIRST + 1);
}

}  // namespace

// Checks each stem in turn and stores its full name, so the names in commandNames stand in
// argument order. Surplus stems are announced and dropped before the loop, and are therefore never
// checked.
Selection selectFromCommandLine(const std::vector<std::string>& args, const Config& config) {
  Selection s;
  size_t n = args.size();
  if (n > kMaxCommandStems) {
    console::out().write(Line()
                             .slash()
                             .x(1)
                             .t("The routine is currently set to recognize up to ")
                             .slash()
                             .x(1)
                             .i(kMaxCommandStems, 1)
                             .t(" filenames on the command line and will")
                             .slash()
                             .x(1)
                             .t("proceed with these filenames only."));
    n = kMaxCommandStems;
  }
  // Declared outside the loop because its last value is still needed afterwards for LETTER.
  std::string stem;
  for (size_t i = 1; i <= n; ++i) {
    stem = commandStem(args[i - 1], static_cast<int>(i));
    std::string name = names::pad(config.dataPrefix() + stem + ".DAT");
    if (!names::exists(name)) {
      console::out().write(Line().slash().x(1).t("Cannot find file : ").t(names::shown(name)).slash());
      ending::reenterCommandLine();
    }
    s.commandNames.push_back(name);
  }
  s.mode = SelectionMode::commandLine;
  s.NFILES = static_cast<int16_t>(n);
  s.NFIRST = 1;
  s.NLAST = static_cast<int16_t>(n);
  // The last stem accepted decides the letter, and with it the coefficient files of the whole run:
  // stems ABCD and XYZ1 give X.
  s.LETTER = stem[0];
  return s;
}

Selection selectInteractively() {
  Selection s;
  char mode = answers::askLetter(answers::prompt("Process files (C)onsecutively"
                                                 " or in an (A)rbitrary order : "),
                                 "CA", answers::EmptyLineAfter::everyAnswer);
  s.mode = mode == 'C' ? SelectionMode::consecutive : SelectionMode::arbitrary;
  if (s.mode == SelectionMode::arbitrary)
    askArbitrary(s);
  else
    askConsecutive(s);
  s.LETTER = answers::askAlphabetic(answers::promptHere("Enter first letter of data file : "));
  return s;
}

// Needs LETTER to be set, so it follows either selection function. The order of the names matches
// the members of CoefNames: binary1, ascii1, binary2, ascii2.
CoefNames coefficientNames(const Selection& selection, const Config& config) {
  std::string base = config.dataPrefix() + selection.LETTER;
  return {names::pad(base + "CON.DAT"), names::pad(base + "CON.PRN"), names::pad(base + "CON2.DAT"),
          names::pad(base + "CON2.PRN")};
}

// For arbitrary mode k must lie from 1 to NFILES, as it indexes IFIL unchecked: with 7, 3, 12
// entered, k = 2 gives 3. A consecutive range of 5 to 9 has k = 5 stand for file 5 itself.
int16_t fileNumber(const Selection& selection, int k) {
  if (selection.mode == SelectionMode::arbitrary) return selection.IFIL[static_cast<size_t>(k - 1)];
  return static_cast<int16_t>(k);
}

}  // namespace spectrum
