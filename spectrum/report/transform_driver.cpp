// The transform stage's front end: progress lines, listings, results, failures.
#include "transform_driver.h"

#include <variant>

#include "common/fields.h"
#include "common/names.h"
#include "ioerror.h"
#include "overflow.h"
#include "spectrum_listings.h"
#include "transform_report.h"

namespace spectrum {
namespace {

using fields::Line;

console::Console& con() { return console::out(); }

}  // namespace

TransformDriver::TransformDriver(const TransformInput& in, const FileNames& names) : engine_(in), names_(names) {}

// The unit u differs by channel count: with one channel it is a pair of records, reported with
// what the engine discarded of it; with two it is a single record, reported against the record
// count and the overlap setting.
void TransformDriver::announce(int32_t u) const {
  const TransformInput& in = input();
  if (in.channels == 1)
    reportPair(con(), u, engine_.discarded(u));
  else
    reportRecord(con(), u, in.records, in.overlap);
}

void TransformDriver::printLines() const {
  for (int32_t u = 0; u < units(); ++u) announce(u);
}

// Writes the listing but leaves it open: the results() overload for the same spectra closes it,
// since a coherence run has to put two listings in place together. The console line comes before
// the open, so it appears even when the open fails.
bool TransformDriver::writeOut(const Spectra& spectra, console::Listing& out) const {
  Line announceLine;
  announceLine.slash().x(25).t("Writing ").t(names::shown(names_.listing)).t(" now.");
  if (input().channels == 2) announceLine.slash();
  con().write(announceLine);
  if (!out.open(names_.host.listing)) return false;
  // The visitor picks the writeListing overload from the type the variant holds, so a new spectrum
  // type needs its own writer and its own results() overload to compile.
  std::visit([&](const auto& s) { writeListing(out, s); }, spectra);
  return out.finish();
}

bool TransformDriver::results(const AmplitudeSpectra&, console::Listing& listing) const { return listing.close(); }

bool TransformDriver::results(const PowerSpectra& s, console::Listing& listing) const {
  // Closing comes first so that the results are printed only once the listing is in place; a
  // failed close reaches the console as the I/O error lines from present().
  if (!listing.close()) return false;
  reportResults(con(), s);
  return true;
}

// The Rxy(0) line; without coherence after the listing is in place, with it
// before the error listing, which goes in place together with the listing:
// an interrupt leaves both or neither.
bool TransformDriver::results(const CrossSpectra& s, console::Listing& listing) const {
  if (!s.coherence && !listing.close()) return false;
  reportResults(con(), s);
  if (!s.coherence) return true;
  con().write(Line().slash().x(25).t("Writing ").t(names::shown(names_.errorListing)).t(" now."));
  console::Listing errors;
  if (!errors.open(names_.host.errorListing)) return false;
  writeErrorListing(errors, s);
  return listing.closeWith(errors);
}

// Returns 0, or 1 after printing why it failed. The order matters: spectra that are not finite are
// refused before anything is said about them, while the missing phase adjustment is reported
// before a failure of the derived values, so that line appears in both cases.
int32_t TransformDriver::present(const TransformOutcome& outcome) const {
  if (outcome.failure == TransformFailure::spectraNotFinite) return spectrumOverflowLines(names_.DNAME, names_.listing);
  // get_if gives null for amplitude and power spectra, so the test below is skipped for them.
  const CrossSpectra* cross = std::get_if<CrossSpectra>(&outcome.spectra);
  if (cross && cross->coherence && !cross->phaseAdjusted) reportNoAdjustment(con());
  if (outcome.failure == TransformFailure::derivedNotFinite) return spectrumOverflowLines(names_.DNAME, names_.listing);
  console::Listing listing;
  if (!writeOut(outcome.spectra, listing)) return ioErrorLines();
  const bool written = std::visit([&](const auto& s) { return results(s, listing); }, outcome.spectra);
  return written ? 0 : ioErrorLines();
}

// Ends the engine's work, presents the outcome and then copies the summary values. After a failure
// the outcome and status are returned but mean, rms and rxy keep their initial values, so check
// status before using them.
TransformResult TransformDriver::finish() {
  TransformResult result;
  result.outcome = engine_.finish();
  result.status = present(result.outcome);
  if (result.status != 0) return result;
  if (const auto* a = std::get_if<AmplitudeSpectra>(&result.outcome.spectra)) {
    // An amplitude run has no separate means: the zero-frequency amplitudes stand in for them, and
    // rms stays unset. A cross run likewise leaves rms unset but adds rxy.
    result.mean[0] = a->zeroFrequency[0];
    result.mean[1] = a->zeroFrequency[1];
  } else if (const auto* p = std::get_if<PowerSpectra>(&result.outcome.spectra)) {
    for (int c = 0; c < 2; ++c) {
      result.mean[c] = p->mean[c];
      result.rms[c] = p->rms[c];
    }
  } else if (const auto* x = std::get_if<CrossSpectra>(&result.outcome.spectra)) {
    result.mean[0] = x->mean[0];
    result.mean[1] = x->mean[1];
    result.rxy = x->rxy;
  }
  return result;
}

}  // namespace spectrum
