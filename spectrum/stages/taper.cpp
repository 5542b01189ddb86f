// TAPER: the tapering pass over the prepared-record files, through the ordered record pipeline.
#include "taper.h"

#include <algorithm>
#include <vector>

#include "console.h"
#include "fields.h"
#include "ioerror.h"
#include "progress.h"
#include "record_pipeline.h"
#include "window.h"

namespace spectrum {
namespace {

/// Progress line of the tapered record about to be written.
void progress(int counter) {
  console::out().write(progressStart(counter == 1, 25).t("Tapering record ").i(counter, 4, 4));
}

/// One prepared record of one channel in the pipeline.
struct ChannelSlot {
  std::vector<float> record;    ///< the prepared record, then tapered
  std::vector<float> previous;  ///< the previous record's second half (overlap, from record 2 on)
  std::vector<float> segment;   ///< the overlapped segment that ends with this record's first half
};

/// Step J (1-based) of the pass: record J, and with overlap the segment
/// (J − 1, J) before it; step n + 1 (overlap only) is the segment (n, 1).
struct StepSlot {
  ChannelSlot channel[2];
};

/// The tapering of one step, on one channel.
void taperStep(const TaperInput& in, int J, ChannelSlot& ch) {
  const int32_t n = in.layout.points, half = in.layout.half;
  if (J >= 2 && in.overlap) {
    taperOpenSegment(ch.previous.data(), ch.segment.data(), in.WT, in.WNORM, half);
    taperCloseSegment(ch.record.data(), ch.segment.data(), in.WT, in.WNORM, n, half);
  }
  if (J <= in.records) taperRecord(ch.record.data(), in.WT, in.WNORM, n);
}

}  // namespace

int32_t TAPER(const TaperInput& in, ScratchFile prepared[2], ScratchFile tapered[2]) {
  const int channels = in.channels;
  const int32_t n = in.layout.points, half = in.layout.half;
  const int steps = in.records + (in.overlap ? 1 : 0);
  const PipelineShape shape = pipelineShape(in.threads);
  std::vector<StepSlot> slots(static_cast<size_t>(shape.slots));
  for (StepSlot& slot : slots)
    for (int c = 0; c < channels; ++c) {
      slot.channel[c].record.resize(static_cast<size_t>(n));
      if (in.overlap) {
        slot.channel[c].previous.resize(static_cast<size_t>(half));
        slot.channel[c].segment.resize(static_cast<size_t>(n));
      }
    }
  std::vector<float> carried[2];  // the second half of the record read last, per channel
  for (int c = 0; c < channels; ++c) carried[c].resize(static_cast<size_t>(half));
  int counter = 0;

  auto read = [&](int32_t step, StepSlot& slot) {
    const int J = step + 1;
    if (J == in.records + 1) {  // the wrap-around segment joins the last record to the first
      ScratchHeader again;
      for (int c = 0; c < channels; ++c)
        if (!prepared[c].rewindAndReadHeader(again)) return false;
    }
    for (int c = 0; c < channels; ++c) {
      ChannelSlot& ch = slot.channel[c];
      if (!prepared[c].read(ch.record.data(), n)) return false;
      if (!in.overlap) continue;
      if (J >= 2) ch.previous = carried[c];
      std::copy(ch.record.begin() + half, ch.record.end(), carried[c].begin());
    }
    return true;
  };
  auto work = [&](int32_t step, StepSlot& slot, int) {
    for (int c = 0; c < channels; ++c) taperStep(in, step + 1, slot.channel[c]);
  };
  // Writes one tapered record of every channel; its progress line comes first.
  auto writeRecord = [&](const StepSlot& slot, bool segment) {
    progress(++counter);
    for (int c = 0; c < channels; ++c)
      if (!tapered[c].append(segment ? slot.channel[c].segment.data() : slot.channel[c].record.data(), n)) return false;
    return true;
  };
  auto handOn = [&](int32_t step, const StepSlot& slot) {
    const int J = step + 1;
    if (J >= 2 && in.overlap && !writeRecord(slot, true)) return false;
    return J > in.records || writeRecord(slot, false);
  };
  const PipelineEnd end = runPipeline(shape, steps, slots, read, work, handOn);
  if (end.readFailed || end.handFailed) return ioErrorLines();
  return 0;
}

}  // namespace spectrum
