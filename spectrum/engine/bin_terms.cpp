// The bin terms of the spectrum types.
#include "engine/bin_terms.h"

#include "common/float_math.h"
#include "vector_clones.h"

namespace spectrum {

// Splits each packed transform into its two records and writes their products per bin, overwriting
// the output arrays, so that summing over units is left to the accumulators.
void amplitudeTerms(const float* XR, const float* XI, int32_t N, int32_t half, float* a, float* b) {
  forEachBin(XR, XI, N, half, [&](size_t at, const BinPair& bin) {
    a[at] = floatSqrt(bin.AR * bin.AR + bin.AI * bin.AI);
    b[at] = floatSqrt(bin.BR * bin.BR + bin.BI * bin.BI);
  });
}

VECTOR_CLONES void squaredMagnitudes(const float* XR, const float* XI, int32_t N, int32_t half, float* a, float* b) {
  forEachBin(XR, XI, N, half, [&](size_t at, const BinPair& bin) {
    a[at] = bin.AR * bin.AR + bin.AI * bin.AI;
    b[at] = bin.BR * bin.BR + bin.BI * bin.BI;
  });
}

// For A = 1 + 2i and B = 3 + 4i, co is 3 + 8 = 11 and quad is 6 - 4 = 2. Exchanging A and B flips
// the sign of quad only.
VECTOR_CLONES void crossTerms(const float* XR, const float* XI, int32_t N, int32_t half, float* co, float* quad) {
  forEachBin(XR, XI, N, half, [&](size_t at, const BinPair& b) {
    co[at] = b.AR * b.BR + b.AI * b.BI;
    quad[at] = b.AI * b.BR - b.AR * b.BI;
  });
}

}  // namespace spectrum
