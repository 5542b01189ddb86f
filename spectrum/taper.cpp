// TAPER: the tapering pass over the prepared-record files.
#include "taper.h"

#include "console.h"
#include "fields.h"
#include "ioerror.h"
#include "progress.h"
#include "window.h"

namespace spectrum {
namespace {

/// Progress line of the tapered record about to be written.
void progress(int counter) {
  console::out().write(progressStart(counter == 1, 25).t("Tapering record ").i(counter, 4, 4));
}

/// Writes one tapered record of each channel.
bool writeRecord(const TaperInput& in, ScratchFile tapered[2], const float* x, const float* y) {
  if (!tapered[0].append(x, in.layout.points)) return false;
  return in.channels == 1 || tapered[1].append(y, in.layout.points);
}

/// Reads the next prepared record of each channel.
bool readRecord(const TaperInput& in, ScratchFile prepared[2], float* x, float* y) {
  if (!prepared[0].read(x, in.layout.points)) return false;
  return in.channels == 1 || prepared[1].read(y, in.layout.points);
}

/// Rewinds the prepared-record files to their first record for the wrap-around segment.
bool rewindInputs(const TaperInput& in, ScratchFile prepared[2]) {
  ScratchHeader again;
  return prepared[0].rewindAndReadHeader(again) && (in.channels == 1 || prepared[1].rewindAndReadHeader(again));
}

}  // namespace

int32_t TAPER(const TaperInput& in, ScratchFile prepared[2], ScratchFile tapered[2], const TaperArrays& a) {
  const bool two = in.channels == 2;
  const int32_t n = in.layout.points, half = in.layout.half;
  int counter = 0;
  for (int J = 1; J <= in.records + 1; ++J) {
    if (J == in.records + 1) {
      if (!in.overlap) break;
      if (!rewindInputs(in, prepared)) return ioErrorLines();
    }
    if (!readRecord(in, prepared, a.x, a.y)) return ioErrorLines();
    if (J >= 2 && in.overlap) {
      taperCloseSegment(a.x, a.xo, in.WT, in.WNORM, n, half);
      if (two) taperCloseSegment(a.y, a.yo, in.WT, in.WNORM, n, half);
      progress(++counter);
      if (!writeRecord(in, tapered, a.xo, a.yo)) return ioErrorLines();
      if (J == in.records + 1) break;
    }
    if (in.overlap) {
      taperOpenSegment(a.x, a.xo, in.WT, in.WNORM, half);
      if (two) taperOpenSegment(a.y, a.yo, in.WT, in.WNORM, half);
    }
    taperRecord(a.x, in.WT, in.WNORM, n);
    if (two) taperRecord(a.y, in.WT, in.WNORM, n);
    progress(++counter);
    if (!writeRecord(in, tapered, a.x, a.y)) return ioErrorLines();
  }
  return 0;
}

}  // namespace spectrum
