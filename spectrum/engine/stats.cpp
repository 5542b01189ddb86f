// PSUM, the record and file statistics, mean removal and DETRND.
#include "stats.h"

#include "common/float_math.h"
#include "vector_clones.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace spectrum {

namespace {

// Levels of the partial-sum stack. Sixteen serve 131069 elements; the spare
// levels only keep longer sums in bounds and never change a result.
constexpr int kSumLevels = 32;

// Square root of a float rounded to float; a negative value left by rounding gives 0.
float rootOrZero(float v) {
  if (v < 0.0f) return 0.0f;
  return floatSqrt(v);
}

// Elements summed as one perfect subtree in a local buffer.
constexpr int32_t kTreeBlock = 256;

// One level of a perfect tree: out[j] = in[2j+1] + in[2j], for j < pairs.
inline void addPairs(const float* __restrict in, float* __restrict out, int32_t pairs) {
  for (int32_t j = 0; j < pairs; ++j) out[j] = in[2 * j + 1] + in[2 * j];
}

// The root of a perfect tree over the `width` values in a (2^k, at most
// kTreeBlock), adding level by level between two buffers; a is overwritten.
float treeRoot(float* a, int32_t width) {
  float other[kTreeBlock / 2];
  float* from = a;
  float* to = other;
  for (; width > 1; width /= 2) {
    addPairs(from, to, width / 2);
    std::swap(from, to);
  }
  return from[0];
}

// The sum of a block of m = 2^k >= 2 elements as PSUM's stack forms it: every
// odd element enters a fresh level as a(i) + 0, each pair as a(2j) + that,
// then pairs of pairs up to the root.
float perfectTree(const float* a, int32_t m) {
  float pairs[kTreeBlock / 2];
  for (int32_t j = 0; j < m / 2; ++j) pairs[j] = a[2 * j + 1] + (a[2 * j] + 0.0f);
  return treeRoot(pairs, m / 2);
}

// Most elements the level form takes: kTreeBlock blocks of kTreeBlock.
constexpr int32_t kTreeLimit = kTreeBlock * kTreeBlock;

// PSUM of n = 2^k >= 2 elements level by level: the same operands added in the
// same order as the stack, whose final reduction adds one last 0.
float powerOfTwoSum(const float* a, int32_t n) {
  if (n <= kTreeBlock) return perfectTree(a, n) + 0.0f;
  float blocks[kTreeBlock];
  const int32_t count = n / kTreeBlock;
  for (int32_t b = 0; b < count; ++b) blocks[b] = perfectTree(a + b * kTreeBlock, kTreeBlock);
  return treeRoot(blocks, count) + 0.0f;
}

bool isPowerOfTwoCount(int32_t n) { return n >= 2 && (n & (n - 1)) == 0; }

}  // namespace

VECTOR_CLONES float PSUM(const float* a, int32_t n) {
  if (isPowerOfTwoCount(n) && n <= kTreeLimit) return powerOfTwoSum(a, n);
  return stackPSUM(a, n);
}

float stackPSUM(const float* a, int32_t n) {
  float s[kSumLevels + 1];  // levels 1 ... kSumLevels
  int32_t c[kSumLevels + 1];
  int l = 1;
  s[1] = 0.0f;
  c[1] = 0;
  for (int32_t i = 0; i < n; ++i) {
    s[l] = a[i] + s[l];
    c[l] = c[l] + 1;
    while (l > 1 && c[l - 1] <= c[l]) {
      s[l - 1] = s[l] + s[l - 1];
      c[l - 1] = c[l - 1] + c[l];
      l = l - 1;
    }
    if (c[l] >= 2) {
      l = l + 1;
      s[l] = 0.0f;
      c[l] = 0;
    }
  }
  for (int half = l / 2; half >= 1; half = l / 2) {
    for (int j = 1; j <= half; ++j) s[j] = s[2 * j] + s[2 * j - 1];
    if (2 * half + 1 == l) s[1] = s[l] + s[1];
    l = half;
  }
  return s[1];
}

VECTOR_CLONES void fillSquares(const float* x, float* sq, int32_t n) {
  for (int32_t i = 0; i < n; ++i) sq[i] = x[i] * x[i];
}

RecordStats recordStats(const float* x, const float* sq, int32_t n, float nr) {
  RecordStats r;
  r.s1 = PSUM(x, n);
  r.s2 = PSUM(sq, n);
  r.ave = r.s1 / nr;
  r.rms = rootOrZero(r.s2 / nr - r.ave * r.ave);
  return r;
}

void FileSums::add(const RecordStats& r) {
  s1 = s1 + r.s1;
  s2 = s2 + r.s2;
}

FileStats fileStats(const FileSums& sums, int16_t numrec, int32_t npts) {
  const float t = static_cast<float>(static_cast<int32_t>(numrec) * npts);
  FileStats f;
  f.ave = sums.s1 / t;
  f.rms = rootOrZero(sums.s2 / t - f.ave * f.ave);
  return f;
}

VECTOR_CLONES void removeMean(float* x, int32_t n, float ave) {
  for (int32_t i = 0; i < n; ++i) x[i] = x[i] - ave;
}

void DETRND(float* x, int32_t n, float dt) {
  if (n <= 0) return;
  if (n == 1) {
    // A line through one point is not determined; its residual is taken as 0.
    x[0] = 0.0f;
    return;
  }
  float sy = 0.0f;
  float siy = 0.0f;
  for (int32_t i = 1; i <= n; ++i) {
    sy = sy + x[i - 1];
    siy = siy + static_cast<float>(i) * x[i - 1];
  }
  const float fn = static_cast<float>(n);
  const float st = ((dt * fn) * static_cast<float>(n + 1)) / 2.0f;
  const float stt = ((((dt * dt) * fn) * static_cast<float>(n + 1)) * static_cast<float>(2 * n + 1)) / 6.0f;
  const float sty = dt * siy;
  const float d = fn * stt - st * st;
  const float a = (sy * stt - st * sty) / d;
  const float b = (fn * sty - st * sy) / d;
  const float slopeStep = b * dt;
  for (int32_t i = 1; i <= n; ++i) x[i - 1] = x[i - 1] - slopeStep * static_cast<float>(i) - a;
}

VECTOR_CLONES bool allFinite(const float* x, int32_t n) {
  // A value is not finite when its exponent bits are all ones: tested on the
  // bits, without a branch per value, so that the loop runs on vectors.
  constexpr uint32_t kExponent = 0x7f800000u;
  uint32_t notFinite = 0;
  for (int32_t k = 0; k < n; ++k) {
    uint32_t bits;
    std::memcpy(&bits, &x[k], sizeof bits);
    notFinite |= static_cast<uint32_t>((bits & kExponent) == kExponent);
  }
  return notFinite == 0;
}

}  // namespace spectrum
