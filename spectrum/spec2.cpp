#include "spec2.h"

#include <cmath>
#include <limits>

#include "console.h"
#include "fft.h"
#include "fields.h"
#include "ioerror.h"
#include "names.h"
#include "phase.h"
#include "spec1.h"
#include "stats.h"

namespace spectrum {

namespace {

using fields::Line;

constexpr float kFloor = 1.0e-20f;

float froot(float v) { return static_cast<float>(std::sqrt(static_cast<double>(v))); }
float flog10(float v) { return static_cast<float>(std::log10(static_cast<double>(v))); }
float fatan2(float y, float x) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

// What the pass computes besides the arrays.
struct Pass {
  char type;        // A, P or C
  bool coherence;   // C only
  int32_t N;        // NPTS
  int32_t half;
  int16_t R;        // records read per channel
  float df = 0.0f;
  float rms1 = 0.0f, rms2 = 0.0f;  // P
  float rxy = 0.0f;                // C
};

// The progress line of record r (1-based) and, for the record that overlap
// leaves out, the discard line.
void announce(int32_t r, int16_t R, bool overlap) {
  if (r == 1)
    console::out().write(Line().slash().x(25).t("Transforming record ").i(r, 4, 4));
  else
    console::out().write(Line().t("+").x(24).t("Transforming record ").i(r, 4, 4));
  if (overlap && r == R)
    console::out().write(
        Line().slash().x(25).t("Record ").i(r + 1, 4, 4).t(" was discarded for each channel."));
}

// Adds the spectra of one transformed record pair (channel 1 in the real
// part, channel 2 in the imaginary part) to the sums s3, s4 and s5.
void accumulate(const Pass& p, const float* xr, const float* xi, float* s3, float* s4, float* s5) {
  const int32_t N = p.N;
  for (int32_t k = 1; k <= p.half; ++k) {
    const float ar = xr[k] + xr[N - k];
    const float ai = xi[k] - xi[N - k];
    const float br = xi[N - k] + xi[k];
    const float bi = xr[N - k] - xr[k];
    float v3, v4;
    if (p.type == 'P') {
      v3 = ar * ar + ai * ai;
      v4 = br * br + bi * bi;
    } else if (p.type == 'C') {
      v3 = ar * br + ai * bi;
      v4 = ai * br - ar * bi;
      if (p.coherence) {
        s5[k - 1] = s5[k - 1] + (ar * ar + ai * ai);
        s5[p.half + k - 1] = s5[p.half + k - 1] + (br * br + bi * bi);
      }
    } else {
      v3 = froot(ar * ar + ai * ai);
      v4 = froot(br * br + bi * bi);
    }
    s3[k - 1] = s3[k - 1] + v3;
    s4[k - 1] = s4[k - 1] + v4;
  }
}

// The record loop: reads, transforms and sums every record pair; false when a record cannot be read.
bool transformRecords(const Run& run, FileState& fs, const Pass& p, ScratchFile& in1,
                      ScratchFile& in2, float* xr, float* xi, float* s3, float* s4, float* s5) {
  const FftPlan plan(fs.m);
  for (int32_t r = 1; r <= p.R; ++r) {
    announce(r, p.R, run.options.overlap);
    if (!in1.read(xr, p.N) || !in2.read(xi, p.N)) return false;
    plan.transform(xr, xi);
    fs.meanSum1 = fs.meanSum1 + xr[0];
    fs.meanSum2 = fs.meanSum2 + xi[0];
    accumulate(p, xr, xi, s3, s4, s5);
  }
  return true;
}

// Turns the sums into means and spectra in physical units.
void scale(FileState& fs, Pass& p, float* s3, float* s4, float* s5) {
  const float T = static_cast<float>(p.N * static_cast<int32_t>(p.R));
  fs.meanSum1 = fs.meanSum1 / T;
  fs.meanSum2 = fs.meanSum2 / T;
  p.df = 1.0f / (static_cast<float>(p.N) * fs.dt);
  float c;
  if (p.type == 'A') {
    c = fs.dt / (static_cast<float>(p.R) * 2.0f);
    fs.meanSum1 = fs.meanSum1 * T * c * 2.0f;
    fs.meanSum2 = fs.meanSum2 * T * c * 2.0f;
  } else {
    c = fs.dt / (T * 2.0f);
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
  if (squares >= std::numeric_limits<float>::min() || (c == 0.0f && q == 0.0f)) return froot(squares);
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
void deriveCross(const Run& run, const FileState& fs, Pass& p, float* xr, float* xi, float* s3,
                 float* s4, float* s5) {
  p.rxy = PSUM(s3, p.half) * p.df;
  const bool doubled = run.options.taper && !run.options.overlap;
  for (int32_t k = 0; k < p.half; ++k) {
    const float g = magnitude(s3[k], s4[k]);
    const float theta = fatan2(s4[k], s3[k]);
    s3[k] = g;
    s4[k] = theta;
    s4[p.half + k] = theta;
    if (!p.coherence) continue;
    const float gamma2 = coherence(s3[k], s5[p.half + k], s5[k]);
    s5[k] = gamma2;
    const RandomErrors e = randomErrors(gamma2, fs.dataRecords, doubled, run.constants.twoPi);
    xr[k] = e.magnitude;
    xr[p.half + k] = e.phaseDegrees;
    xi[k] = e.coherence;
  }
}

// The console lines printed when the record is too short for the phase window.
void reportNoAdjustment() {
  console::out().write(Line()
                           .slash()
                           .x(21).t("NSD too big or NPTS").t(" too small.")
                           .slash()
                           .x(21).t("No adjustment of phase angle performed."));
}

// Replaces a value below the listing floor by the floor and returns it.
float floored(float& v) {
  if (v < kFloor) v = kFloor;
  return v;
}

// Type P: means and RMS values, an empty line, then both densities per bin.
void writePower(console::Listing& out, const FileState& fs, const Pass& p, float* s3, float* s4) {
  out.write(Line()
                .f(fs.meanSum1, 11, 5).x(2).f(p.rms1, 11, 5).x(2)
                .f(fs.meanSum2, 11, 5).x(2).f(p.rms2, 11, 5).x(2)
                .slash());
  for (int32_t k = 1; k <= p.half; ++k) {
    const float f = static_cast<float>(k) * p.df;
    const float g11 = floored(s3[k - 1]);
    const float g22 = floored(s4[k - 1]);
    out.write(Line()
                  .f(f, 11, 5).x(1).f(flog10(f), 11, 5).x(1)
                  .g(g11, 15, 5).x(1).f(flog10(g11), 11, 5).x(1)
                  .g(g22, 15, 5).x(1).f(flog10(g22), 11, 5));
  }
}

// Type A: the zero-frequency line, then both amplitudes per bin.
void writeAmplitude(console::Listing& out, const FileState& fs, const Pass& p, const float* s3,
                    const float* s4) {
  out.write(Line()
                .g(kFloor, 15, 5).x(2).g(-20.0f, 15, 5).x(2)
                .g(fs.meanSum1, 15, 5).x(2).g(fs.meanSum2, 15, 5).x(2));
  for (int32_t k = 1; k <= p.half; ++k) {
    const float f = static_cast<float>(k) * p.df;
    out.write(Line()
                  .f(f, 11, 5).x(2).g(flog10(f), 15, 5).x(2)
                  .g(s3[k - 1], 15, 5).x(2).g(s4[k - 1], 15, 5));
  }
}

// Type C: Rxy(0), an empty line, then magnitude, phase and, with coherence,
// the adjusted phase and γ² per bin. The magnitude is listed as computed;
// only an exact zero is listed as 1.0E-20, with -20.0 as its logarithm.
void writeCross(console::Listing& out, const Pass& p, const float* s3, const float* s4, const float* s5) {
  out.write(Line().g(p.rxy, 15, 5).slash());
  for (int32_t k = 1; k <= p.half; ++k) {
    const float f = static_cast<float>(k) * p.df;
    const float g = s3[k - 1] == 0.0f ? kFloor : s3[k - 1];  // only zero has no logarithm
    Line line;
    line.f(f, 11, 5).x(1).f(flog10(f), 11, 5).x(1)
        .g(g, 15, 5).x(1).f(flog10(g), 11, 5).x(1)
        .f(s4[k - 1], 11, 5);
    if (p.coherence) line.x(1).f(s4[p.half + k - 1], 11, 5).x(1).g(s5[k - 1], 15, 5);
    out.write(line);
  }
}

// The error listing: the three random errors per bin.
void writeErrors(console::Listing& out, const Pass& p, const float* xr, const float* xi) {
  for (int32_t k = 1; k <= p.half; ++k) {
    const float f = static_cast<float>(k) * p.df;
    out.write(Line()
                  .f(f, 11, 5).x(2).f(flog10(f), 11, 5).x(2)
                  .f(xr[k - 1], 11, 5).x(2).f(xr[p.half + k - 1], 11, 5).x(2)
                  .f(xi[k - 1], 11, 5).x(2));
  }
}

// Announces, opens, writes and closes the spectrum listing; false on failure.
bool spectrumListing(const FileState& fs, const Pass& p, float* s3, float* s4, const float* s5) {
  console::out().write(
      Line().slash().x(25).t("Writing ").t(names::shown(fs.names.listing)).t(" now.").slash());
  console::Listing out;
  if (!out.open(names::hostPath(fs.names.listing))) return false;
  if (p.type == 'P')
    writePower(out, fs, p, s3, s4);
  else if (p.type == 'A')
    writeAmplitude(out, fs, p, s3, s4);
  else
    writeCross(out, p, s3, s4, s5);
  return out.close();
}

// Announces, opens, writes and closes the error listing; false on failure.
bool errorListing(const FileState& fs, const Pass& p, const float* xr, const float* xi) {
  console::out().write(
      Line().slash().x(25).t("Writing ").t(names::shown(fs.names.errorListing)).t(" now."));
  console::Listing out;
  if (!out.open(names::hostPath(fs.names.errorListing))) return false;
  writeErrors(out, p, xr, xi);
  return out.close();
}

// The console results of type P: means, RMS values and the normalised random error.
void reportPower(const Run& run, const FileState& fs, const Pass& p) {
  const float eps = randomError(fs.dataRecords, run.options.taper && !run.options.overlap);
  console::out().write(Line()
                           .x(29).t("mean").x(10).t("rms")
                           .slash()
                           .x(21).p1().g(fs.meanSum1, 15, 5).g(p.rms1, 15, 5)
                           .slash()
                           .x(21).g(fs.meanSum2, 15, 5).g(p.rms2, 15, 5)
                           .slash()
                           .slash()
                           .x(25).t("norm. random error = ").f(eps, 6, 5));
}

}  // namespace

int32_t SPEC2(const Run& run, FileState& fs, ScratchFile& in1, ScratchFile& in2, float* w1, float* w2,
              float* w3, float* w4, float* w5) {
  Pass p;
  p.type = run.options.spectrumType;
  p.coherence = p.type == 'C' && run.options.coherence;
  p.N = fs.NPTS;
  p.half = fs.half;
  p.R = fs.NUMREC;

  if (!transformRecords(run, fs, p, in1, in2, w1, w2, w3, w4, w5)) return ioErrorLines();
  if (!in1.closeAndDelete()) return ioErrorLines();
  if (!in2.closeAndDelete()) return ioErrorLines();
  scale(fs, p, w3, w4, w5);
  if (p.type == 'P') {
    p.rms1 = froot(PSUM(w3, p.half) * p.df);
    p.rms2 = froot(PSUM(w4, p.half) * p.df);
  } else if (p.type == 'C') {
    deriveCross(run, fs, p, w1, w2, w3, w4, w5);
    if (p.coherence &&
        !adjustPhase(w4 + p.half, w1 + p.half, p.half, p.df, run.constants.pi, run.constants.twoPi))
      reportNoAdjustment();
  }

  if (!spectrumListing(fs, p, w3, w4, w5)) return ioErrorLines();
  if (p.type == 'P') reportPower(run, fs, p);
  if (p.type == 'C')
    console::out().write(Line().x(21).t("Rxy(0) = E [x(t) y(t)] = ").p1().g(p.rxy, 15, 5));
  if (p.coherence && !errorListing(fs, p, w1, w2)) return ioErrorLines();
  return 0;
}

}  // namespace spectrum
