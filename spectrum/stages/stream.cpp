// The stream over a data file, a chain of steps over batches of records:
// take (in order: the next batch's records), read and prepare (in parallel),
// order (the end of the data, the segments that span batches, the checks,
// what each batch writes and transforms), write the
// prepared records (in order), write the tapered records (in order),
// transform (in parallel), finish (in order: the record pass's lines, its
// stop, the transform's sums). The two writing steps work on different
// batches at the same time, so the scratch files grow together. Batches of
// records travel together, so that each step carries enough work.
#include "stream.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "console.h"
#include "fft.h"
#include "progress.h"
#include "record_pipeline.h"
#include "record_storage.h"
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
  const uint8_t* bytes = nullptr;  ///< the record in its batch's bytes
  ChannelRecord channel[2];
  fields::Line progress;       ///< its progress line in the record pass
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

/// A batch of consecutive records, what it writes and the transforms it makes.
// clang-tidy 14 names the loop variable of the implicit copy of the array members (__i0) here;
// the code declares no such name.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
struct Batch {
  int32_t first = 0;  ///< 0-based index of its first record
  int32_t count = 0;  ///< records in the batch: those asked for, then those read whole
  bool cut = false;   ///< the data file ended (or could not be read) before the records asked for
  RecordBytes bytes;  ///< the records as read, one after the other
  std::vector<StreamRecord> records;
  TransformRecord previous;                  ///< SPEC1 with overlap: the tapered record before the batch
  TransformRecord closing[2];                ///< overlap, last batch: the segment (n, 1)
  TransformRecord spare;                     ///< SPEC1, an odd record count: the last record again
  std::vector<const float*> preparedOut[2];  ///< what goes to each prepared-record file, in file order
  std::vector<const float*> taperedOut[2];   ///< what goes to each tapered-record file, in file order
  std::vector<Unit> units;
  int32_t unitCount = 0;
  bool live = true;           ///< false for a batch read ahead of a stop
  bool complete = false;      ///< the record pass takes every record of the batch (none cut off, all checked)
  int32_t checked = 0;        ///< records that pass the record pass's checks
  int32_t taperedBefore = 0;  ///< tapered records of the batches before it
  int32_t took[2] = {0, 0};   ///< records each channel's file took whole in the current writing stage
  int32_t written = 0;        ///< the records written whole to every prepared-record file
  bool transform = false;     ///< the batch reaches the transform pass
};

/// The writes of one stage (prepared or tapered records) to its files, one
/// writing step per channel: channel 2's step follows channel 1's for each
/// batch, but works while channel 1's goes on with the next batch.
struct StageWrites {
  ScratchFile* file[2] = {nullptr, nullptr};  ///< null: no scratch files
  int32_t total = 0;                          ///< records each file is to hold
  int32_t records[2] = {0, 0};                ///< records each file holds so far (its own step's)
  bool failed[2] = {false, false};            ///< a write of the channel failed (its own step's)
  std::atomic<bool> stopped{false};           ///< either channel failed: channel 1 writes no more
  int32_t keepFirst = -1;  ///< channel 2 failed first: the records channel 1 keeps (set by channel 2's step)
};

/// The stream of one data file.
///
/// Every record is read, prepared, tapered, and (overlap) joined to the
/// record before it into a segment by the parallel prepare step, within its
/// batch; the order step makes what spans batches (the first segment of a batch,
/// the closing segment), checks the records and lists what the batch
/// writes and transforms; the writing steps write the lists; the transform
/// step transforms the records in place; the finish step prints the record
/// pass's lines and adds the transforms into the sums.
class Stream {
 public:
  Stream(RecordPreparer& prep, const RecordPassInput& in, std::FILE* data, const StreamFiles& files,
         const StreamTaper& taper, TransformEngine& transform)
      : prep_(prep),
        in_(in),
        data_(::fileno(data)),
        dataStart_(::ftello(data)),
        taper_(taper),
        transform_(transform),
        channels_(in.channels),
        points_(in.points),
        half_(in.points / 2),
        overlap_(taper.on && taper.overlap),
        // A power of two of at least 4 (points × channels is at most 16384), so
        // SPEC1's pairs without overlap never span two batches.
        perBatch_(std::max<int32_t>(1, kBatchValues / (points_ * channels_))),
        batches_((in.NUMREC + perBatch_ - 1) / perBatch_) {
    for (int c = 0; c < channels_; ++c) {
      prepared_.file[c] = files.prepared[c];
      tapered_.file[c] = files.tapered[c];
    }
    prepared_.total = in.NUMREC;
    tapered_.total = overlap_ ? 2 * in.NUMREC : in.NUMREC;
  }

  /// Sizes the stream's storage for `slots` batches in flight; may throw
  /// std::bad_alloc. The record arrays are left untouched until filled.
  void reserve(int slots) {
    const size_t n = static_cast<size_t>(points_), per = static_cast<size_t>(perBatch_);
    slots_.assign(static_cast<size_t>(slots), Batch());
    for (Batch& batch : slots_) {
      batch.bytes.resize(per * prep_.recordBytes());
      batch.records.resize(per);
      for (StreamRecord& rec : batch.records) {
        prep_.size(rec.channel);
        for (int c = 0; c < channels_ && taper_.on; ++c) {
          rec.tapered[c].resize(n);
          if (overlap_) rec.segment[c].resize(n);
        }
      }
      for (int c = 0; c < channels_; ++c) {
        if (overlap_) batch.closing[c].resize(n);
        batch.preparedOut[c].reserve(per);
        batch.taperedOut[c].reserve(2 * per + 1);
      }
      if (overlap_ && channels_ == 1) batch.previous.resize(n);
      if (channels_ == 1) batch.spare.resize(n);
      batch.units.resize(per * (overlap_ ? 2 : 1) + 1);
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
    return static_cast<size_t>(perBatch_) * prep_.recordBytes() + values * 4 * (overlap_ ? 5 : 4);
  }

  StreamEnd run(const PipelineShape& shape) {
    using Step = ChainStep<Batch>;
    std::vector<Step> steps = {
        {StepMode::parallel,
         [this](int32_t, Batch& batch, int worker) {
           readBatch(batch);
           prepareBatch(batch, worker);
         }},
        {StepMode::inOrder, [this](int32_t, Batch& batch, int) { orderBatch(batch); }},
    };
    for (int c = 0; c < channels_; ++c)
      steps.push_back({StepMode::inOrder, [this, c](int32_t, Batch& batch, int) { writePrepared(batch, c); }});
    if (taper_.on)
      for (int c = 0; c < channels_; ++c)
        steps.push_back({StepMode::inOrder, [this, c](int32_t, Batch& batch, int) { writeTapered(batch, c); }});
    steps.push_back({StepMode::parallel, [this](int32_t, Batch& batch, int) { transformBatch(batch); }});
    steps.push_back({StepMode::inOrder, [this](int32_t, Batch& batch, int) { finishBatch(batch); }});
    auto take = [this](int32_t b, Batch& batch) { return takeBatch(b, batch); };
    runChain(shape, batches_, slots_, take, steps);
    // Channel 2 failed first: channel 1's file is cut back now that no step writes to it.
    for (StageWrites* stage : {&prepared_, &tapered_})
      if (stage->keepFirst >= 0) stage->file[0]->keepRecords(stage->keepFirst, points_);
    if (!prep_.stopped() && dataCut_) prep_.dataEnded(shortRecord_);
    return end_;
  }

 private:
  /// Takes batch b into the stream; false once the stream has stopped.
  bool takeBatch(int32_t b, Batch& batch) {
    if (stopped_.load(std::memory_order_acquire)) return false;
    batch.first = b * perBatch_;
    batch.count = std::min(perBatch_, static_cast<int32_t>(in_.NUMREC) - batch.first);
    batch.cut = false;
    batch.live = true;
    batch.complete = false;
    batch.checked = batch.written = 0;
    batch.transform = false;
    batch.unitCount = 0;
    return true;
  }

  /// Reads the records of the batch in one request at their place in the
  /// data file; a batch the file ends inside keeps the records read whole.
  void readBatch(Batch& batch) {
    const size_t recordBytes = prep_.recordBytes();
    const size_t wanted = static_cast<size_t>(batch.count) * recordBytes;
    off_t at = dataStart_ + static_cast<off_t>(batch.first) * static_cast<off_t>(recordBytes);
    size_t got = 0;
    while (got < wanted) {
      const ssize_t n = ::pread(data_, batch.bytes.data() + got, wanted - got, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
      at += n;
    }
    const int32_t whole = static_cast<int32_t>(got / recordBytes);
    if (whole < batch.count) {
      batch.cut = true;
      batch.count = whole;
    }
    for (int32_t i = 0; i < batch.count; ++i)
      batch.records[static_cast<size_t>(i)].bytes = batch.bytes.data() + static_cast<size_t>(i) * recordBytes;
  }

  /// Prepares and tapers every record of the batch and makes the segments that end inside it.
  void prepareBatch(Batch& batch, int worker) {
    for (int32_t i = 0; i < batch.count; ++i) {
      StreamRecord& rec = batch.records[static_cast<size_t>(i)];
      prep_.prepare(rec.bytes, rec.channel, worker);
      rec.progress = prep_.progressLine(batch.first + i + 1, rec.channel);
      if (!taper_.on) continue;
      for (int c = 0; c < channels_; ++c) {
        const RecordValues& x = rec.channel[c].values;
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

  /// The order step: what spans batches, the record pass's checks (a record
  /// that does not pass stops the stream after it), and the lists of what
  /// the batch writes and transforms.
  void orderBatch(Batch& batch) {
    if (orderStopped_) {
      batch.live = false;
      return;
    }
    if (batch.cut) {  // the record pass ends after the batch's whole records
      dataCut_ = true;
      shortRecord_ = batch.first + batch.count + 1;
      orderStopped_ = true;
      stopped_.store(true, std::memory_order_release);
      if (batch.count == 0) {
        batch.live = false;
        return;
      }
    }
    if (overlap_ && batch.first > 0) {
      for (int c = 0; c < channels_; ++c)
        segment(carried_[c].data(), batch.records[0].channel[c].values.data(), batch.records[0].segment[c].data());
      if (channels_ == 1) std::copy(carriedTapered_.begin(), carriedTapered_.end(), batch.previous.begin());
    }
    int32_t& checked = batch.checked;
    while (checked < batch.count && prep_.passes(batch.records[static_cast<size_t>(checked)].channel)) ++checked;
    for (int c = 0; c < channels_; ++c) {
      batch.preparedOut[c].clear();
      for (int32_t i = 0; i < checked; ++i)
        batch.preparedOut[c].push_back(batch.records[static_cast<size_t>(i)].channel[c].values.data());
    }
    if (checked < batch.count) {  // the finish step tells the record pass why
      orderStopped_ = true;
      stopped_.store(true, std::memory_order_release);
      return;
    }
    if (batch.cut) return;  // nothing is tapered or transformed after the record pass's stop
    batch.complete = true;
    batch.taperedBefore = taperedListed_;
    if (taper_.on) listTapered(batch);
    taperedListed_ += static_cast<int32_t>(batch.taperedOut[0].size());
    if (overlap_) carry(batch.records[static_cast<size_t>(batch.count - 1)]);
    pointUnits(batch);
  }

  /// What the next batch needs of the last record of this one (overlap).
  void carry(const StreamRecord& last) {
    for (int c = 0; c < channels_; ++c)
      std::copy(last.channel[c].values.begin() + half_, last.channel[c].values.end(), carried_[c].begin());
    if (channels_ == 1) std::copy(last.tapered[0].begin(), last.tapered[0].end(), carriedTapered_.begin());
  }

  /// The tapered records the batch completes, in the order of the tapered
  /// file: the segment (k − 1, k) and record k for every record k, and after
  /// the last one the segment (n, 1).
  void listTapered(Batch& batch) {
    for (int c = 0; c < channels_; ++c) batch.taperedOut[c].clear();
    for (int32_t i = 0; i < batch.count; ++i) {
      const int32_t k = batch.first + i + 1;
      StreamRecord& rec = batch.records[static_cast<size_t>(i)];
      for (int c = 0; c < channels_; ++c) {
        if (overlap_ && k >= 2) batch.taperedOut[c].push_back(rec.segment[c].data());
        batch.taperedOut[c].push_back(rec.tapered[c].data());
      }
      if (!overlap_) continue;
      if (k == 1)
        for (int c = 0; c < channels_; ++c)
          std::copy(rec.channel[c].values.begin(), rec.channel[c].values.begin() + half_, firstHalf_[c].begin());
      if (k == in_.NUMREC)
        for (int c = 0; c < channels_; ++c) {
          segment(rec.channel[c].values.data() + half_, firstHalf_[c].data(), batch.closing[c].data());
          batch.taperedOut[c].push_back(batch.closing[c].data());
        }
    }
  }

  /// Channel c's write of a stage for the batch: records[0 ... count-1]
  /// after `before` records already in its file. Channel 2 writes what
  /// channel 1 took, as record after record with channel 1 first would;
  /// nothing after a failure. The first write reserves the file's blocks.
  void writeChannel(StageWrites& stage, int c, Batch& batch, const std::vector<const float*>& records, int32_t count,
                    int32_t before) {
    int32_t& took = batch.took[c];
    const int32_t wanted = c == 0 ? count : std::min(count, batch.took[0]);
    took = 0;
    if (stage.failed[c] || (c == 0 && stage.stopped.load(std::memory_order_acquire))) return;
    if (!stage.file[c]) {
      took = wanted;
      return;
    }
    if (stage.records[c] == 0) stage.file[c]->reserve(stage.total, points_);
    took = stage.file[c]->appendRecords(records.data(), wanted, points_);
    stage.records[c] += took;
    if (took == wanted) return;
    stage.failed[c] = true;
    stage.stopped.store(true, std::memory_order_release);
    // Channel 2 failing at record r leaves channel 1 with r records, not more.
    if (c == 1 && batch.took[0] > took) stage.keepFirst = before + took + 1;
  }

  /// The records the batch's writes of a stage took whole on every channel.
  int32_t wholeOnAll(const Batch& batch) const {
    return channels_ == 1 ? batch.took[0] : std::min(batch.took[0], batch.took[1]);
  }

  /// Channel c's prepared-record writes of the batch; a failed one stops the stream after the batch.
  void writePrepared(Batch& batch, int c) {
    if (!batch.live) return;
    if (prepared_.failed[c]) {  // this channel's write failed in a batch before
      batch.live = false;
      return;
    }
    writeChannel(prepared_, c, batch, batch.preparedOut[c], batch.checked, batch.first);
    if (c != channels_ - 1) return;
    batch.written = wholeOnAll(batch);
    if (batch.written < batch.checked) stopped_.store(true, std::memory_order_release);
    // Without tapering the batch goes on to the transform from here.
    batch.transform = !taper_.on && batch.complete && batch.written == batch.count;
  }

  /// Channel c's tapered-record writes of a batch the record pass took
  /// whole; a failed one ends the tapered writes, and the transforms, but
  /// not the record pass.
  void writeTapered(Batch& batch, int c) {
    const bool taken = batch.live && batch.complete && batch.written == batch.count;
    const int32_t count = static_cast<int32_t>(batch.taperedOut[0].size());
    if (taken) {
      writeChannel(tapered_, c, batch, batch.taperedOut[c], count, batch.taperedBefore);
    } else {
      batch.took[c] = 0;
    }
    if (c != channels_ - 1) return;
    batch.transform = false;
    if (!taken || end_.taperFailed) return;
    const int32_t whole = wholeOnAll(batch);
    end_.tapered += whole;
    if (whole < count) {
      ++end_.tapered;  // the record whose write failed: its progress line is printed
      end_.taperFailed = true;
    }
    batch.transform = !end_.taperFailed;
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

  /// The finish step: the record pass's lines of the batch (through a
  /// failed write), its stop, and the transforms added into the sums.
  void finishBatch(Batch& batch) {
    if (!batch.live) return;
    // A failed write at record k: its line is printed, then the pass stops.
    const bool writeFailed = batch.written < batch.checked;
    const int32_t shown = writeFailed ? batch.written + 1 : batch.checked;
    for (int32_t i = 0; i < shown; ++i)
      prep_.handOn(batch.records[static_cast<size_t>(i)].progress, batch.records[static_cast<size_t>(i)].channel);
    if (writeFailed) {
      prep_.writeFailed(batch.first + batch.written + 1);
      return;
    }
    if (batch.checked < batch.count) {
      prep_.refuse(batch.first + batch.checked + 1, batch.records[static_cast<size_t>(batch.checked)].channel);
      return;
    }
    if (batch.transform) addBatch(batch);
  }

  void addBatch(const Batch& batch) {
    for (int32_t u = 0; u < batch.unitCount; ++u) transform_.add(batch.units[static_cast<size_t>(u)].terms);
  }

  RecordPreparer& prep_;
  const RecordPassInput& in_;
  const int data_;         ///< the data file's descriptor, read at known places
  const off_t dataStart_;  ///< where its first record starts
  const StreamTaper taper_;
  TransformEngine& transform_;
  const int channels_;
  const int32_t points_, half_;
  const bool overlap_;
  int32_t perBatch_ = 1, batches_ = 0;
  std::vector<Batch> slots_;
  // Read by the take step, set by the order and writing steps: no batch is taken after a stop.
  std::atomic<bool> stopped_{false};
  // The order step's, carried from batch to batch.
  bool orderStopped_ = false;
  bool dataCut_ = false;  ///< the data file ended inside record shortRecord_
  int32_t shortRecord_ = 0;
  RecordValues carried_[2];         ///< the second half of the last prepared record (overlap)
  RecordValues firstHalf_[2];       ///< the first half of prepared record 1 (overlap)
  TransformRecord carriedTapered_;  ///< the last tapered record (SPEC1 with overlap)
  int32_t taperedListed_ = 0;       ///< tapered records of the batches listed so far
  // The writing steps'.
  StageWrites prepared_, tapered_;
  StreamEnd end_;  ///< the last tapered writing step's
};

}  // namespace

int streamWorkers(int threads) { return std::max(1, threads); }

StreamEnd runStream(int threads, RecordPreparer& prep, const RecordPassInput& in, std::FILE* data,
                    const StreamFiles& files, const StreamTaper& taper, TransformEngine& transform) {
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
