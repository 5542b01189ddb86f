// Data windows: the weights WT and the power factor WNORM of the six windows
// (WINDOW), and the arithmetic of the tapering pass on one record.
#pragma once

#include <cstdint>

#include "file_state.h"

namespace spectrum {

/// True for the window letters H, P, T, W, S and D (upper case).
bool isWindowLetter(char letter);

/// The name the report shows for a window letter ("Hanning", "Parzen",
/// "Tukey", "Welch", "Min Side Lobe", "Max Decay"); "" for any other letter.
const char* windowName(char letter);

/// Length M of each tapered end of the Tukey window: float(n) / 10.0 truncated.
int32_t tukeyLength(int32_t n);

/// Fills wt[0 ... n-1] with the weights of window `letter` for a record of n
/// values and returns WNORM = sqrt(1 / (sum of squares / n)). tukeyM is M of
/// the Tukey window (ignored by the others); pi is the program's pi. A window
/// of one value has the weight 1 and WNORM 1; n <= 0 fills nothing and gives 1.
/// A letter that is no window gives the weight 1 throughout.
float windowWeights(char letter, int32_t n, int32_t tukeyM, float pi, float* wt);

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
float WINDOW(char window, const RecordLayout& layout, float pi, float* WT);

}  // namespace spectrum
