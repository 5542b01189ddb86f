// The tapering arithmetic on one record, and WINDOW, the weights of a run's
// window for its records. The windows themselves are in engine/window.h.
#pragma once

#include <cstdint>

#include "engine/stage_input.h"
#include "engine/window.h"

namespace spectrum {

/// Tapers one record in place: x[i] = wt[i] * x[i] * wnorm for i = 0 ... n-1.
void taperRecord(float* x, const float* wt, float wnorm, int32_t n);

/// Opens an overlapped segment from a record's second half, taken before the
/// record is tapered: xo[i] = secondHalf[i] * wt[i] * wnorm for i = 0 ... half-1.
void taperOpenSegment(const float* secondHalf, float* xo, const float* wt, float wnorm, int32_t half);

/// Closes an overlapped segment with the next record's first half:
/// xo[i] = x[i - half] * wt[i] * wnorm for i = half ... n-1.
void taperCloseSegment(const float* x, float* xo, const float* wt, float wnorm, int32_t n, int32_t half);

/// WINDOW: fills WT(1 … NPTS) with the weights of `window` for records of
/// `layout` and returns the power factor WNORM.
float WINDOW(Window window, const RecordLayout& layout, float pi, float* WT);

}  // namespace spectrum
