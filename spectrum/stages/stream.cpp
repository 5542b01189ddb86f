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

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "batch.h"
#include "batch_reader.h"
#include "record_pipeline.h"
#include "scratch_writer.h"
#include "segment_builder.h"
#include "transform_units.h"

namespace spectrum {
namespace {

/// Bytes of all batches in flight at most, whatever the thread count.
constexpr size_t kBytesInFlight = 16u << 20;

StreamShape streamShape(const RecordPassInput& in, const StreamTaper& taper) {
  StreamShape shape;
  shape.channels = in.channels;
  shape.points = in.points;
  shape.half = in.points / 2;
  shape.records = in.NUMREC;
  shape.taper = taper.on;
  shape.overlap = taper.on && taper.overlap;
  // A power of two of at least 4 (points × channels is at most 16384), so
  // SPEC1's pairs without overlap never span two batches.
  shape.perBatch = std::max<int32_t>(1, kBatchValues / (in.points * in.channels));
  return shape;
}

/// The stream of one data file: its roles joined into the chain of steps.
///
/// The reader reads a batch's records; the record pass prepares them and
/// the segment builder tapers them and joins each to the record before it
/// within the batch, in the parallel prepare step. The order step makes what
/// spans batches (the first segment of a batch, the closing segment), checks
/// the records and lists what the batch writes and transforms; one writer per
/// scratch file writes the lists; the transform units transform the records
/// in place; the finish step hands the record pass's lines on and adds the
/// transforms into the sums.
class Stream {
 public:
  Stream(RecordPreparer& prep, const RecordPassInput& in, std::FILE* data, const StreamFiles& files,
         const StreamTaper& taper, TransformEngine& transform)
      : shape_(streamShape(in, taper)),
        prep_(prep),
        reader_(data, prep.recordBytes()),
        segments_(shape_, taper),
        units_(shape_, transform),
        batches_((shape_.records + shape_.perBatch - 1) / shape_.perBatch) {
    const int32_t tapered = shape_.overlap ? 2 * shape_.records : shape_.records;
    for (int c = 0; c < shape_.channels; ++c) {
      prepared_.writer(c).attach(sink(files.prepared[c], preparedSinks_[c]), shape_.records, shape_.points);
      tapered_.writer(c).attach(sink(files.tapered[c], taperedSinks_[c]), tapered, shape_.points);
    }
  }

  /// Sizes the stream's storage for `slots` batches in flight; may throw
  /// std::bad_alloc. The record arrays are left untouched until filled.
  void reserve(int slots) {
    const size_t per = static_cast<size_t>(shape_.perBatch);
    slots_.assign(static_cast<size_t>(slots), Batch());
    for (Batch& batch : slots_) {
      batch.bytes.resize(per * prep_.recordBytes());
      batch.records.resize(per);
      for (StreamRecord& rec : batch.records) {
        prep_.size(rec.channel);
        segments_.size(rec);
      }
      segments_.size(batch.segments);
      for (int c = 0; c < shape_.channels; ++c) {
        batch.writes.prepared[c].reserve(per);
        batch.writes.tapered[c].reserve(2 * per + 1);
      }
      units_.size(batch.units);
    }
    segments_.reserve();
  }

  /// Bytes of one batch, for the count of batches in flight.
  size_t batchBytes() const {
    const size_t per = static_cast<size_t>(shape_.perBatch);
    const size_t values = per * static_cast<size_t>(shape_.points) * static_cast<size_t>(shape_.channels);
    return per * prep_.recordBytes() + values * 4 * (shape_.overlap ? 5 : 4);
  }

  StreamEnd run(const PipelineShape& shape) {
    using Step = ChainStep<Batch>;
    std::vector<Step> steps = {
        {StepMode::parallel, [this](int32_t, Batch& batch, int worker) { prepareBatch(batch, worker); }},
        {StepMode::inOrder, [this](int32_t, Batch& batch, int) { orderBatch(batch); }},
    };
    for (int c = 0; c < shape_.channels; ++c)
      steps.push_back({StepMode::inOrder, [this, c](int32_t, Batch& batch, int) { writePrepared(batch, c); }});
    if (shape_.taper)
      for (int c = 0; c < shape_.channels; ++c)
        steps.push_back({StepMode::inOrder, [this, c](int32_t, Batch& batch, int) { writeTapered(batch, c); }});
    steps.push_back({StepMode::parallel, [this](int32_t, Batch& batch, int) {
                       if (batch.transform) units_.transform(batch);
                     }});
    steps.push_back({StepMode::inOrder, [this](int32_t, Batch& batch, int) { finishBatch(batch); }});
    auto take = [this](int32_t b, Batch& batch) { return takeBatch(b, batch); };
    runChain(shape, batches_, slots_, take, steps);
    // Channel 2 failed first: channel 1's file is cut back now that no step writes to it.
    prepared_.settle();
    tapered_.settle();
    if (!prep_.stopped() && dataCut_) prep_.dataEnded(shortRecord_);
    return end_;
  }

 private:
  /// The sink of a scratch file: the file, or nothing without one.
  RecordSink& sink(ScratchFile* file, std::unique_ptr<RecordSink>& holder) {
    if (file)
      holder = std::make_unique<FileSink>(*file);
    else
      holder = std::make_unique<NoFileSink>();
    return *holder;
  }

  /// Takes batch b into the stream; false once the stream has stopped.
  bool takeBatch(int32_t b, Batch& batch) {
    if (stopped_.load(std::memory_order_acquire)) return false;
    batch.first = b * shape_.perBatch;
    batch.count = std::min(shape_.perBatch, shape_.records - batch.first);
    batch.cut = false;
    batch.live = true;
    batch.complete = false;
    batch.checked = batch.writes.written = 0;
    batch.transform = false;
    batch.units.count = 0;
    return true;
  }

  /// Reads, prepares and tapers every record of the batch, with the segments that end inside it.
  void prepareBatch(Batch& batch, int worker) {
    reader_.read(batch);
    for (int32_t i = 0; i < batch.count; ++i) {
      StreamRecord& rec = batch.records[static_cast<size_t>(i)];
      prep_.prepare(rec.bytes, rec.channel, worker);
      rec.progress = prep_.report().recordLine(prep_.line(batch.first + i + 1, rec.channel));
      if (shape_.taper) segments_.taper(batch, i);
    }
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
      stop();
      if (batch.count == 0) {
        batch.live = false;
        return;
      }
    }
    segments_.open(batch);
    int32_t& checked = batch.checked;
    while (checked < batch.count && prep_.passes(batch.records[static_cast<size_t>(checked)].channel)) ++checked;
    listPrepared(batch);
    if (checked < batch.count) {  // the finish step tells the record pass why
      stop();
      return;
    }
    if (batch.cut) return;  // nothing is tapered or transformed after the record pass's stop
    batch.complete = true;
    batch.writes.taperedBefore = taperedListed_;
    if (shape_.taper) {
      segments_.close(batch);
      listTapered(batch);
    }
    taperedListed_ += static_cast<int32_t>(batch.writes.tapered[0].size());
    units_.point(batch);
  }

  /// The order step's stop: no batch is taken after it.
  void stop() {
    orderStopped_ = true;
    stopped_.store(true, std::memory_order_release);
  }

  /// The prepared records the batch writes: those that pass the checks.
  void listPrepared(Batch& batch) const {
    for (int c = 0; c < shape_.channels; ++c) {
      std::vector<const float*>& out = batch.writes.prepared[c];
      out.clear();
      for (int32_t i = 0; i < batch.checked; ++i)
        out.push_back(batch.records[static_cast<size_t>(i)].channel[c].values.data());
    }
  }

  /// The tapered records the batch completes, in the order of the tapered
  /// file: the segment (k − 1, k) and record k for every record k, and after
  /// the last one the segment (n, 1).
  void listTapered(Batch& batch) const {
    for (int c = 0; c < shape_.channels; ++c) {
      std::vector<const float*>& out = batch.writes.tapered[c];
      out.clear();
      for (int32_t i = 0; i < batch.count; ++i) {
        const int32_t k = batch.first + i + 1;
        const StreamRecord& rec = batch.records[static_cast<size_t>(i)];
        if (shape_.overlap && k >= 2) out.push_back(rec.segment[c].data());
        out.push_back(rec.tapered[c].data());
        if (shape_.overlap && k == shape_.records) out.push_back(batch.segments.closing[c].data());
      }
    }
  }

  /// The records the batch's writes of a stage took whole on every channel.
  int32_t wholeOnAll(const Batch& batch) const {
    return shape_.channels == 1 ? batch.writes.took[0] : std::min(batch.writes.took[0], batch.writes.took[1]);
  }

  /// Channel c's prepared-record writes of the batch; a failed one stops the stream after the batch.
  void writePrepared(Batch& batch, int c) {
    if (!batch.live) return;
    if (prepared_.writer(c).failed()) {  // this channel's write failed in a batch before
      batch.live = false;
      return;
    }
    BatchWrites& writes = batch.writes;
    prepared_.write(c, writes.prepared[c], batch.checked, batch.first, writes.took);
    if (c != shape_.channels - 1) return;
    writes.written = wholeOnAll(batch);
    if (writes.written < batch.checked) stopped_.store(true, std::memory_order_release);
    // Without tapering the batch goes on to the transform from here.
    batch.transform = !shape_.taper && batch.complete && writes.written == batch.count;
  }

  /// Channel c's tapered-record writes of a batch the record pass took
  /// whole; a failed one ends the tapered writes, and the transforms, but
  /// not the record pass.
  void writeTapered(Batch& batch, int c) {
    BatchWrites& writes = batch.writes;
    const bool taken = batch.live && batch.complete && writes.written == batch.count;
    const int32_t count = static_cast<int32_t>(writes.tapered[0].size());
    if (taken) {
      tapered_.write(c, writes.tapered[c], count, writes.taperedBefore, writes.took);
    } else {
      writes.took[c] = 0;
    }
    if (c != shape_.channels - 1) return;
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

  /// The finish step: the record pass's lines of the batch (through a
  /// failed write), its stop, and the transforms added into the sums.
  void finishBatch(Batch& batch) {
    if (!batch.live) return;
    // A failed write at record k: its line is printed, then the pass stops.
    const int32_t written = batch.writes.written;
    const bool writeFailed = written < batch.checked;
    const int32_t shown = writeFailed ? written + 1 : batch.checked;
    for (int32_t i = 0; i < shown; ++i)
      prep_.handOn(batch.records[static_cast<size_t>(i)].progress, batch.records[static_cast<size_t>(i)].channel);
    if (writeFailed) {
      prep_.writeFailed(batch.first + written + 1);
      return;
    }
    if (batch.checked < batch.count) {
      prep_.refuse(batch.first + batch.checked + 1, batch.records[static_cast<size_t>(batch.checked)].channel);
      return;
    }
    if (batch.transform) units_.add(batch);
  }

  const StreamShape shape_;
  RecordPreparer& prep_;
  const BatchReader reader_;
  SegmentBuilder segments_;
  const TransformUnits units_;
  const int32_t batches_;
  std::vector<Batch> slots_;
  // Read by the take step, set by the order and writing steps: no batch is taken after a stop.
  std::atomic<bool> stopped_{false};
  // The order step's, carried from batch to batch.
  bool orderStopped_ = false;
  bool dataCut_ = false;  ///< the data file ended inside record shortRecord_
  int32_t shortRecord_ = 0;
  int32_t taperedListed_ = 0;  ///< tapered records of the batches listed so far
  // The writing steps'.
  std::unique_ptr<RecordSink> preparedSinks_[2], taperedSinks_[2];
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

}  // namespace spectrum
