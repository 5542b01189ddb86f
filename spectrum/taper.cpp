#include "taper.h"

#include "console.h"
#include "fields.h"
#include "ioerror.h"
#include "window.h"

namespace spectrum {
namespace {

using fields::Line;

/// Progress line of the tapered record about to be written.
void progress(int counter) {
  Line line;
  if (counter == 1)
    line.x(25);
  else
    line.t("+").x(24);
  console::out().write(line.t("Tapering record ").i(counter, 4, 4));
}

bool writePair(const FileState& fs, ScratchFile tapered[2], bool two, const float* a, const float* b) {
  if (!tapered[0].append(a, fs.NPTS)) return false;
  return !two || tapered[1].append(b, fs.NPTS);
}

/// Rewinds the prepared-record files to their first record for the wrap-around segment.
bool rewindInputs(ScratchFile prepared[2], bool two) {
  ScratchHeader again;
  return prepared[0].rewindAndReadHeader(again) && (!two || prepared[1].rewindAndReadHeader(again));
}

}  // namespace

int32_t WINDOW(const RunOptions& opts, const RunConstants& constants, FileState& fs, float* WT) {
  fs.WNORM = window_weights(opts.window, fs.NPTS, fs.tukeyM, constants.pi, WT);
  return 0;
}

int32_t TAPER(const RunOptions& opts, const FileState& fs, ScratchFile prepared[2], ScratchFile tapered[2],
              float* x, float* y, float* xo, float* yo, const float* WT) {
  const bool two = opts.channels == 2;
  const int n = fs.NUMREC;
  int counter = 0;
  for (int J = 1; J <= n + 1; ++J) {
    if (J == n + 1) {
      if (!opts.overlap) break;
      if (!rewindInputs(prepared, two)) return ioErrorLines();
    }
    if (!prepared[0].read(x, fs.NPTS) || (two && !prepared[1].read(y, fs.NPTS))) return ioErrorLines();
    if (J >= 2 && opts.overlap) {
      taper_close_segment(x, xo, WT, fs.WNORM, fs.NPTS, fs.half);
      if (two) taper_close_segment(y, yo, WT, fs.WNORM, fs.NPTS, fs.half);
      progress(++counter);
      if (!writePair(fs, tapered, two, xo, yo)) return ioErrorLines();
      if (J == n + 1) break;
    }
    if (opts.overlap) {
      taper_open_segment(x, xo, WT, fs.WNORM, fs.half);
      if (two) taper_open_segment(y, yo, WT, fs.WNORM, fs.half);
    }
    taper_record(x, WT, fs.WNORM, fs.NPTS);
    if (two) taper_record(y, WT, fs.WNORM, fs.NPTS);
    progress(++counter);
    if (!writePair(fs, tapered, two, x, y)) return ioErrorLines();
  }
  return 0;
}

}  // namespace spectrum
