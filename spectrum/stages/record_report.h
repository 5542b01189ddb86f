// The record pass's report: the line of every record (its mean and deviation
// on each channel) and the file totals, from the values the record pass
// returns, into a sink (the console's is report/console_record_report.h).
#pragma once

#include <cstdint>

#include "common/fields.h"

namespace spectrum {

/// The values of one line of the record pass: a record's, or the file totals.
struct PassLine {
  int32_t record = 0;  ///< 1-based; 0 for the file totals
  float ave[2] = {0.0f, 0.0f};
  float rms[2] = {0.0f, 0.0f};
};

/// Where the record pass's lines go.
class RecordReport {
 public:
  virtual ~RecordReport() = default;
  /// Lays out a record's line; any thread, ahead of its turn.
  virtual fields::Line recordLine(const PassLine& values) const = 0;
  /// Reports a record's line, in record order.
  virtual void record(const fields::Line& line) = 0;
  /// Reports the file totals after the last record.
  virtual void totals(const PassLine& values) = 0;
};

}  // namespace spectrum
