// The stream's transform units of a batch.
#include "transform_units.h"

#include <algorithm>

namespace spectrum {

void TransformUnits::size(BatchUnits& units) const {
  const size_t per = static_cast<size_t>(shape_.perBatch);
  units.units.resize(per * (shape_.overlap ? 2 : 1) + 1);
  for (Unit& unit : units.units) transform_.sizeSlot(unit.terms, false);
  if (shape_.channels == 1) units.spare.resize(static_cast<size_t>(shape_.points));
}

void TransformUnits::addUnit(BatchUnits& units, float* XR, float* XI, int32_t index) const {
  Unit& unit = units.units[static_cast<size_t>(units.count++)];
  unit.XR = XR;
  unit.XI = XI;
  unit.index = index;
}

float* TransformUnits::element(StreamRecord& rec, int c) const {
  return shape_.taper ? rec.tapered[c].data() : rec.channel[c].values.data();
}

void TransformUnits::point(Batch& batch) const {
  BatchUnits& units = batch.units;
  for (int32_t i = 0; i < batch.count; ++i) {
    const int32_t k = batch.first + i + 1;
    StreamRecord& rec = batch.records[static_cast<size_t>(i)];
    if (shape_.channels == 2) {
      if (shape_.overlap && k >= 2) addUnit(units, rec.segment[0].data(), rec.segment[1].data(), 2 * k - 3);
      addUnit(units, element(rec, 0), element(rec, 1), shape_.overlap ? 2 * k - 2 : k - 1);
      continue;  // with overlap the closing segment is left out
    }
    if (shape_.overlap) {  // pair k − 1: record k − 1 and the segment (k − 1, k)
      if (k >= 2) {
        float* before =
            i > 0 ? batch.records[static_cast<size_t>(i - 1)].tapered[0].data() : batch.segments.previous.data();
        addUnit(units, before, rec.segment[0].data(), k - 2);
      }
      if (k == shape_.records) addUnit(units, rec.tapered[0].data(), batch.segments.closing[0].data(), k - 1);
      continue;
    }
    if (i % 2 == 1) continue;  // pairs of records 2p + 1 and 2p + 2, both in the batch
    if (i + 1 < batch.count) {
      addUnit(units, element(rec, 0), element(batch.records[static_cast<size_t>(i + 1)], 0), (k - 1) / 2);
    } else {  // the last record of an odd count is transformed as both parts
      float* x = element(rec, 0);
      std::copy(x, x + shape_.points, units.spare.begin());
      addUnit(units, x, units.spare.data(), (k - 1) / 2);
    }
  }
}

void TransformUnits::transform(Batch& batch) const {
  for (int32_t u = 0; u < batch.units.count; ++u) {
    Unit& unit = batch.units.units[static_cast<size_t>(u)];
    transform_.transform(unit.index, unit.XR, unit.XI, unit.terms);
  }
}

void TransformUnits::add(const Batch& batch) const {
  for (int32_t u = 0; u < batch.units.count; ++u) transform_.add(batch.units.units[static_cast<size_t>(u)].terms);
}

}  // namespace spectrum
