// The dialogue, the one read and the one write of coefgen, the coefficient file creation utility.
#include "coefgen.h"

#include <new>
#include <vector>

#include "common/answers.h"
#include "common/coeffile.h"
#include "common/console.h"
#include "common/ending.h"
#include "common/fields.h"
#include "common/text_values.h"
#include "common/utility_dialogue.h"

namespace coefgen {

namespace {

using answers::prompt;
using fields::Line;

console::Console& con() { return console::out(); }

// The sets and starting file questions, asked again until they fit together.
void askSets(Settings& s) {
  // The limit on the last file number depends on both answers, so a failed sum sends the user back
  // to the number of sets, not just to the starting number.
  for (;;) {
    for (;;) {
      con().write(prompt("Enter # of sets of coefficients : "));
      s.NUMSETS = answers::readInt16();
      // Only the upper bound is tested here. A count of zero or less passes and ends the run
      // later, in convert.
      if (s.NUMSETS <= kMaxSets) break;
      con().write(Line().slash().x(1).t("Current maximum number of sets = ").i(kMaxSets, 3));
    }
    con().write(prompt("Enter starting file number : "));
    s.NSTART = answers::readInt16();
    // The sum is the number of the last data file covered: 60 sets from file 41 end at 100 and
    // pass, while 60 from file 42 end at 101 and are asked again.
    if (int32_t{s.NUMSETS} + s.NSTART - 1 <= kMaxSets) return;
    con().write(Line()
                    .slash()
                    .x(1)
                    .t("Your choice of number of sets and")
                    .slash()
                    .x(1)
                    .t("starting file number must satisfy")
                    .slash()
                    .x(1)
                    .t("NUMSETS + NSTART - 1 <= ")
                    .i(kMaxSets, 3));
  }
}

}  // namespace

std::string outputName(const Settings& s) {
  // The letter is made a std::string first so that + joins text; letter B with channel 2 gives
  // BCON2.DAT.
  return std::string(1, s.letter) + (s.channel == 1 ? "CON.DAT" : "CON2.DAT");
}

Settings askSettings() {
  Settings s;
  s.letter = answers::askAlphabetic(Line()
                                        .slash()
                                        .x(1)
                                        .t("Enter first letter of data file to")
                                        .slash()
                                        .x(1)
                                        .t("which these coefficients will be associated : ")
                                        .dollar());
  s.channel = answers::askOneOrTwo(prompt("Are these coefficients for channel (1 or 2) : "));
  askSets(s);
  s.stem = utility::askStem(prompt("Enter ASCII input file name (4 chars) : "));
  return s;
}

// Expects settings as askSettings leaves them: of the numeric answers only a NUMSETS below 1 is
// caught again here.
ending::Ending convert(const Settings& s) {
  const std::string outName = outputName(s);
  con().write(utility::banner(10,
                              "C O E F F I C I E N T   F I L E   "
                              "C R E A T I O N   U T I L I T Y"));
  con().write(Line().slash().x(25).t("Creating ").t(outName).t(" now."));

  utility::RunFiles files;
  files.openInput(s.stem + ".ASC");
  files.openOutput(outName);

  // The 4-byte group goes out with the sets below: nothing reaches the
  // target name before the whole file is complete.
  // CONST; a reservation of no sets counts as a failure.
  std::vector<coeffile::CoefSet> sets;
  // Tested before the cast because a negative count would turn into a huge size_t, and resize
  // would then throw std::length_error, which the handler below does not catch.
  bool reserved = s.NUMSETS >= 1;
  if (reserved) {
    try {
      sets.resize(static_cast<size_t>(s.NUMSETS));
    } catch (const std::bad_alloc&) {
      reserved = false;
    }
  }
  if (!reserved) {
    files.abandon();
    ending::aborting("Problem allocating storage for CONST.  Aborting ...");
  }

  con().write(Line()
                  .slash()
                  .x(25)
                  .t("# sets of coeffs = ")
                  .i(s.NUMSETS, 3)
                  .slash()
                  .x(25)
                  .t("# coeffs in each set = ")
                  .i(5, 1)
                  .slash()
                  .x(25)
                  .t("# of starting file = ")
                  .i(s.NSTART, 3));

  std::vector<float> values;
  files.checkRead(textvalues::readReals(files.input(), sets.size() * 5, values));
  // The flat list is cut into groups of five in reading order: value 7 (counting from 0) lands in
  // sets[1][2], the third coefficient of the second set. The index stays within sets only while
  // values holds no more than the number requested above.
  for (size_t k = 0; k < values.size(); ++k) sets[k / 5][k % 5] = values[k];

  // The count is not passed separately; the size of sets, equal to NUMSETS by now, carries it.
  files.checkWrite(coeffile::writeBinary(files.output(), s.NSTART, sets));
  return files.finish(ending::kSuccessBlanks);
}

}  // namespace coefgen
