// One pass over a data file: every record is prepared (PREP1, PREP2), written
// to its prepared-record file, tapered (TAPER) and written to its
// tapered-record file, and transformed into the sums of the transform stage,
// handed on in memory from step to step. Nothing is read back.
//
// The record pass's lines go to its report as its records are handed on; the
// tapering and transform passes print fixed text and counters, which the
// per-file sequence prints after the record pass's lines and its report
// (report/: printTaperLines, TransformDriver::printLines), in the order of the
// passes. The stream itself prints nothing.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/stage_input.h"
#include "engine/transform_engine.h"
#include "prep.h"
#include "scratch.h"

namespace spectrum {

/// The scratch files the stream writes: null entries for files it does not write.
struct StreamFiles {
  ScratchFile* prepared[2] = {nullptr, nullptr};  ///< .TRF, .TR2
  ScratchFile* tapered[2] = {nullptr, nullptr};   ///< .TAP, .TP2
};

/// The tapering of the stream.
struct StreamTaper {
  bool on = false;            ///< taper option
  bool overlap = false;       ///< 50% overlap
  const float* WT = nullptr;  ///< the window's weights
  float WNORM = 1.0f;
};

/// How the stream ended, besides what the record pass holds (its stop and lines).
struct StreamEnd {
  int32_t tapered = 0;       ///< tapered records written (or, without files, made), through a failed one
  bool taperFailed = false;  ///< writing tapered record `tapered` failed
};

/// Runs every record of `data` (just after its header) through the stream.
/// The record pass's stop, if any, is left in `prep`; the transform's sums
/// are complete when neither the record pass nor the tapered writes stopped.
/// The stream runs on `threads` threads.
StreamEnd runStream(int threads, RecordPreparer& prep, const RecordPassInput& in, std::FILE* data,
                    const StreamFiles& files, const StreamTaper& taper, TransformEngine& transform);

/// The workers the stream runs on for `threads` (what RecordPreparer needs).
int streamWorkers(int threads);

}  // namespace spectrum
