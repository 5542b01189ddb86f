// Fast Fourier transform of a complex record held as two float arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "record_storage.h"

namespace spectrum {

/// Puts the first n = 2^m values of xr and xi into bit-reversed order in place,
/// exchanging each pair of positions exactly once.
void fftBitReverse(float* xr, float* xi, int32_t n);

/// In-place forward transform of the 2^m complex values (xr[k], xi[k]):
/// X(k) = sum x(n) exp(-2 pi i n k / N), unscaled, natural order. Radix-2
/// decimation in time with the twiddle factors computed for every group.
void FFT(float* xr, float* xi, int32_t m);

/// The instruction sets FftPlan::transform can run on. Every path gives the
/// same bits; they differ only in speed. scalar is plain C++; sse2, avx2 and
/// avx512 (AVX-512F) are vector code chosen at run time where the processor
/// has the instructions.
enum class FftPath { scalar, sse2, avx2, avx512 };

/// A record the transform works on: on a cache line, where the vector paths
/// read it fastest, and every value written before it is read.
using TransformRecord = RecordValues;

/// The same transform with the twiddle factors worked out once for a given m.
/// Gives results bit-identical to FFT: every output value comes from the same
/// operations on the same operands in the same order; only the order in which
/// independent butterflies are done differs. Build one plan per record length,
/// then call transform for every record. A plan is immutable after
/// construction, so one plan may serve several threads at once on different
/// arrays.
class FftPlan {
 public:
  explicit FftPlan(int32_t m);

  /// Transforms the 2^m complex values in place, exactly as FFT does, on the
  /// fastest path this processor can run (bestPath()). The arrays need no
  /// particular alignment. Up to 2^14 points the vector paths work through
  /// aligned arrays on the stack (about 130 KiB above 2^11 points, 18 KiB up
  /// to it); longer records are transformed in place.
  void transform(float* xr, float* xi) const;

  /// The same on a chosen path, for tests and measurements. A path wider
  /// than bestPath() runs bestPath(). Lengths too short for a
  /// vector path's register tiles (below 2^4 for sse2, 2^6 for avx2, 2^8 for
  /// avx512) run the next narrower path.
  void transform(float* xr, float* xi, FftPath path) const;

  /// The widest path this processor can run (scalar off x86-64; sse2 on
  /// every x86-64; avx2, avx512 where the processor reports them).
  static FftPath bestPath();

  /// The transform length N = 2^m.
  int32_t size() const { return n_; }

 private:
  /// The radix-2 butterflies one stage at a time in plain C++.
  void transformScalar(float* xr, float* xi) const;

  int32_t m_;
  int32_t n_;
  FftPath best_;
  std::vector<int32_t> swaps_;  // position pairs (i, j), i < j, in FFT's order
  // The twiddle tables, real parts from wrOffset(), imaginary parts from
  // wiOffset(): the twiddle of 0-based group g at half-span L at index L + g
  // (index 0 unused), so that every stage of 16 or more groups starts on a
  // cache line. Page-aligned; the offsets put the two tables 1 KiB and 3 KiB
  // past a 4 KiB boundary, between the transform's two 2 KiB-apart work
  // arrays, so that wide passes find the four in different cache sets.
  std::vector<float, AlignedAllocator<float, 4096>> twiddles_;

  /// Index in twiddles_ of the real-part table.
  static size_t wrOffset() { return 256; }
  /// Index in twiddles_ of the imaginary-part table.
  size_t wiOffset() const { return static_cast<size_t>(n_) + 768; }
};

}  // namespace spectrum
