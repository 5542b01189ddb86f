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

/// Record pairs in flight in the pipeline at most.
constexpr int kPairsInFlight = 48;

/// One record pair in the pipeline: the two records, then their transform,
/// and the two spectra it adds to the sums.
struct PairSlot {
  TransformRecord XR, XI;            ///< points values each
  std::vector<float> P1, P2;         ///< half values each: the two spectra at bins 1 ... half
  float mean1 = 0.0f, mean2 = 0.0f;  ///< XR(1) and XI(1) after the transform
};

/// The spectra of the pair in the slot (already transformed) at bins 1 ... half.
void pairSpectra(bool power, bool discarded, int32_t N, int32_t half, PairSlot& slot) {
  for (int32_t k = 1; k <= half; ++k) {
    const BinPair b = separateBin(slot.XR.data(), slot.XI.data(), N, k);
    float P1 = b.AR * b.AR + b.AI * b.AI;
    float P2 = b.BR * b.BR + b.BI * b.BI;
    if (!power) {
      P1 = floatSqrt(P1);
      P2 = floatSqrt(P2);
    }
    if (discarded) P2 = 0.0f;
    slot.P1[static_cast<size_t>(k - 1)] = P1;
    slot.P2[static_cast<size_t>(k - 1)] = P2;
  }
}

/// The sums of the pair loop.
struct PairSums {
  float mean1 = 0.0f, mean2 = 0.0f;  ///< the first and second mean sums
  float* S1;
  float* S2;
};

/// The pair loop: reads, transforms and sums every record pair through the
/// pipeline. False, after the I/O error lines, when a record cannot be read.
bool transformPairs(const Run& run, const TransformInput& in, ScratchFile& input, PairSums& sums) {
  const bool power = run.options.spectrumType == 'P';
  const int32_t N = in.layout.points, half = in.layout.half, pairs = in.pairs;
  const FftPlan plan(in.layout.exponent);
  const PipelineShape shape = pipelineShape(run.threads, kPairsInFlight);
  std::vector<PairSlot> slots(static_cast<size_t>(shape.slots));
  for (PairSlot& slot : slots) {
    slot.XR.resize(static_cast<size_t>(N));
    slot.XI.resize(static_cast<size_t>(N));
    slot.P1.resize(static_cast<size_t>(half));
    slot.P2.resize(static_cast<size_t>(half));
  }
  auto isLast = [&](int32_t p) { return p == pairs - 1; };
  auto isDiscarded = [&](int32_t p) { return isLast(p) && (run.options.overlap || in.odd); };
  auto announce = [&](int32_t p) {
    console::out().write(progressStart(p == 0, 25, true).t("Transforming records ").i(2 * p + 1, 4, 4).t(" and ")
                             .i(2 * p + 2, 4, 4));
    if (isDiscarded(p)) console::out().write(Line().slash().x(25).t("Record ").i(2 * p + 2, 4, 4).t(" was discarded."));
  };
  auto read = [&](int32_t p, int s) {
    PairSlot& slot = slots[static_cast<size_t>(s)];
    if (!input.read(slot.XR.data(), N)) return false;
    if (in.odd && isLast(p)) {  // no further record: the last one is transformed as both parts
      slot.XI = slot.XR;
      return true;
    }
    return input.read(slot.XI.data(), N);
  };
  auto work = [&](int32_t p, int s, int) {
    PairSlot& slot = slots[static_cast<size_t>(s)];
    plan.transform(slot.XR.data(), slot.XI.data());
    if (isDiscarded(p)) slot.XI[0] = 0.0f;
    slot.mean1 = slot.XR[0];
    slot.mean2 = slot.XI[0];
    pairSpectra(power, isDiscarded(p), N, half, slot);
  };
  auto handOn = [&](int32_t p, int s) {
    const PairSlot& slot = slots[static_cast<size_t>(s)];
    announce(p);
    sums.mean1 += slot.mean1;
    sums.mean2 += slot.mean2;
    for (int32_t k = 0; k < half; ++k) {
      sums.S1[k] += slot.P1[static_cast<size_t>(k)];
      sums.S2[k] += slot.P2[static_cast<size_t>(k)];
    }
    return true;
  };
  const PipelineEnd end = runPipeline(shape, pairs, read, work, handOn);
  if (!end.readFailed) return true;
  announce(end.handedOn);
  ioErrorLines();
  return false;
}

bool writePower(console::Listing& listing, int32_t half, float mean, float rms, float df, float* S1) {
  listing.write(Line().f(mean, 11, 5).x(2).f(rms, 11, 5).slash());
  for (int32_t k = 1; k <= half; ++k) {
    if (S1[k - 1] < kListingFloor) S1[k - 1] = kListingFloor;
    float f = static_cast<float>(k) * df;
    listing.write(Line().f(f, 11, 5).x(2).g(floatLog10(f), 15, 5).x(2).g(S1[k - 1], 15, 5).x(2)
                      .g(floatLog10(S1[k - 1]), 15, 5));
  }
  return listing.close();
}

bool writeAmplitude(console::Listing& listing, int32_t half, float zeroAmplitude, float df, const float* S1) {
  listing.write(Line().g(kListingFloor, 15, 5).x(2).g(floatLog10(kListingFloor), 15, 5).x(2).g(zeroAmplitude, 15, 5));
  for (int32_t k = 1; k <= half; ++k) {
    float f = static_cast<float>(k) * df;
    listing.write(Line().f(f, 11, 5).x(2).g(floatLog10(f), 15, 5).x(2).g(S1[k - 1], 15, 5));
  }
  return listing.close();
}

}  // namespace

float randomError(int16_t dataRecords, bool taperWithoutOverlap) {
  float e = 1.0f / floatSqrt(static_cast<float>(dataRecords));
  if (taperWithoutOverlap) e = floatSqrt(2.0f) * e;
  return e;
}

Spec1Result SPEC1(const Run& run, const TransformInput& in, const FileNames& fileNames, ScratchFile& input, float* S1,
                  float* S2) {
  const RunOptions& opts = run.options;
  const bool power = opts.spectrumType == 'P';
  const int32_t N = in.layout.points;
  Spec1Result result;
  PairSums sums{0.0f, 0.0f, S1, S2};
  if (!transformPairs(run, in, input, sums)) return {1};
  if (!input.closeAndDelete()) return {ioErrorLines()};

  const bool anyDiscarded = in.pairs > 0 && (opts.overlap || in.odd);
  sums.mean1 = sums.mean2 + sums.mean1;
  for (int32_t k = 0; k < N; ++k) S1[k] = S2[k] + S1[k];
  const int32_t averageCount = 2 * in.pairs - (anyDiscarded ? 1 : 0);
  const float T = static_cast<float>(N * averageCount);
  float mean = sums.mean1 / T;
  const float df = 1.0f / (static_cast<float>(N) * in.dt);
  const float c = power ? in.dt / (T * 2.0f) : in.dt / (static_cast<float>(averageCount) * 2.0f);
  if (!power) mean = mean * T * c * 2.0f;
  for (int32_t k = 0; k < N; ++k) S1[k] = c * S1[k];
  const float rms = power ? floatSqrt(PSUM(S1, in.layout.half) * df) : 0.0f;
  if (!allFinite(S1, in.layout.half) || !std::isfinite(mean) || !std::isfinite(rms))
    return {spectrumOverflowLines(fileNames.DNAME, fileNames.listing)};

  console::out().write(Line().slash().x(25).t("Writing ").t(names::shown(fileNames.listing)).t(" now."));
  console::Listing listing;
  if (!listing.open(names::hostPath(fileNames.listing))) return {ioErrorLines()};
  bool written = power ? writePower(listing, in.layout.half, mean, rms, df, S1)
                       : writeAmplitude(listing, in.layout.half, mean, df, S1);
  if (!written) return {ioErrorLines()};

  if (power) {
    console::Console& con = console::out();
    con.write(Line().slash().x(29).t("mean").x(10).t("rms").slash().x(21).p1().g(mean, 15, 5).g(rms, 15, 5));
    float e = randomError(in.dataRecords, opts.taper && !opts.overlap);
    con.write(Line().slash().x(25).t("norm. random error = ").f(e, 6, 5));
  }
  result.mean = mean;
  result.rms = rms;
  return result;
}

}  // namespace spectrum
