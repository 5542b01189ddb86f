// The stream's writers of the scratch files.
#include "scratch_writer.h"

#include <algorithm>

namespace spectrum {

void ScratchWriter::attach(RecordSink& sink, int32_t total, int32_t n) {
  sink_ = &sink;
  total_ = total;
  points_ = n;
}

int32_t ScratchWriter::write(const float* const* records, int32_t count) {
  if (failed_) return 0;
  // The test is on records written, so a first write of no records leaves the reservation to be
  // made again by the next.
  if (written_ == 0) sink_->reserve(total_, points_);
  const int32_t took = sink_->append(records, count, points_);
  written_ += took;
  if (took < count) failed_ = true;
  return took;
}

void StageWrites::write(int c, const std::vector<const float*>& records, int32_t count, int32_t before,
                        int32_t took[2]) {
  const int32_t wanted = c == 0 ? count : std::min(count, took[0]);
  took[c] = 0;
  // stopped_ holds back channel 1 only. Channel 2 must still write the batches channel 1 took
  // before the stop, or the files would differ in length.
  if (writer_[c].failed() || (c == 0 && stopped_.load(std::memory_order_acquire))) return;
  took[c] = writer_[c].write(records.data(), wanted);
  if (took[c] == wanted) return;
  stopped_.store(true, std::memory_order_release);
  // Channel 2 failing at record r leaves channel 1 with r records, not more.
  if (c == 1 && took[0] > took[c]) keepFirst_ = before + took[c] + 1;
}

void StageWrites::settle() {
  if (keepFirst_ >= 0) writer_[0].keep(keepFirst_);
}

}  // namespace spectrum
