// The stream's tapered records and overlapped segments.
#include "segment_builder.h"

#include <algorithm>

#include "window.h"

namespace spectrum {

SegmentBuilder::SegmentBuilder(const StreamShape& shape, const StreamTaper& taper) : shape_(shape), taper_(taper) {}

void SegmentBuilder::reserve() {
  for (int c = 0; c < shape_.channels; ++c) {
    carried_[c].resize(static_cast<size_t>(shape_.half));
    firstHalf_[c].resize(static_cast<size_t>(shape_.half));
  }
  // Sized only for one channel, the case in which open() and close() carry a tapered record over.
  if (shape_.overlap && shape_.channels == 1) carriedTapered_.resize(static_cast<size_t>(shape_.points));
}

void SegmentBuilder::size(StreamRecord& rec) const {
  const size_t n = static_cast<size_t>(shape_.points);
  for (int c = 0; c < shape_.channels && shape_.taper; ++c) {
    rec.tapered[c].resize(n);
    if (shape_.overlap) rec.segment[c].resize(n);
  }
}

void SegmentBuilder::size(BatchSegments& segments) const {
  const size_t n = static_cast<size_t>(shape_.points);
  for (int c = 0; c < shape_.channels && shape_.overlap; ++c) segments.closing[c].resize(n);
  if (shape_.overlap && shape_.channels == 1) segments.previous.resize(n);
}

// Changes no member, so the parallel prepare step can call it for several batches at once. out
// must hold a whole record of points values.
void SegmentBuilder::segment(const float* secondHalf, const float* next, float* out) const {
  taperOpenSegment(secondHalf, out, taper_.WT, taper_.WNORM, shape_.half);
  taperCloseSegment(next, out, taper_.WT, taper_.WNORM, shape_.points, shape_.half);
}

void SegmentBuilder::taper(Batch& batch, int32_t i) const {
  StreamRecord& rec = batch.records[static_cast<size_t>(i)];
  for (int c = 0; c < shape_.channels; ++c) {
    const RecordValues& x = rec.channel[c].values;
    // Tapering works on a copy: the prepared values are still needed for the prepared file and for
    // the segment with the next record.
    std::copy(x.begin(), x.end(), rec.tapered[c].begin());
    taperRecord(rec.tapered[c].data(), taper_.WT, taper_.WNORM, shape_.points);
    // Reads the prepared values of record i - 1, so records must be prepared in ascending order.
    // Record 0 of a batch is left to open(), as its predecessor is in another batch.
    if (shape_.overlap && i > 0)
      segment(batch.records[static_cast<size_t>(i - 1)].channel[c].values.data() + shape_.half, x.data(),
              rec.segment[c].data());
  }
}

void SegmentBuilder::open(Batch& batch) {
  // The batch with first = 0 starts with record 1, which has no record before it.
  if (!shape_.overlap || batch.first == 0) return;
  StreamRecord& rec = batch.records[0];
  for (int c = 0; c < shape_.channels; ++c)
    segment(carried_[c].data(), rec.channel[c].values.data(), rec.segment[c].data());
  if (shape_.channels == 1) std::copy(carriedTapered_.begin(), carriedTapered_.end(), batch.segments.previous.begin());
}

// Must follow open() for the same batch and run in batch order, because it overwrites the carried
// values that open() reads. The batch needs at least one record, since the last one is found at
// count - 1.
void SegmentBuilder::close(Batch& batch) {
  if (!shape_.overlap) return;
  const int32_t half = shape_.half;
  // Kept before the closing segment is made, since one batch may hold both ends: with 3 records in
  // all, record 1's first half is saved and used in the same call.
  if (batch.first == 0)
    for (int c = 0; c < shape_.channels; ++c) {
      const RecordValues& x = batch.records[0].channel[c].values;
      std::copy(x.begin(), x.begin() + half, firstHalf_[c].begin());
    }
  const StreamRecord& last = batch.records[static_cast<size_t>(batch.count - 1)];
  // True for the batch that holds the last record, such as first = 8 and count = 2 of 10 records.
  if (batch.first + batch.count == shape_.records)
    for (int c = 0; c < shape_.channels; ++c)
      segment(last.channel[c].values.data() + half, firstHalf_[c].data(), batch.segments.closing[c].data());
  // Copied and not pointed to, because the batch's slot is filled again by a later batch.
  for (int c = 0; c < shape_.channels; ++c)
    std::copy(last.channel[c].values.begin() + half, last.channel[c].values.end(), carried_[c].begin());
  if (shape_.channels == 1) std::copy(last.tapered[0].begin(), last.tapered[0].end(), carriedTapered_.begin());
}

}  // namespace spectrum
