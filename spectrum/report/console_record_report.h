// The record pass on the console: its lines as self-overwriting progress
// lines and a totals line, the end of a pass that stopped, and the lines of
// the tapering pass.
#pragma once

#include <cstdint>
#include <string>

#include "common/console.h"
#include "common/fields.h"
#include "stages/prep.h"
#include "stages/record_report.h"

namespace spectrum {

/// The lines on the console, as self-overwriting progress lines and a totals line.
class ConsoleRecordReport : public RecordReport {
 public:
  ConsoleRecordReport(int channels, console::Console& out) : channels_(channels), out_(out) {}
  fields::Line recordLine(const PassLine& values) const override;
  void record(const fields::Line& line) override { out_.write(line); }
  void totals(const PassLine& values) override;

 private:
  const int channels_;
  console::Console& out_;
};

/// Ends the run (ending.h) with the lines of a record pass that stopped, and
/// the unsuccessful closing line.
[[noreturn]] void endStoppedRecordPass(const RecordPassStop& stop, const std::string& DNAME);

/// The progress lines of the tapering pass: "Tapering record" 1 … count.
void printTaperLines(int32_t count);

}  // namespace spectrum
