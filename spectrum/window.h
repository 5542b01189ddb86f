// Data windows: the weights WT and the power factor WNORM of the six windows,
// the arithmetic of the tapering pass on one record, and the order in which
// that pass writes whole records and overlapped segments.
#pragma once

#include <cstdint>
#include <vector>

namespace spectrum {

/// True for the window letters H, P, T, W, S and D (upper case).
bool is_window_letter(char letter);

/// The name the report shows for a window letter ("Hanning", "Parzen",
/// "Tukey", "Welch", "Min Side Lobe", "Max Decay"); "" for any other letter.
const char* window_name(char letter);

/// Length M of each tapered end of the Tukey window: float(n) / 10.0 truncated.
int32_t tukey_length(int32_t n);

/// Fills wt[0 ... n-1] with the weights of window `letter` for a record of n
/// values and returns WNORM = sqrt(1 / (sum of squares / n)). tukey_m is M of
/// the Tukey window (ignored by the others); pi is the program's pi. A window
/// of one value has the weight 1 and WNORM 1; n <= 0 fills nothing and gives 1.
/// A letter that is no window gives the weight 1 throughout.
float window_weights(char letter, int32_t n, int32_t tukey_m, float pi, float* wt);

/// Tapers one record in place: x[i] = wt[i] * x[i] * wnorm for i = 0 ... n-1.
void taper_record(float* x, const float* wt, float wnorm, int32_t n);

/// Opens an overlapped segment from the record's second half:
/// xo[i] = x[half + i] * wt[i] * wnorm for i = 0 ... half-1.
/// Call it before taper_record, while x still holds the untapered record.
void taper_open_segment(const float* x, float* xo, const float* wt, float wnorm,
                        int32_t half);

/// Closes an overlapped segment with the next record's first half:
/// xo[i] = x[i - half] * wt[i] * wnorm for i = half ... n-1.
void taper_close_segment(const float* x, float* xo, const float* wt, float wnorm,
                         int32_t n, int32_t half);

/// One record of the tapered file: a whole prepared record (second == 0), or an
/// overlapped segment made of the second half of record `first` followed by the
/// first half of record `second`. Records are numbered from 1.
struct TaperSegment {
  int16_t first;
  int16_t second;
};

/// Number of records the tapering pass writes for n prepared records: n, or
/// 2n with overlap, as a 32-bit count (the caller checks the 16-bit limit).
int32_t tapered_record_count(int16_t n, bool overlap);

/// The tapered records in the order they are written: records 1 ... n; with
/// overlap record 1, segment (1,2), record 2, ..., record n, segment (n,1).
std::vector<TaperSegment> taper_plan(int16_t n, bool overlap);

}  // namespace spectrum
