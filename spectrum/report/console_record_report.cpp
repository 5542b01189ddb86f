// The record pass's lines on the console.
#include "console_record_report.h"

#include "common/ending.h"
#include "ioerror.h"
#include "overflow.h"

namespace spectrum {

using console::progressStart;
using fields::Line;

namespace {

/// The mean and deviation of every channel, in the layout of `channels`.
Line& aveRms(Line& line, const PassLine& v, int channels) {
  if (channels == 1) return line.t("Ave = ").g(v.ave[0], 11, 5).x(2).t("Rms = ").g(v.rms[0], 11, 5);
  return line.t("Ave= ")
      .g(v.ave[0], 11, 5)
      .x(1)
      .t("Rms= ")
      .g(v.rms[0], 11, 5)
      .x(1)
      .t("Ave2= ")
      .g(v.ave[1], 11, 5)
      .x(1)
      .t("Rms2= ")
      .g(v.rms[1], 11, 5);
}

}  // namespace

Line ConsoleRecordReport::recordLine(const PassLine& values) const {
  // Records are numbered from 1, so the number itself tells whether this is the first progress
  // line of the pass. Nothing is remembered between calls, and the method can stay const: it only
  // builds the line, which record() then writes.
  const bool first = values.record == 1;
  Line line = channels_ == 1 ? progressStart(first, 16).t("Record ").i(values.record, 4, 4).x(4)
                             : progressStart(first, 1).t("Rec ").i(values.record, 4, 4).x(2);
  return aveRms(line, values, channels_);
}

void ConsoleRecordReport::totals(const PassLine& values) {
  // The line begins with slash() and not with progressStart, so the totals stand on a line of
  // their own and do not overwrite the last record's progress line.
  Line line = channels_ == 1 ? Line().slash().x(16).t("File Totals : ").x(1) : Line().slash().x(1).t("File :    ");
  aveRms(line, values, channels_);
  if (channels_ == 2) line.x(1);
  out_.write(line.slash());
}

// Turns the reason a record pass stopped into its closing lines. Every path ends in
// ending::failure, which does not return; that is why the cases carry no break and do not run into
// one another.
void endStoppedRecordPass(const RecordPassStop& stop, const std::string& DNAME) {
  const int blanks = ending::kSpectrumFailureBlanks;
  switch (stop.kind) {
    case RecordPassStop::Kind::writeFailed: ending::failure(blanks, {ioErrorLine()});
    case RecordPassStop::Kind::dataEnded:
      ending::failure(blanks,
                      {Line().slash().x(13).t("Data file ends inside record ").i(stop.record, 4, 4).t(".").slash()});
    case RecordPassStop::Kind::notFinite:
      ending::failure(blanks, {Line()
                                   .slash()
                                   .x(13)
                                   .t("Record ")
                                   .i(stop.record, 4, 4)
                                   .t(" of channel ")
                                   .i(stop.channel, 1)
                                   .t(" holds a value that is not finite,")
                                   .slash()
                                   .x(13)
                                   .t("or whose square or sum overflows single precision.")
                                   .slash()});
    // The overflow after filtering leaves the switch for the call below it, so the function's last
    // statement is one that does not return. Kind::none takes the same path and would print the
    // overflow line too, so call this only for a pass that really stopped.
    case RecordPassStop::Kind::preparedNotFinite:
    case RecordPassStop::Kind::none: break;
  }
  ending::failure(blanks, {preparedOverflowLine(DNAME, stop.record, stop.channel)});
}

void printTaperLines(int32_t count) {
  // Only j == 1 starts the progress display; later lines continue it. A count of zero or less
  // prints nothing.
  for (int32_t j = 1; j <= count; ++j) console::out().write(progressStart(j == 1, 25).t("Tapering record ").i(j, 4, 4));
}

}  // namespace spectrum
