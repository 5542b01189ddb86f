// The record pass's lines on the console.
#include "record_report.h"

#include "progress.h"

namespace spectrum {

using fields::Line;

namespace {

/// The mean and deviation of every channel, in the layout of `channels`.
Line& aveRms(Line& line, const PassLine& v, int channels) {
  // Shared by the record lines and the totals, so both show the values in the same form. Elements
  // 1 of ave and rms are read only for two channels.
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
  // Taken from the record number and not from a counter in the report, so lines can be laid out on
  // several threads and out of order.
  const bool first = values.record == 1;
  Line line = channels_ == 1 ? progressStart(first, 16).t("Record ").i(values.record, 4, 4).x(4)
                             : progressStart(first, 1).t("Rec ").i(values.record, 4, 4).x(2);
  return aveRms(line, values, channels_);
}

void ConsoleRecordReport::totals(const PassLine& values) {
  // The totals have a layout of their own and do not look at values.record, which is 0 here.
  Line line = channels_ == 1 ? Line().slash().x(16).t("File Totals : ").x(1) : Line().slash().x(1).t("File :    ");
  aveRms(line, values, channels_);
  if (channels_ == 2) line.x(1);
  out_.write(line.slash());
}

}  // namespace spectrum
