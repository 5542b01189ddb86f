// The tapering arithmetic of one record, and the weights of a run's window.
#include "window.h"

#include "engine/vector_clones.h"

namespace spectrum {

// Overwrites x, so overlapped segments must take this record's halves, or a copy of them,
// beforehand.
VECTOR_CLONES void taperRecord(float* x, const float* wt, float wnorm, int32_t n) {
  for (int32_t i = 0; i < n; ++i) x[i] = wt[i] * x[i] * wnorm;
}

// Leaves xo from half on untouched; taperCloseSegment fills that part.
VECTOR_CLONES void taperOpenSegment(const float* secondHalf, float* xo, const float* wt, float wnorm, int32_t half) {
  for (int32_t i = 0; i < half; ++i) xo[i] = secondHalf[i] * wt[i] * wnorm;
}

// With n = 8 and half = 4, xo[4 ... 7] takes x[0 ... 3] under wt[4 ... 7]; x must still be
// untapered, or it is weighted twice.
VECTOR_CLONES void taperCloseSegment(const float* x, float* xo, const float* wt, float wnorm, int32_t n, int32_t half) {
  for (int32_t i = half; i < n; ++i) xo[i] = x[i - half] * wt[i] * wnorm;
}

// WT needs room for layout.points values.
float WINDOW(Window window, const RecordLayout& layout, float pi, float* WT) {
  return windowWeights(window, layout.points, layout.tukeyM, pi, WT);
}

}  // namespace spectrum
