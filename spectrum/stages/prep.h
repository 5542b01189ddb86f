// The record pass: converts every record of the data file, measures it,
// filters it and removes its mean or trend; its lines (each record's
// statistics, the file totals) go to its report (record_report.h). The pass
// runs inside the stream over the data file (stream.h), which writes the
// prepared records.
#pragma once

#include <cstdint>
#include <vector>

#include "common/coeffile.h"
#include "common/fields.h"
#include "engine/record_storage.h"
#include "engine/stage_input.h"
#include "engine/stats.h"
#include "record_report.h"

namespace spectrum {

/// One channel of one record in the record pass.
struct ChannelRecord {
  RecordValues values;         ///< the converted record, then filtered and freed of its mean or trend
  RecordStats stats{};         ///< of the converted record, before filtering
  bool finite = true;          ///< the sums of the values and of their squares are finite
  bool preparedFinite = true;  ///< the values after filter and mean or trend removal are finite
};

/// Why a record pass stopped, and where.
struct RecordPassStop {
  enum class Kind {
    none,
    dataEnded,          ///< record `record` could not be read whole
    notFinite,          ///< a value of record `record`, channel `channel`, or its square or sum, is not finite
    preparedNotFinite,  ///< record `record`, channel `channel`, is no longer finite after filter and mean or trend
                        ///< removal
    writeFailed,        ///< writing record `record` to its prepared-record file failed
  };
  Kind kind = Kind::none;
  int record = 0;   ///< 1-based
  int channel = 0;  ///< 1-based
};

/// PREP1 (one channel) and PREP2 (two channels), record by record: the work
/// on each record may run on any worker thread; handOn runs in record order.
class RecordPreparer {
 public:
  struct ChannelWork;

  /// For `workers` threads (one filter state each), reporting to `report`.
  RecordPreparer(const RecordPassInput& in, int workers, RecordReport& report);
  ~RecordPreparer();
  RecordPreparer(const RecordPreparer&) = delete;
  RecordPreparer& operator=(const RecordPreparer&) = delete;

  /// Bytes of one data record.
  size_t recordBytes() const;
  /// Sizes the arrays of a record's channels.
  void size(ChannelRecord rec[2]) const;
  /// Converts the record's bytes, measures, filters and frees of mean or trend, on thread `worker`.
  void prepare(const uint8_t* bytes, ChannelRecord rec[2], int worker);
  /// The finite checks of a prepared record: true when it may go on, false
  /// when it stops the pass. Changes nothing; any thread.
  bool passes(const ChannelRecord rec[2]) const;
  /// Record `record` (1-based), which does not pass, stops the pass with its
  /// reason; in record order, after the records before it are handed on.
  void refuse(int record, const ChannelRecord rec[2]);
  /// The values of record `record`'s line (1-based); any thread.
  PassLine line(int record, const ChannelRecord rec[2]) const;
  /// Where the pass's lines go.
  RecordReport& report() const { return report_; }
  /// The ordered step of a checked record: its line, laid out by the
  /// report, reported, and its sums added into the file sums.
  void handOn(const fields::Line& line, const ChannelRecord rec[2]);
  /// Record `record` (1-based) could not be read whole.
  void dataEnded(int record);
  /// Writing record `record` (1-based) to its prepared-record file failed.
  void writeFailed(int record);
  /// True when a record stopped the pass.
  bool stopped() const { return stop_ != Stop::none; }
  /// After the last record: the file totals reported, and a stop of kind
  /// none. After a stop: the stop, and nothing reported.
  RecordPassStop finish();

 private:
  using Stop = RecordPassStop::Kind;

  const RecordPassInput& in_;
  const int channels_;
  RecordReport& report_;
  ChannelWork* work_ = nullptr;
  std::vector<ChannelWork> works_;
  FileSums sums_[2];
  Stop stop_ = Stop::none;
  int stopRecord_ = 0;
  int stopChannel_ = 0;
};

}  // namespace spectrum
