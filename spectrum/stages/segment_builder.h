// The stream's segment builder: each prepared record tapered, and with 50%
// overlap the segments between records: (k − 1, k) inside a batch, the first
// one of a batch from what the batch before it left, and the closing segment
// (n, 1) of record n's second half and record 1's first half.
#pragma once

#include <cstdint>

#include "batch.h"
#include "stream.h"

namespace spectrum {

class SegmentBuilder {
 public:
  SegmentBuilder(const StreamShape& shape, const StreamTaper& taper);

  /// Sizes what the builder carries from batch to batch; may throw std::bad_alloc.
  void reserve();
  /// Sizes a record's tapered records and a batch's segments (left untouched until filled).
  void size(StreamRecord& rec) const;
  void size(BatchSegments& segments) const;

  /// The prepare step: record i of the batch tapered, and the segment that
  /// ends with its first half when record i − 1 is in the batch too.
  void taper(Batch& batch, int32_t i) const;

  /// The order step, before the batch's checks: the batch's first segment,
  /// from the last record of the batch before it.
  void open(Batch& batch);
  /// The order step, for a batch the record pass takes whole: record 1's
  /// first half kept, the closing segment made in the batch of record n,
  /// and what the next batch needs of the last record.
  void close(Batch& batch);

 private:
  /// The overlapped segment of a record's second half and the next record's first half.
  void segment(const float* secondHalf, const float* next, float* out) const;

  const StreamShape shape_;
  const StreamTaper taper_;
  RecordValues carried_[2];         ///< the second half of the last prepared record (overlap)
  RecordValues firstHalf_[2];       ///< the first half of prepared record 1 (overlap)
  TransformRecord carriedTapered_;  ///< the last tapered record (SPEC1 with overlap)
};

}  // namespace spectrum
