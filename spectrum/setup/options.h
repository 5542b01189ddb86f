// The processing options dialogue: conversion, trend, filter, channels,
// spectrum type, coherence and tapering, and the coefficient tables. The
// options' types and their tables are in engine/options.h and engine/window.h.
#pragma once

#include <cstdint>
#include <vector>

#include "coeffile.h"
#include "engine/options.h"
#include "engine/window.h"
#include "selection.h"

namespace spectrum {

/// The options of one channel.
struct ChannelOptions {
  Conversion conversion = Conversion::volts;
  bool alternate = false;  ///< an alternate voltage transformation factor was entered
  float factor = 0.0f;     ///< volts per count, with the alternate factor
  Trend trend = Trend::none;
  CoefSource coefSource = CoefSource::ascii;  ///< with Conversion::other
  filter::Kind filter = filter::Kind::none;
  float cutoff = 0.0f;   ///< the filters of one cutoff
  float low = 0.0f;      ///< the filters of a band
  float high = 0.0f;     ///< the filters of a band
  int16_t sections = 0;  ///< sections of the cascade
};

/// The type of a policy's letter A, P or C (anything else: amplitude), spectrum_policy.cpp.
SpectrumType spectrumTypeOf(char letter);
/// The letter of a type's policy, as the listing name ends: A, P or C.
char spectrumLetter(SpectrumType type);

/// The run options, set by the dialogue and read-only afterwards.
struct RunOptions {
  ChannelOptions channel[2];
  int16_t channels = 0;  ///< 1 or 2
  SpectrumType spectrumType = SpectrumType::amplitude;
  bool coherence = false;
  bool taper = false;
  Window window = Window::hanning;  ///< when tapering
  bool overlap = false;             ///< 50% overlap (only when tapering)

  /// True when the data files hold real samples.
  bool realSamples() const { return channel[0].conversion == Conversion::real; }
};

/// `CONST` and `CONST2`: one coefficient set per data file number of the run.
struct CoefTables {
  int16_t firstNumber = 0;
  std::vector<coeffile::CoefSet> CONST, CONST2;

  /// The set of channel c (0 or 1) for data file number IFNUM; zeros when the channel is not in mode O.
  coeffile::CoefSet setFor(int c, int16_t IFNUM) const;
};

/// Runs the whole dialogue; reads the coefficient files named in `coefNames`.
RunOptions askOptions(const Selection& selection, const CoefNames& coefNames, CoefTables& tables);

}  // namespace spectrum
