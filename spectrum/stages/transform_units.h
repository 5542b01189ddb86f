// The stream's transform units: the records of a batch paired into the units
// of the transform pass (two records of one channel, or both channels' record),
// transformed in place on any thread and added into the sums in order.
#pragma once

#include <cstdint>

#include "batch.h"
#include "engine/transform_engine.h"

namespace spectrum {

class TransformUnits {
 public:
  TransformUnits(const StreamShape& shape, TransformEngine& transform) : shape_(shape), transform_(transform) {}

  /// Sizes a batch's units and their terms.
  void size(BatchUnits& units) const;
  /// Points the units of a batch the record pass takes whole at its records,
  /// in the order of the transform pass.
  void point(Batch& batch) const;
  /// Transforms the batch's units; any thread.
  void transform(Batch& batch) const;
  /// Adds the batch's transformed units into the sums, in unit order.
  void add(const Batch& batch) const;

 private:
  void addUnit(BatchUnits& units, float* XR, float* XI, int32_t index) const;
  /// Channel c of a record as the transform pass takes it: the prepared record, or the tapered one.
  float* element(StreamRecord& rec, int c) const;

  const StreamShape shape_;
  TransformEngine& transform_;
};

}  // namespace spectrum
