// Sums and statistics over the records of a data file: the pairwise sum PSUM,
// record and file mean and standard deviation, mean removal and DETRND.
#pragma once

#include <cstdint>

namespace spectrum {

/// Float sum of a[0 ... n-1] by pairwise summation over a stack of partial
/// sums; each element passes through about log2(n) additions. n <= 0 gives 0.
float PSUM(const float* a, int32_t n);

/// PSUM by its stack of partial sums for every count: the reference form.
/// PSUM itself adds a power-of-two count level by level, pairs then pairs of
/// pairs, which adds the same operands in the same order.
float stackPSUM(const float* a, int32_t n);

/// sq[i] = x[i] * x[i], rounded to float, for i = 0 ... n-1.
void fillSquares(const float* x, float* sq, int32_t n);

/// The statistics of one channel of one record.
struct RecordStats {
  float s1;   // sum of the values
  float s2;   // sum of the squares
  float ave;  // "Ave": s1 / Nr
  float rms;  // "Rms": sqrt(s2 / Nr - Ave^2), the deviation about the mean
};

/// Statistics of a record of n values x with squares sq; nr is the record
/// length as a float (the divisor). A negative value under the root, left by
/// rounding, gives Rms 0.
RecordStats recordStats(const float* x, const float* sq, int32_t n, float nr);

/// File sums of one channel: S1 and S2 over every record, starting at zero.
struct FileSums {
  float s1 = 0.0f;
  float s2 = 0.0f;

  /// Adds one record's sums: S1 = S1 + s1, S2 = S2 + s2.
  void add(const RecordStats& r);
};

/// Mean and deviation of a whole file.
struct FileStats {
  float ave;
  float rms;
};

/// File statistics over numrec records of npts values: T = numrec * npts
/// (a 32-bit product) as a float, Ave = S1 / T, Rms = sqrt(S2 / T - Ave^2),
/// with a negative value under the root taken as 0.
FileStats fileStats(const FileSums& sums, int16_t numrec, int32_t npts);

/// x[i] = x[i] - ave for i = 0 ... n-1.
void removeMean(float* x, int32_t n, float ave);

/// Replaces x[0 ... n-1] by its residuals from the least-squares straight line
/// over the abscissae t(i) = i * dt, i = 1 ... n. A single value becomes 0;
/// n <= 0 does nothing.
void DETRND(float* x, int32_t n, float dt);

/// True when every one of x[0 ... n-1] is finite.
bool allFinite(const float* x, int32_t n);

}  // namespace spectrum
