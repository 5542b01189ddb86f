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
struct StreamRecord {
  std::vector<uint8_t> bytes;
  ChannelRecord channel[2];
  std::vector<float> tapered[2];  ///< the prepared record weighted by the window (tapering only)
};

/// A batch of consecutive records and the transforms their ordered step made.
struct Batch {
  int32_t first = 0;  ///< 0-based index of its first record
  int32_t count = 0;  ///< records in the batch
  std::vector<StreamRecord> records;
  std::vector<TransformSlot> units;  ///< the transforms made by the batch
  std::vector<int32_t> unitIndex;    ///< 0-based pair (SPEC1) or record (SPEC2) of each
  int32_t unitCount = 0;
};

/// The stream of one data file.
class Stream {
 public:
  Stream(const Run& run, RecordPreparer& prep, const RecordPassInput& in, std::FILE* data, const StreamFiles& files,
         const StreamTaper& taper, const TransformInput& transform, const TransformSink& sink)
      : run_(run), prep_(prep), in_(in), data_(data), files_(files), taper_(taper), transform_(transform),
        sink_(sink), channels_(run.options.channels), points_(in.points), half_(in.points / 2),
        plan_(transform.layout.exponent) {
    perBatch_ = std::max<int32_t>(1, kBatchValues / (points_ * channels_));
    batches_ = (in.NUMREC + perBatch_ - 1) / perBatch_;
    elementsInFiles_ = taper.on && taper.overlap ? 2 * in.NUMREC : in.NUMREC;
    // Records that enter transforms: SPEC2 leaves the last one out with overlap.
    transformElements_ = channels_ == 2 ? transform.records : elementsInFiles_;
  }

  /// Sizes the stream's storage for `slots` batches in flight; may throw std::bad_alloc.
  void reserve(int slots) {
    const int32_t elements = perBatch_ * (taper_.on && taper_.overlap ? 2 : 1) + 1;
    const int32_t units = channels_ == 1 ? elements / 2 + 1 : elements;
    slots_.assign(static_cast<size_t>(slots), Batch());
    for (Batch& batch : slots_) {
      batch.records.resize(static_cast<size_t>(perBatch_));
      for (StreamRecord& rec : batch.records) {
        rec.bytes.resize(prep_.recordBytes());
        prep_.size(rec.channel);
        if (taper_.on)
          for (int c = 0; c < channels_; ++c) rec.tapered[c].resize(static_cast<size_t>(points_));
      }
      batch.units.resize(static_cast<size_t>(units));
      batch.unitIndex.resize(static_cast<size_t>(units));
      for (TransformSlot& unit : batch.units) sizeUnit(unit);
    }
    for (int c = 0; c < channels_; ++c) {
      carried_[c].resize(static_cast<size_t>(half_));
      firstHalf_[c].resize(static_cast<size_t>(half_));
      segment_[c].resize(static_cast<size_t>(points_));
    }
    pending_.resize(static_cast<size_t>(points_));
  }

  /// Bytes of one batch, for the count of batches in flight.
  size_t batchBytes() const {
    const size_t values = static_cast<size_t>(perBatch_) * static_cast<size_t>(points_) *
                          static_cast<size_t>(channels_);
    return static_cast<size_t>(perBatch_) * prep_.recordBytes() + values * 4 * (taper_.on ? 5 : 4);
  }

  int32_t batches() const { return batches_; }

  StreamEnd run(const PipelineShape& shape) {
    auto read = [&](int32_t b, int s) { return readBatch(b, slots_[static_cast<size_t>(s)]); };
    auto prepare = [&](int32_t, int s, int worker) { prepareBatch(slots_[static_cast<size_t>(s)], worker); };
    auto order = [&](int32_t, int s) { return orderBatch(slots_[static_cast<size_t>(s)]); };
    auto transform = [&](int32_t, int s, int) { transformBatch(slots_[static_cast<size_t>(s)]); };
    auto add = [&](int32_t, int s) { addBatch(slots_[static_cast<size_t>(s)]); };
    runTwoStagePipeline(shape, batches_, read, prepare, order, transform, add);
    if (!prep_.stopped() && readShort_) prep_.dataEnded(shortRecord_);
    return end_;
  }

 private:
  void sizeUnit(TransformSlot& unit) const {
    if (channels_ == 1)
      sizePairSlot(transform_.layout, unit);
    else
      sizeRecordSlot(*sink_.cross, unit);
  }

  /// Reads the records of batch b; false when one is cut short (the records before it still go on).
  bool readBatch(int32_t b, Batch& batch) {
    batch.first = b * perBatch_;
    batch.count = std::min(perBatch_, static_cast<int32_t>(in_.NUMREC) - batch.first);
    batch.unitCount = 0;
    if (readShort_) return false;
    for (int32_t i = 0; i < batch.count; ++i) {
      std::vector<uint8_t>& bytes = batch.records[static_cast<size_t>(i)].bytes;
      if (std::fread(bytes.data(), 1, bytes.size(), data_) != bytes.size()) {
        readShort_ = true;
        shortRecord_ = batch.first + i + 1;
        batch.count = i;
        return i > 0;  // a batch of the whole records before it still runs
      }
    }
    return true;
  }

  void prepareBatch(Batch& batch, int worker) {
    for (int32_t i = 0; i < batch.count; ++i) {
      StreamRecord& rec = batch.records[static_cast<size_t>(i)];
      prep_.prepare(rec.bytes.data(), rec.channel, worker);
      if (!taper_.on) continue;
      for (int c = 0; c < channels_; ++c) {
        std::copy(rec.channel[c].values.begin(), rec.channel[c].values.end(), rec.tapered[c].begin());
        taperRecord(rec.tapered[c].data(), taper_.WT, taper_.WNORM, points_);
      }
    }
  }

  /// The ordered step of a batch, record after record; false when the record pass stops.
  bool orderBatch(Batch& batch) {
    for (int32_t i = 0; i < batch.count; ++i) {
      const int32_t k = batch.first + i + 1;
      StreamRecord& rec = batch.records[static_cast<size_t>(i)];
      if (!prep_.handOn(k, rec.channel)) return false;
      for (int c = 0; c < channels_; ++c)
        if (files_.prepared[c] && !files_.prepared[c]->append(rec.channel[c].values.data(), points_)) {
          prep_.writeFailed(k);
          return false;
        }
      if (taper_.on)
        taperedElements(batch, k, rec);
      else
        emit(batch, rec.channel[0].values.data(), rec.channel[1].values.data());
    }
    return true;
  }

  /// The tapered records that record k completes: the segment (k − 1, k),
  /// record k, and after the last record the segment (n, 1).
  void taperedElements(Batch& batch, int32_t k, StreamRecord& rec) {
    const float* x[2] = {rec.channel[0].values.data(), rec.channel[1].values.data()};
    if (taper_.overlap && k >= 2) emitSegment(batch, x);
    emit(batch, rec.tapered[0].data(), rec.tapered[1].data());
    if (!taper_.overlap) return;
    for (int c = 0; c < channels_; ++c) {
      std::copy(x[c] + half_, x[c] + points_, carried_[c].begin());
      if (k == 1) std::copy(x[c], x[c] + half_, firstHalf_[c].begin());
    }
    if (k == in_.NUMREC) {
      const float* first[2] = {firstHalf_[0].data(), firstHalf_[1].data()};
      emitSegment(batch, first);
    }
  }

  /// The overlapped segment of the carried second half and the first half of x.
  void emitSegment(Batch& batch, const float* const x[2]) {
    for (int c = 0; c < channels_; ++c) {
      taperOpenSegment(carried_[c].data(), segment_[c].data(), taper_.WT, taper_.WNORM, half_);
      taperCloseSegment(x[c], segment_[c].data(), taper_.WT, taper_.WNORM, points_, half_);
    }
    emit(batch, segment_[0].data(), segment_[1].data());
  }

  /// One record of the transform pass's input (both channels): written to
  /// the tapered-record files when tapering, and put into the transforms.
  void emit(Batch& batch, const float* x, const float* y) {
    const float* values[2] = {x, y};
    if (taper_.on && !end_.taperFailed) {
      ++end_.tapered;
      for (int c = 0; c < channels_; ++c)
        if (files_.tapered[c] && !files_.tapered[c]->append(values[c], points_)) {
          end_.taperFailed = true;
          break;
        }
    }
    if (end_.taperFailed) return;  // the run ends after the record pass: no transform is needed
    const int32_t e = emitted_++;
    if (e >= transformElements_) return;
    if (channels_ == 2) {
      TransformSlot& unit = newUnit(batch, e);
      std::copy(x, x + points_, unit.XR.begin());
      std::copy(y, y + points_, unit.XI.begin());
      return;
    }
    const bool last = e == transformElements_ - 1;
    if (e % 2 == 0 && !last) {  // the first record of a pair waits for the second
      std::copy(x, x + points_, pending_.begin());
      return;
    }
    TransformSlot& unit = newUnit(batch, e / 2);
    if (e % 2 == 0) {  // the last record of an odd count is transformed as both parts
      std::copy(x, x + points_, unit.XR.begin());
      std::copy(x, x + points_, unit.XI.begin());
    } else {
      std::copy(pending_.begin(), pending_.end(), unit.XR.begin());
      std::copy(x, x + points_, unit.XI.begin());
    }
  }

  TransformSlot& newUnit(Batch& batch, int32_t index) {
    const size_t u = static_cast<size_t>(batch.unitCount++);
    batch.unitIndex[u] = index;
    return batch.units[u];
  }

  void transformBatch(Batch& batch) {
    const bool power = run_.options.spectrumType == 'P';
    for (int32_t u = 0; u < batch.unitCount; ++u) {
      TransformSlot& unit = batch.units[static_cast<size_t>(u)];
      const int32_t index = batch.unitIndex[static_cast<size_t>(u)];
      if (channels_ == 1)
        transformPair(plan_, power, pairDiscarded(run_.options, transform_, index), transform_.layout, unit);
      else
        transformRecord(plan_, *sink_.cross, unit);
    }
  }

  void addBatch(const Batch& batch) {
    for (int32_t u = 0; u < batch.unitCount; ++u) {
      const TransformSlot& unit = batch.units[static_cast<size_t>(u)];
      if (channels_ == 1)
        addPair(unit, transform_.layout.half, *sink_.pairs);
      else
        addRecord(*sink_.cross, unit, sink_.s3, sink_.s4, sink_.s5);
    }
  }

  const Run& run_;
  RecordPreparer& prep_;
  const RecordPassInput& in_;
  std::FILE* data_;
  const StreamFiles files_;
  const StreamTaper taper_;
  const TransformInput& transform_;
  const TransformSink sink_;
  const int channels_;
  const int32_t points_, half_;
  const FftPlan plan_;
  int32_t perBatch_ = 1, batches_ = 0;
  int32_t elementsInFiles_ = 0, transformElements_ = 0;
  std::vector<Batch> slots_;
  // Carried from record to record by the ordered step.
  std::vector<float> carried_[2];    ///< the second half of the record before (overlap)
  std::vector<float> firstHalf_[2];  ///< the first half of record 1 (overlap)
  std::vector<float> segment_[2];    ///< the overlapped segment being made
  TransformRecord pending_;          ///< the first record of a pair (SPEC1)
  int32_t emitted_ = 0;              ///< records of the transform pass's input made so far
  bool readShort_ = false;
  int32_t shortRecord_ = 0;
  StreamEnd end_;
};

}  // namespace

int streamWorkers(int threads) { return std::max(1, threads); }

StreamEnd runStream(const Run& run, RecordPreparer& prep, const RecordPassInput& in, std::FILE* data,
                    const StreamFiles& files, const StreamTaper& taper, const TransformInput& transform,
                    const TransformSink& sink, int threads) {
  Stream stream(run, prep, in, data, files, taper, transform, sink);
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
  for (int32_t j = 1; j <= count; ++j)
    console::out().write(progressStart(j == 1, 25).t("Tapering record ").i(j, 4, 4));
}

void printTransformLines(const RunOptions& opts, const TransformInput& transform) {
  if (opts.channels == 1) {
    for (int32_t p = 0; p < transform.pairs; ++p) announcePair(p, pairDiscarded(opts, transform, p));
    return;
  }
  for (int32_t r = 1; r <= transform.records; ++r) announceRecord(r, transform.records, opts.overlap);
}

}  // namespace spectrum
