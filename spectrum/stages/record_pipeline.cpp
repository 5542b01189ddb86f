// The ordered record pipeline: its shape for a thread count.
#include "record_pipeline.h"

namespace spectrum {

PipelineShape pipelineShape(int threads, int maxInFlight) {
  PipelineShape shape;
  shape.threads = std::max(1, threads);
  shape.slots = shape.threads == 1 ? 1 : std::max(2, std::min(2 * shape.threads, maxInFlight));
  return shape;
}

}  // namespace spectrum
