// The transform stage's skeleton: terms per unit, ordered sums, scaling,
// the finiteness check, the derived values, the listing and the results.
#include "transform_driver.h"

#include <algorithm>
#include <cmath>

#include "console.h"
#include "fields.h"
#include "ioerror.h"
#include "names.h"
#include "overflow.h"
#include "progress.h"
#include "vector_clones.h"

namespace spectrum {
namespace {

using fields::Line;

/// The one-channel progress line of pair p (0-based) and, when its second record is left out, the discard line.
void announcePair(int32_t p, bool discarded) {
  // Pair p holds records 2p + 1 and 2p + 2, counted from 1: p = 2 announces records 5 and 6, and a
  // discard then names record 6.
  console::out().write(
      progressStart(p == 0, 25, true).t("Transforming records ").i(2 * p + 1, 4, 4).t(" and ").i(2 * p + 2, 4, 4));
  if (discarded) console::out().write(Line().slash().x(25).t("Record ").i(2 * p + 2, 4, 4).t(" was discarded."));
}

/// The two-channel progress line of record `record` (0-based) of R and, for
/// the record that overlap leaves out after the last, the discard line.
void announceRecord(int32_t record, int16_t R, bool overlap) {
  const int32_t r = record + 1;
  console::out().write(progressStart(r == 1, 25, true).t("Transforming record ").i(r, 4, 4));
  // The record left out is numbered one past the last one transformed: with R = 4 the line names
  // record 5.
  if (overlap && r == R)
    console::out().write(Line().slash().x(25).t("Record ").i(r + 1, 4, 4).t(" was discarded for each channel."));
}

}  // namespace

// names is kept by reference and must outlive the driver. arrays is copied, but only as pointers,
// so the storage behind it has to stay valid until finish() has returned.
TransformDriver::TransformDriver(const TransformInput& in, const FileNames& names, const SpectrumArrays& arrays)
    : in_(in), names_(names), arrays_(arrays), policy_(policyOf(in.type)), plan_(in.layout.exponent) {}

// Only the last pair of a one-channel run can leave out its second record; with two channels this
// is false for every unit, and overlap merely adds a line in announceRecord().
bool TransformDriver::discarded(int32_t u) const {
  return in_.channels == 1 && u == in_.pairs - 1 && (in_.overlap || in_.odd);
}

void TransformDriver::sizeSlot(TransformSlot& slot, bool records) const {
  // Without `records` the slot gets no sample buffers, and the caller passes its own XR and XI to
  // transform().
  if (records) {
    slot.XR.resize(static_cast<size_t>(in_.layout.points));
    slot.XI.resize(static_cast<size_t>(in_.layout.points));
  }
  for (int t = 0; t < policy_.termCount(in_.coherence); ++t) slot.terms[t].resize(static_cast<size_t>(in_.layout.half));
}

void TransformDriver::transform(int32_t u, float* XR, float* XI, TransformSlot& slot) const {
  plan_.transform(XR, XI);
  const bool left = discarded(u);
  // At zero frequency the real and imaginary parts are the plain sums of the two records, so
  // clearing XI[0] takes the left-out record out of the mean. This has to happen before mean2 is
  // read and before binTerms() sees the bin.
  if (left) XI[0] = 0.0f;
  slot.mean1 = XR[0];
  slot.mean2 = XI[0];
  policy_.binTerms(XR, XI, in_.layout.points, in_.layout.half, in_.coherence, slot);
  // Zeroed terms let add() treat this unit like any other: spectrum2 simply gains nothing from it.
  if (left) std::fill(slot.terms[1].begin(), slot.terms[1].end(), 0.0f);
}

// Float sums depend on the order of addition, so adding in unit order keeps the result the same
// however many threads did the transforms. Terms 0 and 1 are read in every case, terms 2 and 3
// only with coherence, so the slot must have been sized for the same setting.
VECTOR_CLONES void TransformDriver::add(const TransformSlot& slot) {
  meanSums_[0] = meanSums_[0] + slot.mean1;
  meanSums_[1] = meanSums_[1] + slot.mean2;
  const int32_t half = in_.layout.half;
  float* const s1 = arrays_.spectrum1;
  float* const s2 = arrays_.spectrum2;
  const float* const t1 = slot.terms[0].data();
  const float* const t2 = slot.terms[1].data();
  for (int32_t k = 0; k < half; ++k) {
    s1[k] = s1[k] + t1[k];
    s2[k] = s2[k] + t2[k];
  }
  if (!in_.coherence) return;
  float* const autos = arrays_.autoSpectra;
  const float* const t3 = slot.terms[2].data();
  const float* const t4 = slot.terms[3].data();
  for (int32_t k = 0; k < half; ++k) {
    autos[k] = autos[k] + t3[k];
    autos[half + k] = autos[half + k] + t4[k];
  }
}

void TransformDriver::announce(int32_t u) const {
  if (in_.channels == 1)
    announcePair(u, discarded(u));
  else
    announceRecord(u, in_.records, in_.overlap);
}

void TransformDriver::printLines() const {
  for (int32_t u = 0; u < units(); ++u) announce(u);
}

// The result points at the driver's own arrays, so what scale() later writes through arrays_ is
// visible in it without a copy.
Spectra TransformDriver::spectra() const {
  Spectra s;
  s.channels = in_.channels;
  s.coherence = in_.coherence;
  s.half = in_.layout.half;
  s.spectrum[0] = arrays_.spectrum1;
  s.spectrum[1] = arrays_.spectrum2;
  s.autoSpectra = arrays_.autoSpectra;
  s.errors = arrays_.errors;
  s.coherenceErrors = arrays_.coherenceErrors;
  return s;
}

void TransformDriver::joinParts() {
  // The sums are changed in place, so a second call would count the imaginary-part records twice.
  meanSums_[0] = meanSums_[1] + meanSums_[0];
  float* const s1 = arrays_.spectrum1;
  const float* const s2 = arrays_.spectrum2;
  for (int32_t k = 0; k < in_.layout.points; ++k) s1[k] = s2[k] + s1[k];
}

// Callers must go by the returned count, not by which pointers are set: two channels without
// coherence also fill arrays[2] but return 2.
int TransformDriver::scaledArrays(float* arrays[3]) const {
  arrays[0] = arrays_.spectrum1;
  if (in_.channels == 1) return 1;
  arrays[1] = arrays_.spectrum2;
  arrays[2] = arrays_.autoSpectra;
  return in_.coherence ? 3 : 2;
}

void TransformDriver::scale(Spectra& s) const {
  const int32_t N = in_.layout.points;
  // The transforms averaged: one channel leaves out a discarded record.
  const int32_t count =
      in_.channels == 1 ? 2 * in_.pairs - (in_.pairs > 0 && (in_.overlap || in_.odd) ? 1 : 0) : in_.records;
  // T is the number of samples averaged: three pairs with one record left out give count = 5, and
  // with N = 8 that makes T = 40.
  const float T = static_cast<float>(N * count);
  for (int ch = 0; ch < in_.channels; ++ch) s.mean[ch] = meanSums_[ch] / T;
  s.df = 1.0f / (static_cast<float>(N) * in_.dt);
  const float c = policy_.scaling(in_.dt, count, T);
  // scaledMean() is given the mean already divided by T, so this loop has to follow that division.
  for (int ch = 0; ch < in_.channels; ++ch) s.mean[ch] = policy_.scaledMean(s.mean[ch], T, c);
  float* arrays[3] = {nullptr, nullptr, nullptr};
  const int scaled = scaledArrays(arrays);
  for (int a = 0; a < scaled; ++a)
    for (int32_t k = 0; k < N; ++k) arrays[a][k] = c * arrays[a][k];
}

bool TransformDriver::finite(const Spectra& s) const {
  float* arrays[3] = {nullptr, nullptr, nullptr};
  const int scaled = scaledArrays(arrays);
  for (int a = 0; a < scaled; ++a)
    if (!allFinite(arrays[a], in_.layout.points)) return false;
  for (int c = 0; c < in_.channels; ++c)
    if (!std::isfinite(s.mean[c])) return false;
  return true;
}

bool TransformDriver::derivedFinite(const Spectra& s) const {
  for (int c = 0; c < in_.channels; ++c)
    if (!std::isfinite(s.rms[c])) return false;
  return std::isfinite(s.rxy);
}

bool TransformDriver::writeListing(const Spectra& s, console::Listing& out) const {
  Line announceLine;
  announceLine.slash().x(25).t("Writing ").t(names::shown(names_.listing)).t(" now.");
  if (in_.channels == 2) announceLine.slash();
  // Written before the open, so the line appears even when the listing cannot be opened.
  console::out().write(announceLine);
  if (!out.open(names_.host.listing)) return false;
  policy_.writeListing(out, s);
  return out.finish();
}

// Call it once, after the last add(), because joining and scaling overwrite the sums. The spectra
// are checked before derive() works on them, and its results are checked before a listing is
// opened.
TransformResult TransformDriver::finish() {
  if (in_.channels == 1) joinParts();
  Spectra s = spectra();
  scale(s);
  // The braces set only the status; the means, RMS values and Rxy(0) keep their zeros.
  if (!finite(s)) return {spectrumOverflowLines(names_.DNAME, names_.listing)};
  policy_.derive(in_, s);
  if (!derivedFinite(s)) return {spectrumOverflowLines(names_.DNAME, names_.listing)};
  console::Listing listing;
  // When the listing fails, the || skips results(), so the policy never reports on an incomplete
  // one.
  if (!writeListing(s, listing) || !policy_.results(in_, s, names_, listing)) return {ioErrorLines()};
  TransformResult result;
  for (int c = 0; c < 2; ++c) {
    result.mean[c] = s.mean[c];
    result.rms[c] = s.rms[c];
  }
  result.rxy = s.rxy;
  return result;
}

}  // namespace spectrum
