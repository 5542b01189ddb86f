// The transform stage's front end: the engine (engine/transform_engine.h)
// does the work; the front end prints its progress lines, writes its
// listings and console results, and turns its failures into lines and a
// status.
#pragma once

#include <cstdint>

#include "common/console.h"
#include "engine/spectrum_results.h"
#include "engine/transform_engine.h"
#include "report/file_names.h"

namespace spectrum {

/// What the stage found, besides its listings.
struct TransformResult {
  int32_t status = 0;            ///< 0, or 1 after the failure's lines
  float mean[2] = {0.0f, 0.0f};  ///< the listed means (P, C) or zero-frequency amplitudes (A)
  float rms[2] = {0.0f, 0.0f};   ///< P
  float rxy = 0.0f;              ///< C: Rxy(0)
  TransformOutcome outcome{};    ///< the engine's results
};

/// The transform stage of one data file and its presentation.
class TransformDriver {
 public:
  TransformDriver(const TransformInput& in, const FileNames& names);

  TransformEngine& engine() { return engine_; }
  const TransformInput& input() const { return engine_.input(); }
  int32_t units() const { return engine_.units(); }

  // The engine's steps, for the stage that reads its records from scratch files.
  void sizeSlot(TransformSlot& slot, bool records = true) const { engine_.sizeSlot(slot, records); }
  void transform(int32_t u, float* XR, float* XI, TransformSlot& slot) const { engine_.transform(u, XR, XI, slot); }
  void add(const TransformSlot& slot) { engine_.add(slot); }

  /// The progress line of unit u and, when it leaves a record out, the discard line.
  void announce(int32_t u) const;
  /// The progress and discard lines of every unit.
  void printLines() const;

  /// After the last unit: the engine's results, then their listings and
  /// console lines. A spectrum, mean, RMS value or Rxy(0) that is no longer
  /// finite gives the overflow lines (spectrumOverflowLines) and no listing.
  TransformResult finish();

 private:
  /// The lines and listings of the outcome; its status.
  int32_t present(const TransformOutcome& outcome) const;
  /// Announces, opens and writes out the listing, which results() puts in place; false when it fails.
  bool writeOut(const Spectra& spectra, console::Listing& out) const;
  /// Puts the listing, written out in full, in place, then prints the
  /// console results and writes any listing that follows them (put in place
  /// together with the listing); false, after nothing else, when a listing
  /// cannot be written or put in place.
  bool results(const AmplitudeSpectra& s, console::Listing& listing) const;
  bool results(const PowerSpectra& s, console::Listing& listing) const;
  bool results(const CrossSpectra& s, console::Listing& listing) const;

  TransformEngine engine_;
  const FileNames& names_;
};

}  // namespace spectrum
