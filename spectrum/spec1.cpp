// SPEC1: the one-channel transform pass, its averages and its listing.
#include "spec1.h"

#include <cmath>
#include <vector>

#include "console.h"
#include "fft.h"
#include "fields.h"
#include "float_math.h"
#include "ioerror.h"
#include "names.h"
#include "overflow.h"
#include "progress.h"
#include "record_pipeline.h"
#include "spectral_kernel.h"
#include "stats.h"

namespace spectrum {
namespace {

using fields::Line;

/// The spectra of the pair XR + i·XI (already transformed) at bins 1 ... half:
/// terms 0 of the record in the real part, terms 1 of the one in the imaginary part.
void pairSpectra(bool power, bool discarded, int32_t N, int32_t half, const float* XR, const float* XI,
                 TransformSlot& slot) {
  for (int32_t k = 1; k <= half; ++k) {
    const BinPair b = separateBin(XR, XI, N, k);
    float P1 = b.AR * b.AR + b.AI * b.AI;
    float P2 = b.BR * b.BR + b.BI * b.BI;
    if (!power) {
      // The root is taken for each record before summing, so type A averages amplitudes; a root of
      // the averaged power would give a different value.
      P1 = floatSqrt(P1);
      P2 = floatSqrt(P2);
    }
    // In the odd case XI is a copy of XR, so without this zero the last record would count twice.
    if (discarded) P2 = 0.0f;
    slot.terms[0][static_cast<size_t>(k - 1)] = P1;
    slot.terms[1][static_cast<size_t>(k - 1)] = P2;
  }
}

/// The pair loop: reads, transforms and sums every record pair through the
/// pipeline. False, after the I/O error lines, when a record cannot be read.
bool transformPairs(const TransformChoices& choices, const TransformInput& in, ScratchFile& input, PairSums& sums) {
  const bool power = choices.type == SpectrumType::power;
  const int32_t N = in.layout.points, half = in.layout.half, pairs = in.pairs;
  const FftPlan plan(in.layout.exponent);
  const PipelineShape shape = pipelineShape(choices.threads);
  std::vector<TransformSlot> slots(static_cast<size_t>(shape.slots));
  for (TransformSlot& slot : slots) sizePairSlot(in.layout, slot);
  auto isDiscarded = [&](int32_t p) { return pairDiscarded(choices, in, p); };
  auto read = [&](int32_t p, TransformSlot& slot) {
    if (!input.read(slot.XR.data(), N)) return false;
    // With pairs = 3 and odd set, pairs 0 and 1 read records 1 to 4, and p = 2 reads just record
    // 5. The copy must be made here, before the transform overwrites XR.
    if (in.odd && p == pairs - 1) {  // no further record: the last one is transformed as both parts
      slot.XI = slot.XR;
      return true;
    }
    return input.read(slot.XI.data(), N);
  };
  // Writes to its own slot alone; the shared sums are left to handOn, which adds the slots in pair
  // order so that the rounding of the float sums does not depend on the thread count.
  auto work = [&](int32_t p, TransformSlot& slot, int) {
    transformPair(plan, power, isDiscarded(p), in.layout, slot.XR.data(), slot.XI.data(), slot);
  };
  auto handOn = [&](int32_t p, TransformSlot& slot) {
    announcePair(p, isDiscarded(p));
    addPair(slot, half, sums);
    return true;
  };
  const PipelineEnd end = runPipeline(shape, pairs, slots, read, work, handOn);
  if (!end.readFailed) return true;
  // The pair whose read failed never reached handOn, so its progress line is printed here, ahead
  // of the error lines.
  announcePair(end.handedOn, isDiscarded(end.handedOn));
  ioErrorLines();
  return false;
}

bool writePower(console::Listing& listing, int32_t half, float mean, float rms, float df, float* S1) {
  listing.write(Line().f(mean, 11, 5).x(2).f(rms, 11, 5).slash());
  for (int32_t k = 1; k <= half; ++k) {
    // Raises the caller's S1 in place, so that a zero density still has a logarithm. The rms must
    // therefore be computed before this call.
    if (S1[k - 1] < kListingFloor) S1[k - 1] = kListingFloor;
    float f = static_cast<float>(k) * df;
    listing.write(
        Line().f(f, 11, 5).x(2).g(floatLog10(f), 15, 5).x(2).g(S1[k - 1], 15, 5).x(2).g(floatLog10(S1[k - 1]), 15, 5));
  }
  return listing.close();
}

bool writeAmplitude(console::Listing& listing, int32_t half, float zeroAmplitude, float df, const float* S1) {
  // Zero frequency has no logarithm, so the floor takes the place of f in this first line.
  listing.write(Line().g(kListingFloor, 15, 5).x(2).g(floatLog10(kListingFloor), 15, 5).x(2).g(zeroAmplitude, 15, 5));
  for (int32_t k = 1; k <= half; ++k) {
    float f = static_cast<float>(k) * df;
    listing.write(Line().f(f, 11, 5).x(2).g(floatLog10(f), 15, 5).x(2).g(S1[k - 1], 15, 5));
  }
  return listing.close();
}

}  // namespace

// For 8 records the result is 0.354, or 0.5 when tapered without overlap. A count of 0 would
// divide by zero.
float randomError(int16_t dataRecords, bool taperWithoutOverlap) {
  float e = 1.0f / floatSqrt(static_cast<float>(dataRecords));
  if (taperWithoutOverlap) e = floatSqrt(2.0f) * e;
  return e;
}

// Without `records`, XR and XI keep their size: transformPair takes the record pointers
// separately, so they may lie outside the slot.
void sizePairSlot(const RecordLayout& layout, TransformSlot& slot, bool records) {
  if (records) {
    slot.XR.resize(static_cast<size_t>(layout.points));
    slot.XI.resize(static_cast<size_t>(layout.points));
  }
  slot.terms[0].resize(static_cast<size_t>(layout.half));
  slot.terms[1].resize(static_cast<size_t>(layout.half));
}

// Can be true for the last pair alone. finishSpec1 repeats this condition to count the averaged
// records, so the two must change together.
bool pairDiscarded(const TransformChoices& choices, const TransformInput& in, int32_t p) {
  return p == in.pairs - 1 && (choices.overlap || in.odd);
}

void transformPair(const FftPlan& plan, bool power, bool discarded, const RecordLayout& layout, float* XR, float* XI,
                   TransformSlot& slot) {
  plan.transform(XR, XI);
  // Bin 0 holds the sum of the XR record in its real part and that of the XI record in its
  // imaginary part. Clearing XI[0] after the transform drops the second record from the mean
  // without altering the first.
  if (discarded) XI[0] = 0.0f;
  slot.mean1 = XR[0];
  slot.mean2 = XI[0];
  pairSpectra(power, discarded, layout.points, layout.half, XR, XI, slot);
}

void addPair(const TransformSlot& slot, int32_t half, PairSums& sums) {
  sums.mean1 += slot.mean1;
  sums.mean2 += slot.mean2;
  for (int32_t k = 0; k < half; ++k) {
    sums.S1[k] += slot.terms[0][static_cast<size_t>(k)];
    sums.S2[k] += slot.terms[1][static_cast<size_t>(k)];
  }
}

void announcePair(int32_t p, bool discarded) {
  console::out().write(
      progressStart(p == 0, 25, true).t("Transforming records ").i(2 * p + 1, 4, 4).t(" and ").i(2 * p + 2, 4, 4));
  if (discarded) console::out().write(Line().slash().x(25).t("Record ").i(2 * p + 2, 4, 4).t(" was discarded."));
}

Spec1Result SPEC1(const TransformChoices& choices, const TransformInput& in, const FileNames& fileNames,
                  ScratchFile& input, float* S1, float* S2) {
  PairSums sums{0.0f, 0.0f, S1, S2};
  // The error lines are already printed at this point, so status 1 is returned directly.
  if (!transformPairs(choices, in, input, sums)) return {1};
  if (!input.closeAndDelete()) return {ioErrorLines()};
  return finishSpec1(choices, in, fileNames, sums);
}

Spec1Result finishSpec1(const TransformChoices& choices, const TransformInput& in, const FileNames& fileNames,
                        PairSums& sums) {
  const bool power = choices.type == SpectrumType::power;
  const int32_t N = in.layout.points;
  float* S1 = sums.S1;
  const float* S2 = sums.S2;
  Spec1Result result;
  const bool anyDiscarded = in.pairs > 0 && (choices.overlap || in.odd);
  sums.mean1 = sums.mean2 + sums.mean1;
  for (int32_t k = 0; k < N; ++k) S1[k] = S2[k] + S1[k];
  // Three pairs with the last one discarded average 2 * 3 - 1 = 5 records; with N = 1024, T is
  // then 5120 points.
  const int32_t averageCount = 2 * in.pairs - (anyDiscarded ? 1 : 0);
  const float T = static_cast<float>(N * averageCount);
  float mean = sums.mean1 / T;
  const float df = 1.0f / (static_cast<float>(N) * in.dt);
  const float c = power ? in.dt / (T * 2.0f) : in.dt / (static_cast<float>(averageCount) * 2.0f);
  // T * c * 2 undoes the division by T and the halving in c, leaving dt times the sum over the
  // record count. With N = 4, 2 records, dt = 0.5 and a sum of 8: the mean is 1, c is 0.125, and
  // the result is 1 * 8 * 0.125 * 2 = 2.
  if (!power) mean = mean * T * c * 2.0f;
  for (int32_t k = 0; k < N; ++k) S1[k] = c * S1[k];
  // Needs the scaled densities, so it follows the loop above; type A has no rms and keeps 0.
  const float rms = power ? floatSqrt(PSUM(S1, in.layout.half) * df) : 0.0f;
  // Tested before the listing is opened, so an overflow ends the pass without starting one.
  if (!allFinite(S1, in.layout.half) || !std::isfinite(mean) || !std::isfinite(rms))
    return {spectrumOverflowLines(fileNames.DNAME, fileNames.listing)};

  console::out().write(Line().slash().x(25).t("Writing ").t(names::shown(fileNames.listing)).t(" now."));
  console::Listing listing;
  if (!listing.open(fileNames.host.listing)) return {ioErrorLines()};
  // The writers do not test single writes; their result is that of closing the listing.
  bool written = power ? writePower(listing, in.layout.half, mean, rms, df, S1)
                       : writeAmplitude(listing, in.layout.half, mean, df, S1);
  if (!written) return {ioErrorLines()};

  if (power) {
    console::Console& con = console::out();
    con.write(Line().slash().x(29).t("mean").x(10).t("rms").slash().x(21).p1().g(mean, 15, 5).g(rms, 15, 5));
    float e = randomError(in.dataRecords, choices.taper && !choices.overlap);
    con.write(Line().slash().x(25).t("norm. random error = ").f(e, 6, 5));
  }
  result.mean = mean;
  result.rms = rms;
  return result;
}

}  // namespace spectrum
