// SPEC2: the two-channel transform pass, its spectra, cross spectrum, coherence and listings.
#include "spec2.h"

#include <cmath>
#include <limits>
#include <vector>

#include "console.h"
#include "fft.h"
#include "fields.h"
#include "ioerror.h"
#include "names.h"
#include "overflow.h"
#include "phase.h"
#include "spec1.h"
#include "float_math.h"
#include "progress.h"
#include "record_pipeline.h"
#include "spectral_kernel.h"
#include "stats.h"

namespace spectrum {

namespace {

using fields::Line;

// The progress line of record r (1-based) and, for the record that overlap
// leaves out, the discard line.
}  // namespace

void announceRecord(int32_t record, int16_t R, bool overlap) {
  const int32_t r = record + 1;
  console::out().write(progressStart(r == 1, 25, true).t("Transforming record ").i(r, 4, 4));
  if (overlap && r == R)
    console::out().write(Line().slash().x(25).t("Record ").i(r + 1, 4, 4).t(" was discarded for each channel."));
}

void sizeRecordSlot(const TwoChannelPass& p, TransformSlot& slot, bool records) {
  const size_t n = static_cast<size_t>(p.N), half = static_cast<size_t>(p.half);
  if (records) {
    slot.XR.resize(n);
    slot.XI.resize(n);
  }
  for (int t = 0; t < (p.coherence ? 4 : 2); ++t) slot.terms[t].resize(half);
}

void transformRecord(const FftPlan& plan, const TwoChannelPass& p, float* XR, float* XI, TransformSlot& slot) {
  plan.transform(XR, XI);
  slot.mean1 = XR[0];
  slot.mean2 = XI[0];
  recordTerms(p, XR, XI, slot);
}

void recordTerms(const TwoChannelPass& p, const float* XR, const float* XI, TransformSlot& slot) {
  const int32_t N = p.N;
  for (int32_t k = 1; k <= p.half; ++k) {
    const BinPair b = separateBin(XR, XI, N, k);
    float v3 = 0.0f, v4 = 0.0f;
    const size_t at = static_cast<size_t>(k - 1);
    switch (p.type) {
      case SpectrumType::power:
        v3 = b.AR * b.AR + b.AI * b.AI;
        v4 = b.BR * b.BR + b.BI * b.BI;
        break;
      case SpectrumType::cross:
        v3 = b.AR * b.BR + b.AI * b.BI;
        v4 = b.AI * b.BR - b.AR * b.BI;
        if (p.coherence) {
          slot.terms[2][at] = b.AR * b.AR + b.AI * b.AI;
          slot.terms[3][at] = b.BR * b.BR + b.BI * b.BI;
        }
        break;
      case SpectrumType::amplitude:
        v3 = floatSqrt(b.AR * b.AR + b.AI * b.AI);
        v4 = floatSqrt(b.BR * b.BR + b.BI * b.BI);
        break;
    }
    slot.terms[0][at] = v3;
    slot.terms[1][at] = v4;
  }
}

void addRecord(TwoChannelPass& p, const TransformSlot& slot, float* s3, float* s4, float* s5) {
  p.mean1 = p.mean1 + slot.mean1;
  p.mean2 = p.mean2 + slot.mean2;
  for (int32_t k = 0; k < p.half; ++k) {
    const size_t at = static_cast<size_t>(k);
    s3[k] = s3[k] + slot.terms[0][at];
    s4[k] = s4[k] + slot.terms[1][at];
    if (p.coherence) {
      s5[k] = s5[k] + slot.terms[2][at];
      s5[p.half + k] = s5[p.half + k] + slot.terms[3][at];
    }
  }
}

namespace {

// The record loop: reads, transforms and sums every record pair; false when a record cannot be read.
bool transformRecords(const TransformChoices& choices, TwoChannelPass& p, ScratchFile& in1, ScratchFile& in2, float* s3,
                      float* s4, float* s5) {
  const FftPlan plan(p.exponent);
  const PipelineShape shape = pipelineShape(choices.threads);
  std::vector<TransformSlot> slots(static_cast<size_t>(shape.slots));
  for (TransformSlot& slot : slots) sizeRecordSlot(p, slot);
  auto read = [&](int32_t, TransformSlot& slot) {
    return in1.read(slot.XR.data(), p.N) && in2.read(slot.XI.data(), p.N);
  };
  auto work = [&](int32_t, TransformSlot& slot, int) {
    transformRecord(plan, p, slot.XR.data(), slot.XI.data(), slot);
  };
  auto handOn = [&](int32_t r, TransformSlot& slot) {
    announceRecord(r, p.R, choices.overlap);
    addRecord(p, slot, s3, s4, s5);
    return true;
  };
  const PipelineEnd end = runPipeline(shape, p.R, slots, read, work, handOn);
  if (!end.readFailed) return true;
  announceRecord(end.handedOn, p.R, choices.overlap);
  return false;
}

// Turns the sums into means and spectra in physical units.
void scale(TwoChannelPass& p, float* s3, float* s4, float* s5) {
  const float T = static_cast<float>(p.N * static_cast<int32_t>(p.R));
  p.mean1 = p.mean1 / T;
  p.mean2 = p.mean2 / T;
  p.df = 1.0f / (static_cast<float>(p.N) * p.dt);
  float c;
  if (p.type == SpectrumType::amplitude) {
    c = p.dt / (static_cast<float>(p.R) * 2.0f);
    p.mean1 = p.mean1 * T * c * 2.0f;
    p.mean2 = p.mean2 * T * c * 2.0f;
  } else {
    c = p.dt / (T * 2.0f);
  }
  for (int32_t k = 0; k < p.N; ++k) {
    s3[k] = c * s3[k];
    s4[k] = c * s4[k];
    if (p.coherence) s5[k] = c * s5[k];
  }
}

// |G| = sqrt(C² + Q²) in single precision. Below about 1.1E-19 the squares
// leave the normal float range and the sum loses its digits or becomes zero;
// there the magnitude comes from the same formula in double.
float magnitude(float c, float q) {
  const float squares = c * c + q * q;
  if (squares >= std::numeric_limits<float>::min() || (c == 0.0f && q == 0.0f)) return floatSqrt(squares);
  return static_cast<float>(std::sqrt(static_cast<double>(c) * c + static_cast<double>(q) * q));
}

// γ² = |G|² / (G22 × G11) in single precision, or in double where a square
// or the product of the densities leaves the normal float range.
float coherence(float g, float g22, float g11) {
  const float squared = g * g, product = g22 * g11;
  const float least = std::numeric_limits<float>::min();
  if ((squared >= least || g == 0.0f) && product >= least) return squared / product;
  return static_cast<float>(static_cast<double>(g) * g / (static_cast<double>(g22) * g11));
}

// Magnitude, phase and, with coherence, γ² and the random errors of every bin.
void deriveCross(const TransformChoices& choices, TwoChannelPass& p, float* xr, float* xi, float* s3, float* s4,
                 float* s5) {
  p.rxy = PSUM(s3, p.half) * p.df;
  const bool doubled = choices.taper && !choices.overlap;
  for (int32_t k = 0; k < p.half; ++k) {
    const float g = magnitude(s3[k], s4[k]);
    const float theta = floatAtan2(s4[k], s3[k]);
    s3[k] = g;
    s4[k] = theta;
    s4[p.half + k] = theta;
    if (!p.coherence) continue;
    const float gamma2 = coherence(s3[k], s5[p.half + k], s5[k]);
    s5[k] = gamma2;
    const RandomErrors e = randomErrors(gamma2, p.dataRecords, doubled, choices.constants.twoPi);
    xr[k] = e.magnitude;
    xr[p.half + k] = e.phaseDegrees;
    xi[k] = e.coherence;
  }
}

// The console lines printed when the record is too short for the phase window.
void reportNoAdjustment() {
  console::out().write(Line()
                           .slash()
                           .x(21)
                           .t("NSD too big or NPTS")
                           .t(" too small.")
                           .slash()
                           .x(21)
                           .t("No adjustment of phase angle performed."));
}

// Replaces a value below the listing floor by the floor and returns it.
float floored(float& v) {
  if (v < kListingFloor) v = kListingFloor;
  return v;
}

// Type P: means and RMS values, an empty line, then both densities per bin.
void writePower(console::Listing& out, const TwoChannelPass& p, float* s3, float* s4) {
  out.write(Line().f(p.mean1, 11, 5).x(2).f(p.rms1, 11, 5).x(2).f(p.mean2, 11, 5).x(2).f(p.rms2, 11, 5).x(2).slash());
  for (int32_t k = 1; k <= p.half; ++k) {
    const float f = static_cast<float>(k) * p.df;
    const float g11 = floored(s3[k - 1]);
    const float g22 = floored(s4[k - 1]);
    out.write(Line()
                  .f(f, 11, 5)
                  .x(1)
                  .f(floatLog10(f), 11, 5)
                  .x(1)
                  .g(g11, 15, 5)
                  .x(1)
                  .f(floatLog10(g11), 11, 5)
                  .x(1)
                  .g(g22, 15, 5)
                  .x(1)
                  .f(floatLog10(g22), 11, 5));
  }
}

// Type A: the zero-frequency line, then both amplitudes per bin.
void writeAmplitude(console::Listing& out, const TwoChannelPass& p, const float* s3, const float* s4) {
  out.write(Line()
                .g(kListingFloor, 15, 5)
                .x(2)
                .g(floatLog10(kListingFloor), 15, 5)
                .x(2)
                .g(p.mean1, 15, 5)
                .x(2)
                .g(p.mean2, 15, 5)
                .x(2));
  for (int32_t k = 1; k <= p.half; ++k) {
    const float f = static_cast<float>(k) * p.df;
    out.write(Line().f(f, 11, 5).x(2).g(floatLog10(f), 15, 5).x(2).g(s3[k - 1], 15, 5).x(2).g(s4[k - 1], 15, 5));
  }
}

// Type C: Rxy(0), an empty line, then magnitude, phase and, with coherence,
// the adjusted phase and γ² per bin. The magnitude is listed as computed;
// only an exact zero is listed as 1.0E-20, with -20.0 as its logarithm.
void writeCross(console::Listing& out, const TwoChannelPass& p, const float* s3, const float* s4, const float* s5) {
  out.write(Line().g(p.rxy, 15, 5).slash());
  for (int32_t k = 1; k <= p.half; ++k) {
    const float f = static_cast<float>(k) * p.df;
    const float g = s3[k - 1] == 0.0f ? kListingFloor : s3[k - 1];  // only zero has no logarithm
    Line line;
    line.f(f, 11, 5)
        .x(1)
        .f(floatLog10(f), 11, 5)
        .x(1)
        .g(g, 15, 5)
        .x(1)
        .f(floatLog10(g), 11, 5)
        .x(1)
        .f(s4[k - 1], 11, 5);
    if (p.coherence) line.x(1).f(s4[p.half + k - 1], 11, 5).x(1).g(s5[k - 1], 15, 5);
    out.write(line);
  }
}

// The error listing: the three random errors per bin.
void writeErrors(console::Listing& out, const TwoChannelPass& p, const float* xr, const float* xi) {
  for (int32_t k = 1; k <= p.half; ++k) {
    const float f = static_cast<float>(k) * p.df;
    out.write(Line()
                  .f(f, 11, 5)
                  .x(2)
                  .f(floatLog10(f), 11, 5)
                  .x(2)
                  .f(xr[k - 1], 11, 5)
                  .x(2)
                  .f(xr[p.half + k - 1], 11, 5)
                  .x(2)
                  .f(xi[k - 1], 11, 5)
                  .x(2));
  }
}

// Announces, opens, writes and closes the spectrum listing; false on failure.
bool spectrumListing(const TwoChannelPass& p, float* s3, float* s4, const float* s5) {
  console::out().write(Line().slash().x(25).t("Writing ").t(names::shown(p.names->listing)).t(" now.").slash());
  console::Listing out;
  if (!out.open(p.names->host.listing)) return false;
  switch (p.type) {
    case SpectrumType::power: writePower(out, p, s3, s4); break;
    case SpectrumType::amplitude: writeAmplitude(out, p, s3, s4); break;
    case SpectrumType::cross: writeCross(out, p, s3, s4, s5); break;
  }
  return out.close();
}

// Announces, opens, writes and closes the error listing; false on failure.
bool errorListing(const TwoChannelPass& p, const float* xr, const float* xi) {
  console::out().write(Line().slash().x(25).t("Writing ").t(names::shown(p.names->errorListing)).t(" now."));
  console::Listing out;
  if (!out.open(p.names->host.errorListing)) return false;
  writeErrors(out, p, xr, xi);
  return out.close();
}

// The console results of type P: means, RMS values and the normalised random error.
void reportPower(const TransformChoices& choices, const TwoChannelPass& p) {
  const float eps = randomError(p.dataRecords, choices.taper && !choices.overlap);
  console::out().write(Line()
                           .x(29)
                           .t("mean")
                           .x(10)
                           .t("rms")
                           .slash()
                           .x(21)
                           .p1()
                           .g(p.mean1, 15, 5)
                           .g(p.rms1, 15, 5)
                           .slash()
                           .x(21)
                           .g(p.mean2, 15, 5)
                           .g(p.rms2, 15, 5)
                           .slash()
                           .slash()
                           .x(25)
                           .t("norm. random error = ")
                           .f(eps, 6, 5));
}

}  // namespace

TwoChannelPass twoChannelPass(const TransformChoices& choices, const TransformInput& in, const FileNames& fileNames) {
  TwoChannelPass p;
  p.type = choices.type;
  p.coherence = p.type == SpectrumType::cross && choices.coherence;
  p.N = in.layout.points;
  p.half = in.layout.half;
  p.exponent = in.layout.exponent;
  p.R = in.records;
  p.dataRecords = in.dataRecords;
  p.dt = in.dt;
  p.names = &fileNames;
  return p;
}

Spec2Result SPEC2(const TransformChoices& choices, const TransformInput& in, const FileNames& fileNames,
                  ScratchFile& in1, ScratchFile& in2, const CrossArrays& arrays) {
  TwoChannelPass p = twoChannelPass(choices, in, fileNames);
  if (!transformRecords(choices, p, in1, in2, arrays.spectrum1, arrays.spectrum2, arrays.autoSpectra))
    return {ioErrorLines()};
  if (!in1.closeAndDelete()) return {ioErrorLines()};
  if (!in2.closeAndDelete()) return {ioErrorLines()};
  return finishSpec2(choices, p, arrays);
}

Spec2Result finishSpec2(const TransformChoices& choices, TwoChannelPass& p, const CrossArrays& arrays) {
  const FileNames& fileNames = *p.names;
  float* const s3 = arrays.spectrum1;
  float* const s4 = arrays.spectrum2;
  float* const s5 = arrays.autoSpectra;
  scale(p, s3, s4, s5);
  if (!allFinite(s3, p.N) || !allFinite(s4, p.N) || (p.coherence && !allFinite(s5, p.N)) || !std::isfinite(p.mean1) ||
      !std::isfinite(p.mean2))
    return {spectrumOverflowLines(fileNames.DNAME, fileNames.listing)};
  if (p.type == SpectrumType::power) {
    p.rms1 = floatSqrt(PSUM(s3, p.half) * p.df);
    p.rms2 = floatSqrt(PSUM(s4, p.half) * p.df);
  } else if (p.type == SpectrumType::cross) {
    deriveCross(choices, p, arrays.errors, arrays.coherenceErrors, s3, s4, s5);
    if (p.coherence &&
        !adjustPhase(s4 + p.half, arrays.errors + p.half, p.half, p.df, choices.constants.pi, choices.constants.twoPi))
      reportNoAdjustment();
  }

  if (!spectrumListing(p, s3, s4, s5)) return {ioErrorLines()};
  if (p.type == SpectrumType::power) reportPower(choices, p);
  if (p.type == SpectrumType::cross)
    console::out().write(Line().x(21).t("Rxy(0) = E [x(t) y(t)] = ").p1().g(p.rxy, 15, 5));
  if (p.coherence && !errorListing(p, arrays.errors, arrays.coherenceErrors)) return {ioErrorLines()};
  return {0, p.mean1, p.mean2, p.rms1, p.rms2, p.rxy};
}

}  // namespace spectrum
