// The stream over a data file: read, prepare (in parallel), hand on in order
// (record pass's step, prepared-record writes, overlapped segments,
// tapered-record writes, the transform's records), transform (in parallel),
// add into the sums in order. Batches of records travel together, so that
// each step of the pipeline carries enough work.
#include "stream.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "console.h"
#include "fft.h"
#include "progress.h"
#include "record_pipeline.h"
#include "window.h"

namespace spectrum {
namespace {

/// Values of one channel a batch holds at most (records × points).
constexpr int32_t kBatchValues = 65536;
/// Bytes of all batches in flight at most, whatever the thread count.
constexpr size_t kBytesInFlight = 16u << 20;

/// One record of the data file in the stream.
// clang-tidy 14 names the loop variable of the implicit copy of the array members (__i0) here;
// the code declares no such name.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
struct StreamRecord {
  std::vector<uint8_t> bytes;
  ChannelRecord channel[2];
  TransformRecord tapered[2];  ///< the prepared record weighted by the window (tapering)
  TransformRecord segment[2];  ///< the overlapped segment that ends with this record's first half (overlap)
};

/// One transform of a batch: its two records (transformed in place) and its terms.
struct Unit {
  float* XR = nullptr;
  float* XI = nullptr;
  int32_t index = 0;  ///< 0-based pair (SPEC1) or record (SPEC2) of the transform pass
  TransformSlot terms;
};

/// A batch of consecutive records and the transforms it makes.
// clang-tidy 14 names the loop variable of the implicit copy of the array members (__i0) here;
// the code declares no such name.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
struct Batch {
  int32_t first = 0;  ///< 0-based index of its first record
  int32_t count = 0;  ///< records in the batch
  std::vector<StreamRecord> records;
  TransformRecord previous;    ///< SPEC1 with overlap: the tapered record before the batch
  TransformRecord closing[2];  ///< overlap, last batch: the segment (n, 1)
  TransformRecord spare;       ///< SPEC1, an odd record count: the last record again
  std::vector<Unit> units;
  int32_t unitCount = 0;
  bool transform = true;  ///< false once the run cannot reach the transform pass
};

/// The stream of one data file.
///
/// Every record is prepared, tapered, and (overlap) joined to the record
/// before it into a segment by the first parallel step, within its batch;
/// the ordered step makes what spans batches (the first segment of a batch,
/// the closing segment), writes the scratch files and points the transforms
/// at the records; the second parallel step transforms them in place.
class Stream {
 public:
  Stream(RecordPreparer& prep, const RecordPassInput& in, std::FILE* data, const StreamFiles& files,
         const StreamTaper& taper, TransformDriver& transform)
      : prep_(prep),
        in_(in),
        data_(data),
        files_(files),
        taper_(taper),
        transform_(transform),
        channels_(in.channels),
        points_(in.points),
        half_(in.points / 2),
        overlap_(taper.on && taper.overlap),
        // A power of two of at least 4 (points × channels is at most 16384), so
        // SPEC1's pairs without overlap never span two batches.
        perBatch_(std::max<int32_t>(1, kBatchValues / (points_ * channels_))),
        batches_((in.NUMREC + perBatch_ - 1) / perBatch_) {}

  /// Sizes the stream's storage for `slots` batches in flight; may throw std::bad_alloc.
  void reserve(int slots) {
    const size_t n = static_cast<size_t>(points_);
    slots_.assign(static_cast<size_t>(slots), Batch());
    for (Batch& batch : slots_) {
      batch.records.resize(static_cast<size_t>(perBatch_));
      for (StreamRecord& rec : batch.records) {
        rec.bytes.resize(prep_.recordBytes());
        prep_.size(rec.channel);
        for (int c = 0; c < channels_ && taper_.on; ++c) {
          rec.tapered[c].resize(n);
          if (overlap_) rec.segment[c].resize(n);
        }
      }
      if (overlap_) {
        for (int c = 0; c < channels_; ++c) batch.closing[c].resize(n);
        if (channels_ == 1) batch.previous.resize(n);
      }
      if (channels_ == 1) batch.spare.resize(n);
      batch.units.resize(static_cast<size_t>(perBatch_ * (overlap_ ? 2 : 1) + 1));
      for (Unit& unit : batch.units) transform_.sizeSlot(unit.terms, false);
    }
    for (int c = 0; c < channels_; ++c) {
      carried_[c].resize(static_cast<size_t>(half_));
      firstHalf_[c].resize(static_cast<size_t>(half_));
    }
    if (overlap_ && channels_ == 1) carriedTapered_.resize(n);
  }

  /// Bytes of one batch, for the count of batches in flight.
  size_t batchBytes() const {
    const size_t values =
        static_cast<size_t>(perBatch_) * static_cast<size_t>(points_) * static_cast<size_t>(channels_);
    return static_cast<size_t>(perBatch_) * prep_.recordBytes() + values * 4 * (overlap_ ? 6 : 5);
  }

  StreamEnd run(const PipelineShape& shape) {
    auto read = [&](int32_t b, Batch& batch) { return readBatch(b, batch); };
    auto prepare = [&](int32_t, Batch& batch, int worker) { prepareBatch(batch, worker); };
    auto order = [&](int32_t, Batch& batch) { return orderBatch(batch); };
    auto transform = [&](int32_t, Batch& batch, int) { transformBatch(batch); };
    auto add = [&](int32_t, Batch& batch) { addBatch(batch); };
    runTwoStagePipeline(shape, batches_, slots_, read, prepare, order, transform, add);
    if (!prep_.stopped() && readShort_) prep_.dataEnded(shortRecord_);
    return end_;
  }

 private:
  /// Reads the records of batch b; false when none of them is whole (the whole ones before a short one still go on).
  bool readBatch(int32_t b, Batch& batch) {
    if (readShort_) return false;
    batch.first = b * perBatch_;
    batch.count = std::min(perBatch_, static_cast<int32_t>(in_.NUMREC) - batch.first);
    for (int32_t i = 0; i < batch.count; ++i) {
      std::vector<uint8_t>& bytes = batch.records[static_cast<size_t>(i)].bytes;
      if (std::fread(bytes.data(), 1, bytes.size(), data_) != bytes.size()) {
        readShort_ = true;
        shortRecord_ = batch.first + i + 1;
        batch.count = i;
        return i > 0;
      }
    }
    return true;
  }

  /// Prepares and tapers every record of the batch and makes the segments that end inside it.
  void prepareBatch(Batch& batch, int worker) {
    for (int32_t i = 0; i < batch.count; ++i) {
      StreamRecord& rec = batch.records[static_cast<size_t>(i)];
      prep_.prepare(rec.bytes.data(), rec.channel, worker);
      if (!taper_.on) continue;
      for (int c = 0; c < channels_; ++c) {
        const std::vector<float>& x = rec.channel[c].values;
        std::copy(x.begin(), x.end(), rec.tapered[c].begin());
        taperRecord(rec.tapered[c].data(), taper_.WT, taper_.WNORM, points_);
        if (overlap_ && i > 0)
          segment(batch.records[static_cast<size_t>(i - 1)].channel[c].values.data() + half_, x.data(),
                  rec.segment[c].data());
      }
    }
  }

  /// The overlapped segment of a record's second half and the next record's first half.
  void segment(const float* secondHalf, const float* next, float* out) const {
    taperOpenSegment(secondHalf, out, taper_.WT, taper_.WNORM, half_);
    taperCloseSegment(next, out, taper_.WT, taper_.WNORM, points_, half_);
  }

  /// The ordered step of a batch; false when the record pass stops. The
  /// records of the batch go to each scratch file in one request, and the
  /// lines and files are left as if they had been written one by one.
  bool orderBatch(Batch& batch) {
    batch.unitCount = 0;
    if (overlap_ && batch.first > 0) {
      for (int c = 0; c < channels_; ++c)
        segment(carried_[c].data(), batch.records[0].channel[c].values.data(), batch.records[0].segment[c].data());
      if (channels_ == 1) std::copy(carriedTapered_.begin(), carriedTapered_.end(), batch.previous.begin());
    }
    int32_t checked = 0;  // records of the batch that pass the record pass's checks
    while (checked < batch.count &&
           prep_.check(batch.first + checked + 1, batch.records[static_cast<size_t>(checked)].channel))
      ++checked;
    const int32_t written = writePrepared(batch, checked);
    // A failed write at record k: its line is printed, then the pass stops.
    const int32_t shown = written < checked ? written + 1 : checked;
    for (int32_t i = 0; i < shown; ++i)
      prep_.handOn(batch.first + i + 1, batch.records[static_cast<size_t>(i)].channel);
    if (written < checked) {
      prep_.writeFailed(batch.first + written + 1);
      return false;
    }
    if (checked < batch.count) return false;  // the check has told the record pass why
    if (taper_.on) writeTapered(batch);
    if (batch.count > 0 && overlap_) {
      const StreamRecord& last = batch.records[static_cast<size_t>(batch.count - 1)];
      for (int c = 0; c < channels_; ++c)
        std::copy(last.channel[c].values.begin() + half_, last.channel[c].values.end(), carried_[c].begin());
      if (channels_ == 1) std::copy(last.tapered[0].begin(), last.tapered[0].end(), carriedTapered_.begin());
    }
    batch.transform = !end_.taperFailed;
    if (batch.transform) pointUnits(batch);
    return true;
  }

  /// Writes records[0 ... count-1] to the files of every channel, as record
  /// after record with channel 1 before channel 2 would; returns the records
  /// written whole to all channels.
  int32_t writeRecords(ScratchFile* const files[2], std::vector<const float*> records[2], int32_t count) {
    if (!files[0]) return count;
    int32_t whole = count;
    int32_t took[2] = {0, 0};
    for (int c = 0; c < channels_; ++c) {
      took[c] = files[c]->appendRecords(records[c].data(), whole, points_);
      whole = std::min(whole, took[c]);
    }
    // Channel 2 failing at record r leaves channel 1 with r records, not more.
    if (channels_ == 2 && took[1] < took[0] && !files[0]->keepRecords(recordsBefore_ + took[1] + 1, points_))
      return took[1];
    return whole;
  }

  /// The prepared records 1 ... count of the batch written; returns the records written whole.
  int32_t writePrepared(Batch& batch, int32_t count) {
    std::vector<const float*> records[2];
    for (int c = 0; c < channels_; ++c)
      for (int32_t i = 0; i < count; ++i)
        records[c].push_back(batch.records[static_cast<size_t>(i)].channel[c].values.data());
    recordsBefore_ = batch.first;
    return writeRecords(files_.prepared, records, count);
  }

  /// The tapered records the batch completes, in the order of the tapered
  /// file: the segment (k − 1, k) and record k for every record k, and after
  /// the last one the segment (n, 1).
  void writeTapered(Batch& batch) {
    std::vector<const float*> records[2];
    for (int32_t i = 0; i < batch.count; ++i) {
      const int32_t k = batch.first + i + 1;
      StreamRecord& rec = batch.records[static_cast<size_t>(i)];
      for (int c = 0; c < channels_; ++c) {
        if (overlap_ && k >= 2) records[c].push_back(rec.segment[c].data());
        records[c].push_back(rec.tapered[c].data());
      }
      if (!overlap_) continue;
      if (k == 1)
        for (int c = 0; c < channels_; ++c)
          std::copy(rec.channel[c].values.begin(), rec.channel[c].values.begin() + half_, firstHalf_[c].begin());
      if (k == in_.NUMREC)
        for (int c = 0; c < channels_; ++c) {
          segment(rec.channel[c].values.data() + half_, firstHalf_[c].data(), batch.closing[c].data());
          records[c].push_back(batch.closing[c].data());
        }
    }
    if (end_.taperFailed) return;
    const int32_t count = static_cast<int32_t>(records[0].size());
    recordsBefore_ = end_.tapered;
    const int32_t whole = writeRecords(files_.tapered, records, count);
    end_.tapered += whole;
    if (whole < count) {
      ++end_.tapered;  // the record whose write failed: its progress line is printed
      end_.taperFailed = true;
    }
  }

  void addUnit(Batch& batch, float* XR, float* XI, int32_t index) {
    Unit& unit = batch.units[static_cast<size_t>(batch.unitCount++)];
    unit.XR = XR;
    unit.XI = XI;
    unit.index = index;
  }

  /// The input record e (0-based) of channel c that the batch holds, as the
  /// transform pass reads it: the prepared record, or the tapered one.
  float* element(StreamRecord& rec, int c) { return taper_.on ? rec.tapered[c].data() : rec.channel[c].values.data(); }

  /// Points the transforms of the batch at its records, in the order of the transform pass.
  void pointUnits(Batch& batch) {
    for (int32_t i = 0; i < batch.count; ++i) {
      const int32_t k = batch.first + i + 1;
      StreamRecord& rec = batch.records[static_cast<size_t>(i)];
      if (channels_ == 2) {
        if (overlap_ && k >= 2) addUnit(batch, rec.segment[0].data(), rec.segment[1].data(), 2 * k - 3);
        addUnit(batch, element(rec, 0), element(rec, 1), overlap_ ? 2 * k - 2 : k - 1);
        continue;  // with overlap the closing segment is left out
      }
      if (overlap_) {  // pair k − 1: record k − 1 and the segment (k − 1, k)
        if (k >= 2) {
          float* before = i > 0 ? batch.records[static_cast<size_t>(i - 1)].tapered[0].data() : batch.previous.data();
          addUnit(batch, before, rec.segment[0].data(), k - 2);
        }
        if (k == in_.NUMREC) addUnit(batch, rec.tapered[0].data(), batch.closing[0].data(), k - 1);
        continue;
      }
      if (i % 2 == 1) continue;  // pairs of records 2p + 1 and 2p + 2, both in the batch
      if (i + 1 < batch.count) {
        addUnit(batch, element(rec, 0), element(batch.records[static_cast<size_t>(i + 1)], 0), (k - 1) / 2);
      } else {  // the last record of an odd count is transformed as both parts
        const float* x = element(rec, 0);
        std::copy(x, x + points_, batch.spare.begin());
        addUnit(batch, element(rec, 0), batch.spare.data(), (k - 1) / 2);
      }
    }
  }

  void transformBatch(Batch& batch) {
    if (!batch.transform) return;
    for (int32_t u = 0; u < batch.unitCount; ++u) {
      Unit& unit = batch.units[static_cast<size_t>(u)];
      transform_.transform(unit.index, unit.XR, unit.XI, unit.terms);
    }
  }

  void addBatch(const Batch& batch) {
    if (!batch.transform) return;
    for (int32_t u = 0; u < batch.unitCount; ++u) transform_.add(batch.units[static_cast<size_t>(u)].terms);
  }

  RecordPreparer& prep_;
  const RecordPassInput& in_;
  std::FILE* data_;
  const StreamFiles files_;
  const StreamTaper taper_;
  TransformDriver& transform_;
  const int channels_;
  const int32_t points_, half_;
  const bool overlap_;
  int32_t perBatch_ = 1, batches_ = 0;
  std::vector<Batch> slots_;
  // Carried from batch to batch by the ordered step.
  std::vector<float> carried_[2];    ///< the second half of the last prepared record (overlap)
  std::vector<float> firstHalf_[2];  ///< the first half of prepared record 1 (overlap)
  TransformRecord carriedTapered_;   ///< the last tapered record (SPEC1 with overlap)
  int32_t recordsBefore_ = 0;        ///< records in the channel-1 file of the current write before it
  bool readShort_ = false;
  int32_t shortRecord_ = 0;
  StreamEnd end_;
};

}  // namespace

int streamWorkers(int threads) { return std::max(1, threads); }

StreamEnd runStream(int threads, RecordPreparer& prep, const RecordPassInput& in, std::FILE* data,
                    const StreamFiles& files, const StreamTaper& taper, TransformDriver& transform) {
  Stream stream(prep, in, data, files, taper, transform);
  PipelineShape shape = pipelineShape(threads, 2 * threads);
  const size_t fit = std::max<size_t>(2, kBytesInFlight / std::max<size_t>(1, stream.batchBytes()));
  if (shape.threads > 1) shape.slots = static_cast<int>(std::min<size_t>(static_cast<size_t>(shape.slots), fit));
  try {
    stream.reserve(shape.slots);
  } catch (const std::bad_alloc&) {
    // Fewer batches in flight need less: the sequential path holds one.
    if (shape.threads == 1) throw;
    std::fprintf(stderr, "spectrum: warning: not enough storage for %d threads; the record pass runs sequentially\n",
                 threads);
    shape = PipelineShape{};
    stream.reserve(1);
  }
  return stream.run(shape);
}

void printTaperLines(int32_t count) {
  for (int32_t j = 1; j <= count; ++j) console::out().write(progressStart(j == 1, 25).t("Tapering record ").i(j, 4, 4));
}

}  // namespace spectrum
