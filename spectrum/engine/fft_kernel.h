// Vector passes of the planned transform, written once for any vector type;
// each instruction-set source file includes this with its own type V.
//
// V provides: Reg (the register type), W (lanes, a power of two), load/store
// (unaligned), loadAligned, set1, mul, add, sub and transpose (a W x W
// transpose of W registers in place).
//
// Everything here has internal linkage, so the copies compiled with different
// instruction-set flags never meet at link time.
#pragma once

#include <cstdint>

#include "fft_simd.h"

namespace spectrum {
namespace {

/// v with its low `bits` bits in reverse order.
constexpr int32_t reverseBits(int32_t v, int32_t bits) {
  int32_t r = 0;
  for (int32_t b = 0; b < bits; ++b) r |= ((v >> b) & 1) << (bits - 1 - b);
  return r;
}

/// log2 of a power of two.
constexpr int32_t exponentOf(int32_t w) {
  int32_t s = 0;
  while ((1 << s) < w) ++s;
  return s;
}

/// One butterfly on W independent pairs, with exactly FFT's operations:
/// t = w * b; b = a - t; a = a + t.
template <class V>
inline void butterfly(typename V::Reg& ar, typename V::Reg& ai, typename V::Reg& br, typename V::Reg& bi,
                      typename V::Reg wr, typename V::Reg wi) {
  const typename V::Reg tr = V::sub(V::mul(wr, br), V::mul(wi, bi));
  const typename V::Reg ti = V::add(V::mul(wr, bi), V::mul(wi, br));
  br = V::sub(ar, tr);
  bi = V::sub(ai, ti);
  ar = V::add(ar, tr);
  ai = V::add(ai, ti);
}

/// W blocks of W positions each, one block per lane, after the first stages:
/// re[t], im[t] hold the W positions of the block of lane t.
template <class V>
struct Tile {
  typename V::Reg re[V::W];
  typename V::Reg im[V::W];
};

/// The butterflies of half-span Span positions inside blocks of W positions,
/// one position per register, then those of the following stages up to
/// half-span W/2; the twiddles are the same for every lane.
template <class V, int32_t Span>
inline void tileStages(const float* wr, const float* wi, Tile<V>& tile) {
  if constexpr (Span < V::W) {
#pragma GCC unroll 16
    for (int32_t base = 0; base < V::W; base += 2 * Span) {
#pragma GCC unroll 16
      for (int32_t g = 0; g < Span; ++g) {
        butterfly<V>(tile.re[base + g], tile.im[base + g], tile.re[base + g + Span], tile.im[base + g + Span],
                     V::set1(wr[Span + g]), V::set1(wi[Span + g]));
      }
    }
    tileStages<V, 2 * Span>(wr, wi, tile);
  }
}

/// Loads the W x W tile whose row k starts at x + k * stride and does the
/// first log2(W) stages lane by lane.
///
/// Row k of the tile holds, in lane t, the value that the bit reversal sends
/// to position reverse(k) of the W-block of lane t; so after the load every
/// register is one position of W independent blocks, the stages of half-span
/// 1 ... W/2 are plain lane-wise butterflies with broadcast twiddles, and the
/// transpose in storeTile turns the registers into the blocks themselves.
template <class V>
inline void firstStagesTile(const float* wr, const float* wi, const float* xr, const float* xi, int32_t stride,
                            Tile<V>& tile) {
  constexpr int32_t W = V::W;
  constexpr int32_t S = exponentOf(W);
#pragma GCC unroll 16
  for (int32_t k = 0; k < W; ++k) {
    tile.re[reverseBits(k, S)] = V::load(xr + k * stride);
    tile.im[reverseBits(k, S)] = V::load(xi + k * stride);
  }
  tileStages<V, 1>(wr, wi, tile);
}

/// Transposes the W registers of one part (real or imaginary) of a finished
/// tile into its W blocks and stores lane t's block at row reverse(t) of the
/// tile that starts at x.
template <class V>
inline void storeTilePart(typename V::Reg* part, float* x, int32_t stride) {
  constexpr int32_t W = V::W;
  constexpr int32_t S = exponentOf(W);
  V::transpose(part);
#pragma GCC unroll 16
  for (int32_t t = 0; t < W; ++t) V::store(x + reverseBits(t, S) * stride, part[t]);
}

/// Stores a finished tile at the tile that starts at (xr, xi), the real part
/// first, so that its registers are free before the imaginary part is
/// transposed.
template <class V>
inline void storeTile(Tile<V>& tile, float* xr, float* xi, int32_t stride) {
  storeTilePart<V>(tile.re, xr, stride);
  storeTilePart<V>(tile.im, xi, stride);
}

/// The real and imaginary arrays of one record.
struct Split {
  float* re;
  float* im;
};

/// Bit reversal fused with the stages of half-span 1 ... W/2, from src to dst
/// (which may be the same arrays).
///
/// View the N positions as W rows of N/W; tile y is the W x W square at
/// columns W*y ... W*y + W - 1. The bit reversal maps tile y onto tile
/// y' = reverse(y) over m - 2 log2(W) bits, transposed and with rows and
/// columns reversed. Out of place every tile goes straight to its partner's
/// place; in place, tiles y and y' are loaded together and exchanged.
template <class V>
void firstPass(const FftTables& tables, Split src, Split dst) {
  constexpr int32_t W = V::W;
  constexpr int32_t S = exponentOf(W);
  const int32_t n = int32_t{1} << tables.m;
  const int32_t stride = n / W;
  const int32_t tileBits = tables.m - 2 * S;
  const int32_t tiles = int32_t{1} << tileBits;
  if (src.re != dst.re) {
    // In the order of the tiles written, so that neighbouring tiles fill
    // cache lines of dst together.
    for (int32_t y = 0; y < tiles; ++y) {
      const int32_t partner = reverseBits(y, tileBits);
      Tile<V> a;
      firstStagesTile<V>(tables.wr, tables.wi, src.re + W * partner, src.im + W * partner, stride, a);
      storeTile<V>(a, dst.re + W * y, dst.im + W * y, stride);
    }
    return;
  }
  for (int32_t y = 0; y < tiles; ++y) {
    const int32_t partner = reverseBits(y, tileBits);
    if (partner < y) continue;
    Tile<V> a;
    firstStagesTile<V>(tables.wr, tables.wi, src.re + W * y, src.im + W * y, stride, a);
    if (partner == y) {
      storeTile<V>(a, dst.re + W * y, dst.im + W * y, stride);
      continue;
    }
    Tile<V> b;
    firstStagesTile<V>(tables.wr, tables.wi, src.re + W * partner, src.im + W * partner, stride, b);
    storeTile<V>(a, dst.re + W * partner, dst.im + W * partner, stride);
    storeTile<V>(b, dst.re + W * y, dst.im + W * y, stride);
  }
}

/// The butterflies of registers p and p + Span inside groups of 2 * Span
/// registers, then those of the following stages up to Span = R/2. The
/// registers hold positions a, a + l, ... a + (R-1)l of one block, so the
/// stage's half-span is Span * l and register p's twiddle index is
/// Span * l + a + (p mod 2 Span) * l.
template <class V, int32_t R, int32_t Span>
inline void registerStages(const FftTables& tables, int32_t l, int32_t a, typename V::Reg* re, typename V::Reg* im) {
  if constexpr (Span < R) {
    const float* wr = tables.wr + Span * l + a;
    const float* wi = tables.wi + Span * l + a;
#pragma GCC unroll 8
    for (int32_t base = 0; base < R; base += 2 * Span) {
#pragma GCC unroll 8
      for (int32_t p = 0; p < Span; ++p) {
        butterfly<V>(re[base + p], im[base + p], re[base + p + Span], im[base + p + Span], V::loadAligned(wr + p * l),
                     V::loadAligned(wi + p * l));
      }
    }
    registerStages<V, R, 2 * Span>(tables, l, a, re, im);
  }
}

/// log2(R) stages of half-span l, 2l, ... (R/2)l in one pass over memory,
/// l >= W, from src to dst (which may be the same arrays): for every block
/// of R*l positions and every W lanes a, the R positions a, a + l, ...
/// a + (R-1)l are held in registers.
template <class V, int32_t R>
void radixPass(const FftTables& tables, int32_t l, Split src, Split dst) {
  constexpr int32_t W = V::W;
  const int32_t n = int32_t{1} << tables.m;
  for (int32_t block = 0; block < n; block += R * l) {
    for (int32_t a = 0; a < l; a += W) {
      const int32_t at = block + a;
      typename V::Reg re[static_cast<size_t>(R)], im[static_cast<size_t>(R)];
#pragma GCC unroll 8
      for (int32_t p = 0; p < R; ++p) {
        re[p] = V::load(src.re + at + p * l);
        im[p] = V::load(src.im + at + p * l);
      }
      registerStages<V, R, 1>(tables, l, a, re, im);
#pragma GCC unroll 8
      for (int32_t p = 0; p < R; ++p) {
        V::store(dst.re + at + p * l, re[p]);
        V::store(dst.im + at + p * l, im[p]);
      }
    }
  }
}

/// The whole transform from io through work back to io: the fused
/// bit-reversal pass into work, then the remaining stages three at a time,
/// with one or two passes of two stages (or a last single stage) where the
/// count does not divide by three; the last pass writes io.
template <class V>
void transformThrough(const FftTables& tables, Split io, Split work) {
  constexpr int32_t S = exponentOf(V::W);
  firstPass<V>(tables, io, work);
  int32_t rest = tables.m - S;
  int32_t l = V::W;
  while (rest > 0) {
    const int32_t stages = rest % 3 == 0 ? 3 : (rest == 1 ? 1 : 2);
    rest -= stages;
    const Split dst = rest == 0 ? io : work;
    if (stages == 3) radixPass<V, 8>(tables, l, work, dst);
    if (stages == 2) radixPass<V, 4>(tables, l, work, dst);
    if (stages == 1) radixPass<V, 2>(tables, l, work, dst);
    l <<= stages;
  }
}

/// Distance in floats between the ends of the two stack work arrays: 2 KiB,
/// half the 4 KiB period of the first-level cache sets. A pass with a large
/// half-span touches lines that are a multiple of 4 KiB apart in each array;
/// without the gap the real and imaginary lines would share cache sets too.
/// (The plan puts its twiddle tables 1 KiB and 3 KiB past a 4 KiB boundary,
/// in between.)
constexpr int32_t kWorkGap = 512;

/// The transform with work arrays of MaxN floats each on the stack, the
/// real one page-aligned whatever the caller's arrays are; n <= MaxN.
template <class V, int32_t MaxN>
__attribute__((noinline)) void transformThroughStack(const FftTables& tables, Split io) {
  alignas(4096) float work[static_cast<size_t>(2 * MaxN + kWorkGap)];
  transformThrough<V>(tables, io, Split{work, work + MaxN + kWorkGap});
}

/// Largest length done through stack work arrays (2 x 64 KiB and the gap).
constexpr int32_t kStackWorkMax = 16384;

/// The whole transform of tables.m >= 2 log2(W). Up to kStackWorkMax points
/// it runs through the stack work arrays: they are aligned whatever the
/// caller's arrays are, and their gap keeps the wide passes clear of cache
/// conflicts, so only the first pass reads and the last pass writes the
/// caller's arrays. Longer records are transformed in place.
template <class V>
void transformAll(const FftTables& tables, float* xr, float* xi) {
  const int32_t n = int32_t{1} << tables.m;
  const Split io{xr, xi};
  if (n <= 2048) {
    transformThroughStack<V, 2048>(tables, io);
  } else if (n <= kStackWorkMax) {
    transformThroughStack<V, kStackWorkMax>(tables, io);
  } else {
    transformThrough<V>(tables, io, io);
  }
}

}  // namespace
}  // namespace spectrum
