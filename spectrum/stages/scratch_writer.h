// The stream's writers: one per scratch file, each writing into its sink,
// which is the scratch file or, without scratch files (SPECTRUM_SCRATCH=none),
// nothing that takes every record.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "scratch.h"

namespace spectrum {

/// Where the records of one scratch file go.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  /// Reserves room for `records` records of n values; nothing when it cannot.
  virtual void reserve(int32_t records, int32_t n) = 0;
  /// Appends records[0 ... count-1] of n values; returns the records taken whole.
  virtual int32_t append(const float* const* records, int32_t count, int32_t n) = 0;
  /// Cuts the sink back to its first `records` records of n values.
  virtual void keep(int32_t records, int32_t n) = 0;
};

/// The records into a scratch file.
class FileSink : public RecordSink {
 public:
  explicit FileSink(ScratchFile& file) : file_(file) {}
  void reserve(int32_t records, int32_t n) override { file_.reserve(records, n); }
  int32_t append(const float* const* records, int32_t count, int32_t n) override {
    return file_.appendRecords(records, count, n);
  }
  void keep(int32_t records, int32_t n) override { file_.keepRecords(records, n); }

 private:
  ScratchFile& file_;
};

/// No scratch file: every record is taken, none is kept.
class NoFileSink : public RecordSink {
 public:
  void reserve(int32_t, int32_t) override {}
  int32_t append(const float* const*, int32_t count, int32_t) override { return count; }
  void keep(int32_t, int32_t) override {}
};

/// The writer of one scratch file: its records in order, until a write fails.
class ScratchWriter {
 public:
  /// Writes into `sink` the `total` records of n values it is to hold.
  void attach(RecordSink& sink, int32_t total, int32_t n);
  /// Writes records[0 ... count-1] after the records written so far; the
  /// first write reserves the file's room. Returns the records written
  /// whole; nothing is written after a failed write.
  int32_t write(const float* const* records, int32_t count);
  bool failed() const { return failed_; }
  /// Cuts the file back to its first `records` records.
  void keep(int32_t records) { sink_->keep(records, points_); }

 private:
  RecordSink* sink_ = nullptr;
  int32_t total_ = 0, points_ = 0;
  int32_t written_ = 0;
  bool failed_ = false;
};

/// The writes of one stage (prepared or tapered records) to the files of its
/// channels, one writing step per channel: channel 2's step follows channel
/// 1's for each batch, but works while channel 1's goes on with the next batch.
/// Channel 2 writes what channel 1 took, as record after record with channel
/// 1 first would.
class StageWrites {
 public:
  ScratchWriter& writer(int c) { return writer_[c]; }
  /// Channel c's write of records[0 ... count-1] of a batch after `before`
  /// records; took[c] is set to the records its file took whole (channel 2
  /// reads took[0]).
  void write(int c, const std::vector<const float*>& records, int32_t count, int32_t before, int32_t took[2]);
  /// After the last write: channel 2 failed first, channel 1's file is cut back to match.
  void settle();

 private:
  ScratchWriter writer_[2];
  std::atomic<bool> stopped_{false};  ///< either channel failed: channel 1 writes no more
  int32_t keepFirst_ = -1;            ///< channel 2 failed first: the records channel 1 keeps (set by channel 2's step)
};

}  // namespace spectrum
