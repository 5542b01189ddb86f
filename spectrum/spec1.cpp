#include "spec1.h"

#include <cmath>

#include "console.h"
#include "fft.h"
#include "fields.h"
#include "ioerror.h"
#include "names.h"
#include "stats.h"

namespace spectrum {
namespace {

using fields::Line;

constexpr float kFloor = 1.0E-20f;

inline float log10f_(float v) { return static_cast<float>(std::log10(static_cast<double>(v))); }
inline float sqrtf_(float v) { return static_cast<float>(std::sqrt(static_cast<double>(v))); }

void progress(int p) {
  Line line;
  if (p == 1)
    line.slash().x(25);
  else
    line.t("+").x(24);
  console::out().write(line.t("Transforming records ").i(2 * p - 1, 4, 4).t(" and ").i(2 * p, 4, 4));
}

/// Adds the spectra of the record pair in XR, XI (already transformed) to S1 and S2.
void accumulate(bool power, bool discarded, int32_t N, int32_t half, const float* XR, const float* XI,
                float* S1, float* S2) {
  for (int32_t k = 1; k <= half; ++k) {
    float AR = XR[k] + XR[N - k];
    float AI = XI[k] - XI[N - k];
    float BR = XI[N - k] + XI[k];
    float BI = XR[N - k] - XR[k];
    float P1 = AR * AR + AI * AI;
    float P2 = BR * BR + BI * BI;
    if (!power) {
      P1 = sqrtf_(P1);
      P2 = sqrtf_(P2);
    }
    if (discarded) P2 = 0.0f;
    S1[k - 1] += P1;
    S2[k - 1] += P2;
  }
}

bool writePower(console::Listing& listing, const FileState& fs, float mean, float rms, float df, float* S1) {
  listing.write(Line().f(mean, 11, 5).x(2).f(rms, 11, 5).slash());
  for (int32_t k = 1; k <= fs.half; ++k) {
    if (S1[k - 1] < kFloor) S1[k - 1] = kFloor;
    float f = static_cast<float>(k) * df;
    listing.write(Line().f(f, 11, 5).x(2).g(log10f_(f), 15, 5).x(2).g(S1[k - 1], 15, 5).x(2)
                      .g(log10f_(S1[k - 1]), 15, 5));
  }
  return listing.close();
}

bool writeAmplitude(console::Listing& listing, const FileState& fs, float zeroAmplitude, float df,
                    const float* S1) {
  listing.write(Line().g(kFloor, 15, 5).x(2).g(log10f_(kFloor), 15, 5).x(2).g(zeroAmplitude, 15, 5));
  for (int32_t k = 1; k <= fs.half; ++k) {
    float f = static_cast<float>(k) * df;
    listing.write(Line().f(f, 11, 5).x(2).g(log10f_(f), 15, 5).x(2).g(S1[k - 1], 15, 5));
  }
  return listing.close();
}

}  // namespace

float randomError(int16_t dataRecords, bool taperWithoutOverlap) {
  float e = 1.0f / sqrtf_(static_cast<float>(dataRecords));
  if (taperWithoutOverlap) e = sqrtf_(2.0f) * e;
  return e;
}

int32_t SPEC1(const Run& run, FileState& fs, ScratchFile& input, float* XR, float* XI, float* S1, float* S2) {
  const RunOptions& opts = run.options;
  const bool power = opts.spectrumType == 'P';
  const int32_t N = fs.NPTS;
  const FftPlan plan(fs.m);
  bool anyDiscarded = false;
  for (int p = 1; p <= fs.pairs; ++p) {
    const bool last = p == fs.pairs;
    const bool discarded = last && (opts.overlap || fs.odd);
    progress(p);
    if (discarded) {
      console::out().write(Line().slash().x(25).t("Record ").i(2 * p, 4, 4).t(" was discarded."));
      anyDiscarded = true;
    }
    if (!input.read(XR, N)) return ioErrorLines();
    if (fs.odd && last) {
      for (int32_t i = 0; i < N; ++i) XI[i] = XR[i];
    } else if (!input.read(XI, N)) {
      return ioErrorLines();
    }
    plan.transform(XR, XI);
    if (discarded) XI[0] = 0.0f;
    fs.meanSum1 += XR[0];
    fs.meanSum2 += XI[0];
    accumulate(power, discarded, N, fs.half, XR, XI, S1, S2);
  }
  if (!input.closeAndDelete()) return ioErrorLines();

  fs.meanSum1 = fs.meanSum2 + fs.meanSum1;
  for (int32_t k = 0; k < N; ++k) S1[k] = S2[k] + S1[k];
  const int32_t averageCount = 2 * fs.pairs - (anyDiscarded ? 1 : 0);
  const float T = static_cast<float>(N * averageCount);
  float mean = fs.meanSum1 / T;
  const float df = 1.0f / (static_cast<float>(N) * fs.dt);
  const float c = power ? fs.dt / (T * 2.0f) : fs.dt / (static_cast<float>(averageCount) * 2.0f);
  if (!power) mean = mean * T * c * 2.0f;
  for (int32_t k = 0; k < N; ++k) S1[k] = c * S1[k];
  const float rms = power ? sqrtf_(PSUM(S1, fs.half) * df) : 0.0f;

  console::out().write(Line().slash().x(25).t("Writing ").t(names::shown(fs.names.listing)).t(" now."));
  console::Listing listing;
  if (!listing.open(names::hostPath(fs.names.listing))) return ioErrorLines();
  bool written = power ? writePower(listing, fs, mean, rms, df, S1) : writeAmplitude(listing, fs, mean, df, S1);
  if (!written) return ioErrorLines();

  if (power) {
    console::Console& con = console::out();
    con.write(Line().slash().x(29).t("mean").x(10).t("rms").slash().x(21).p1().g(mean, 15, 5).g(rms, 15, 5));
    float e = randomError(fs.dataRecords, opts.taper && !opts.overlap);
    con.write(Line().slash().x(25).t("norm. random error = ").f(e, 6, 5));
  }
  fs.meanSum1 = mean;
  return 0;
}

}  // namespace spectrum
