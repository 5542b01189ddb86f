// The transform stage reading its records from scratch files.
#include "transform_files.h"

#include <vector>

#include "ioerror.h"
#include "record_pipeline.h"

namespace spectrum {
namespace {

/// Reads unit u's two records into the slot; false when one is missing.
bool readUnit(const TransformDriver& transform, ScratchFile input[2], int32_t u, TransformSlot& slot) {
  const TransformInput& in = transform.input();
  const int32_t N = in.layout.points;
  if (in.channels == 2) return input[0].read(slot.XR.data(), N) && input[1].read(slot.XI.data(), N);
  if (!input[0].read(slot.XR.data(), N)) return false;
  if (in.odd && u == in.pairs - 1) {  // no further record: the last one is transformed as both parts
    slot.XI = slot.XR;
    return true;
  }
  return input[0].read(slot.XI.data(), N);
}

}  // namespace

TransformResult transformFiles(TransformDriver& transform, ScratchFile input[2], int threads) {
  const PipelineShape shape = pipelineShape(threads);
  std::vector<TransformSlot> slots(static_cast<size_t>(shape.slots));
  for (TransformSlot& slot : slots) transform.sizeSlot(slot);
  auto read = [&](int32_t u, TransformSlot& slot) { return readUnit(transform, input, u, slot); };
  auto work = [&](int32_t u, TransformSlot& slot, int) {
    transform.transform(u, slot.XR.data(), slot.XI.data(), slot);
  };
  auto handOn = [&](int32_t u, TransformSlot& slot) {
    transform.announce(u);
    transform.add(slot);
    return true;
  };
  const PipelineEnd end = runPipeline(shape, transform.units(), slots, read, work, handOn);
  if (end.readFailed) {
    transform.announce(end.handedOn);
    return {ioErrorLines()};
  }
  for (int c = 0; c < transform.input().channels; ++c)
    if (!input[c].closeAndDelete()) return {ioErrorLines()};
  return transform.finish();
}

}  // namespace spectrum
