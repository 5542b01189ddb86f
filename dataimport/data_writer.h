// Frames into records, records into one data file or, with --split, into
// consecutive ones; every file replaced only when the whole import is done.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "common/replace_file.h"
#include "options.h"
#include "placed_buffer.h"

namespace dataimport {

/// The records of the data file.
struct RecordLayout {
  int channels = 1;
  int points = 1024;  ///< per channel
  ValueType type = ValueType::float32;
  int32_t intervalMicros = 0;
};

/// What was written, once finish() succeeds.
struct WriteResult {
  std::vector<std::string> files;
  std::vector<int> recordsPerFile;
  int64_t records = 0;
  int64_t droppedFrames = 0;  ///< frames of the incomplete last record
};

/// Most records in one data file (NUMREC is a signed 16-bit field).
inline constexpr int64_t kMaxRecords = 32767;
/// Most records of a file that spectrum overlaps (it numbers the overlapped segments in 16 bits).
inline constexpr int64_t kMaxOverlapRecords = 16383;

class DataWriter {
 public:
  /// With split, a file holds at most recordsPerFile records (at most kMaxRecords)
  /// and is committed as soon as it is full; without, the one file at finish().
  DataWriter(const std::string& output, const RecordLayout& layout, bool split, int64_t recordsPerFile = kMaxRecords);
  /// Stops the writing thread; files not committed are removed.
  ~DataWriter();
  DataWriter(const DataWriter&) = delete;
  DataWriter& operator=(const DataWriter&) = delete;
  /// Adds frames (interleaved, layout.channels values each). Throws Refusal.
  void add(const double* values, size_t frames);
  /// Adds frames of single-precision values, checked finite before (float32 files only).
  void add(const float* values, size_t frames);
  /// Adds frames given as one plane of single-precision values per channel
  /// (float32 files only); refuses a value that is not finite.
  void add(const float* const* planes, size_t frames);
  /// Writes the record counts into the headers and renames every file onto
  /// its name. Throws Refusal (and leaves no file) for no complete record or
  /// too many records without --split.
  WriteResult finish();
  /// The files already committed (full files of a split), for a refusal to name.
  std::vector<std::string> committedFiles() const;

 private:
  void openNextFile();
  /// Writes the full last file's header and renames it onto its name, so that
  /// it holds neither a descriptor nor an interrupt slot while the rest is written.
  void commitFullFile();
  void writeFinalHeader(size_t k);
  /// Counts the record just filled and moves on to the next one's place.
  void writeRecord();
  /// Writes whole records straight from bytes, on the calling thread, after
  /// the ones handed off before.
  void writeRecordsFrom(const uint8_t* bytes, size_t records);
  /// Hands the records of the current buffer, if any, to the writing thread.
  void flushChunk();
  /// Hands the current buffer to the writing thread and takes the next free one.
  void handOff();
  /// Waits until every buffer handed off is written; throws Refusal on a write failure.
  void drain();
  void writeLoop();

  /// Records are written by a thread of their own, from a ring of buffers of
  /// about kChunkBytes each (whole records, written at once), while the next
  /// ones are read and encoded.
  static constexpr size_t kRing = 8;
  static constexpr size_t kChunkBytes = size_t(1) << 20;

  std::string output_;
  RecordLayout layout_;
  bool split_;
  int64_t perFile_ = kMaxRecords;  ///< records per file
  size_t committed_ = 0;           ///< files renamed into place already
  std::vector<std::unique_ptr<replacefile::ReplacementFile>> files_;
  std::vector<std::string> names_;
  std::vector<int> records_;
  size_t recordBytes_ = 0;
  std::array<PlacedBuffer<uint8_t>, kRing> ring_;  ///< placed as the records lie in the file's pages
  std::array<size_t, kRing> targets_{};            ///< the file index of each buffer's records
  std::array<size_t, kRing> lengths_{};            ///< the bytes of each buffer's records
  size_t chunkRecords_ = 1;                        ///< records a buffer holds
  size_t recordsInChunk_ = 0;                      ///< complete records in the buffer being filled
  uint8_t* record_ = nullptr;                      ///< the record being filled, in the current buffer
  uint64_t handed_ = 0;                            ///< buffers handed to the thread
  uint64_t written_ = 0;                           ///< buffers it has written
  std::string error_;                              ///< its first write failure
  bool stop_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
  size_t filled_ = 0;  ///< values in record_ so far
  int64_t totalRecords_ = 0;
  int64_t totalFrames_ = 0;
  bool tooMany_ = false;
};

/// The smallest power-of-two points per channel, up to the channel count's
/// limit, that puts `frames` into at most maxRecords records; 0 when none does.
int pointsThatFit(int64_t frames, int channels, int64_t maxRecords = kMaxRecords);

/// How `frames` frames that make too many records for one file can be stored:
/// the points that fit one file, with and without spectrum's overlap, or --split.
std::string waysToFit(int64_t frames, int channels);

}  // namespace dataimport
