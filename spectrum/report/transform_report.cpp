// The transform stage's console lines.
#include "transform_report.h"

#include "common/fields.h"

namespace spectrum {

using console::progressStart;
using fields::Line;

// A pair holds two consecutive records, numbered from 1 on the console: p = 3 prints records 7 and
// 8. The first argument of progressStart is true only for p = 0, so the first line is begun
// differently from the rest.
void reportPair(console::Console& con, int32_t p, bool discarded) {
  con.write(
      progressStart(p == 0, 25, true).t("Transforming records ").i(2 * p + 1, 4, 4).t(" and ").i(2 * p + 2, 4, 4));
  // Only the second record of a pair can be left out, so the number is again 2p + 2.
  if (discarded) con.write(Line().slash().x(25).t("Record ").i(2 * p + 2, 4, 4).t(" was discarded."));
}

void reportRecord(console::Console& con, int32_t record, int16_t R, bool overlap) {
  const int32_t r = record + 1;
  con.write(progressStart(r == 1, 25, true).t("Transforming record ").i(r, 4, 4));
  // The test is on the 1-based number: with R = 15 the line follows record 15 and names record 16,
  // which gets no progress line of its own.
  if (overlap && r == R)
    con.write(Line().slash().x(25).t("Record ").i(r + 1, 4, 4).t(" was discarded for each channel."));
}

void reportNoAdjustment(console::Console& con) {
  con.write(Line()
                .slash()
                .x(21)
                .t("NSD too big or NPTS")
                .t(" too small.")
                .slash()
                .x(21)
                .t("No adjustment of phase angle performed."));
}

void reportResults(console::Console& con, const PowerSpectra& s) {
  // The second channel's mean and RMS value are read only past this return; one channel also
  // splits its report into two writes, where two channels use one.
  if (s.channels == 1) {
    con.write(Line().slash().x(29).t("mean").x(10).t("rms").slash().x(21).p1().g(s.mean[0], 15, 5).g(s.rms[0], 15, 5));
    con.write(Line().slash().x(25).t("norm. random error = ").f(s.randomError, 6, 5));
    return;
  }
  con.write(Line()
                .x(29)
                .t("mean")
                .x(10)
                .t("rms")
                .slash()
                .x(21)
                .p1()
                .g(s.mean[0], 15, 5)
                .g(s.rms[0], 15, 5)
                .slash()
                .x(21)
                .g(s.mean[1], 15, 5)
                .g(s.rms[1], 15, 5)
                .slash()
                .slash()
                .x(25)
                .t("norm. random error = ")
                .f(s.randomError, 6, 5));
}

void reportResults(console::Console& con, const CrossSpectra& s) {
  con.write(Line().x(21).t("Rxy(0) = E [x(t) y(t)] = ").p1().g(s.rxy, 15, 5));
}

}  // namespace spectrum
