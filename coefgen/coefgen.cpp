// The dialogue, the one read and the one write of the coefficient file creation utility.
#include "coefgen.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <vector>

#include "answers.h"
#include "coeffile.h"
#include "console.h"
#include "datafile.h"
#include "ending.h"
#include "fields.h"
#include "names.h"
#include "replace_file.h"
#include "text_values.h"
#include "utility_dialogue.h"

namespace coefgen {

namespace {

using fields::Line;

console::Console& con() { return console::out(); }

char askLetter() {
  for (;;) {
    con().write(Line().slash()
                    .x(1).t("Enter first letter of data file to")
                    .slash()
                    .x(1).t("which these coefficients will be associated : ")
                    .dollar());
    char c = names::upper(answers::readLetter());
    if (c >= 'A' && c <= 'Z') return c;
    con().write(Line().x(1).t("Enter an alphabetic character (A-Z).").slash());
  }
}

int16_t askChannel() {
  for (;;) {
    con().write(utility::prompt("Are these coefficients for channel (1 or 2) : "));
    int16_t n = answers::readInt16();
    if (n == 1 || n == 2) return n;
  }
}

// The sets and starting file questions, asked again until they fit together.
void askSets(Settings& s) {
  for (;;) {
    for (;;) {
      con().write(utility::prompt("Enter # of sets of coefficients : "));
      s.NUMSETS = answers::readInt16();
      if (s.NUMSETS <= kMaxSets) break;
      con().write(Line().slash().x(1).t("Current maximum number of sets = ").i(kMaxSets, 3));
    }
    con().write(utility::prompt("Enter starting file number : "));
    s.NSTART = answers::readInt16();
    if (int32_t{s.NUMSETS} + s.NSTART - 1 <= kMaxSets) return;
    con().write(Line().slash()
                    .x(1).t("Your choice of number of sets and")
                    .slash()
                    .x(1).t("starting file number must satisfy")
                    .slash()
                    .x(1).t("NUMSETS + NSTART - 1 <= ").i(kMaxSets, 3));
  }
}

// Closes both files (discarding the output) and ends with the message and
// the system's reason (an errno value; 0 for none).
[[noreturn]] void fail(std::FILE* in, replacefile::ReplacementFile& out, const char* message,
                       int reason = 0) {
  std::fclose(in);
  out.discard();
  utility::fileFailure(message, reason);
}

}  // namespace

std::string outputName(const Settings& s) {
  return std::string(1, s.letter) + (s.channel == 1 ? "CON.DAT" : "CON2.DAT");
}

Settings askSettings() {
  Settings s;
  s.letter = askLetter();
  s.channel = askChannel();
  askSets(s);
  s.stem = datafile::askStem(utility::prompt("Enter ASCII input file name (4 chars) : "));
  return s;
}

void convert(const Settings& s) {
  const std::string outName = outputName(s);
  con().write(utility::banner(10, "C O E F F I C I E N T   F I L E   "
                                  "C R E A T I O N   U T I L I T Y"));
  con().write(Line().slash().x(25).t("Creating ").t(outName).t(" now."));

  replacefile::ReplacementFile out;
  int reason = 0;
  std::FILE* in = utility::openInput(names::hostPath(s.stem + ".ASC"), reason);
  if (!in) utility::inputOpenFailure(reason);
  if (!out.open(names::hostPath(outName))) {
    std::fclose(in);
    utility::fileFailure("Problem opening output data file.", out.error());
  }

  // The 4-byte group goes out with the sets below: nothing reaches the
  // target name before the whole file is complete.
  // CONST; a reservation of no sets counts as a failure.
  std::vector<coeffile::CoefSet> sets;
  bool reserved = s.NUMSETS >= 1;
  if (reserved) {
    try {
      sets.resize(static_cast<size_t>(s.NUMSETS));
    } catch (const std::bad_alloc&) {
      reserved = false;
    }
  }
  if (!reserved) {
    std::fclose(in);
    out.discard();
    ending::aborting("Problem allocating storage for CONST.  Aborting ...");
  }

  con().write(Line().slash()
                  .x(25).t("# sets of coeffs = ").i(s.NUMSETS, 3)
                  .slash()
                  .x(25).t("# coeffs in each set = ").i(5, 1)
                  .slash()
                  .x(25).t("# of starting file = ").i(s.NSTART, 3));

  std::vector<float> values;
  textvalues::ReadStatus st = textvalues::readReals(in, sets.size() * 5, values);
  if (std::ferror(in)) fail(in, out, "Problem reading input ASCII file.", errno);
  if (st == textvalues::ReadStatus::BadValue) fail(in, out, "Problem reading input ASCII file.");
  if (st == textvalues::ReadStatus::EndOfFile)
    fail(in, out, "Problem : reached end of file marker reading input ASCII file.");
  for (size_t k = 0; k < values.size(); ++k) sets[k / 5][k % 5] = values[k];

  if (!coeffile::writeBinary(out.file(), s.NSTART, sets))
    fail(in, out, "Problem writing output data file.", errno);
  std::fclose(in);
  if (!out.commit()) utility::fileFailure("Problem writing output data file.", out.error());
  con().write(Line());
  ending::success(24);
}

}  // namespace coefgen
