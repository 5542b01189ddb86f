// One pass over a data file: every record is prepared (PREP1, PREP2), written
// to its prepared-record file, tapered (TAPER) and written to its
// tapered-record file, and transformed into the sums of SPEC1 or SPEC2,
// handed on in memory from step to step. Nothing is read back.
//
// The console lines of the record pass are printed as its records are handed
// on; the tapering and transform passes print fixed text and counters, which
// the per-file sequence prints after the record pass's lines and its report
// (printTaperLines, printTransformLines), in the order of the passes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "file_state.h"
#include "prep.h"
#include "run.h"
#include "scratch.h"
#include "spec1.h"
#include "spec2.h"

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

/// Where the transform's sums go: SPEC1's pair sums (one channel) or SPEC2's
/// pass and arrays (two channels).
struct TransformSink {
  PairSums* pairs = nullptr;
  TwoChannelPass* cross = nullptr;
  float* s3 = nullptr;
  float* s4 = nullptr;
  float* s5 = nullptr;
};

/// How the stream ended, besides what the record pass holds (its stop and lines).
struct StreamEnd {
  int32_t tapered = 0;       ///< tapered records written (or, without files, made), through a failed one
  bool taperFailed = false;  ///< writing tapered record `tapered` failed
};

/// Runs every record of `data` (just after its header) through the stream.
/// The record pass's stop, if any, is left in `prep`; the transform's sums
/// are complete when neither the record pass nor the tapered writes stopped.
StreamEnd runStream(const TransformChoices& choices, RecordPreparer& prep, const RecordPassInput& in, std::FILE* data,
                    const StreamFiles& files, const StreamTaper& taper, const TransformInput& transform,
                    const TransformSink& sink);

/// The workers the stream runs on for `threads` (what RecordPreparer needs).
int streamWorkers(int threads);

/// TAPER's progress lines for tapered records 1 ... count.
void printTaperLines(int32_t count);

/// The transform pass's progress and discard lines, every record or pair of `transform`.
void printTransformLines(const TransformChoices& choices, const TransformInput& transform);

}  // namespace spectrum
