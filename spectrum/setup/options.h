// The processing options dialogue: conversion, trend, filter, channels,
// spectrum type, coherence and tapering, and the coefficient tables.
#pragma once

#include <cstdint>
#include <vector>

#include "coeffile.h"
#include "selection.h"

namespace spectrum {

/// The options of one channel.
struct ChannelOptions {
  char conversion = ' ';  ///< V volts, O other quantity, R real samples
  char alternate = ' ';   ///< Y or N: alternate factor answer; blank when not asked
  float factor = 0.0f;    ///< volts per count entered after Y
  char trend = ' ';       ///< M mean, D detrend, N neither
  char coefSource = ' ';  ///< A ASCII, B binary (mode O)
  char filter = ' ';      ///< L, H, B, S or N
  float cutoff = 0.0f;    ///< filters L and H
  float low = 0.0f;       ///< filters B and S
  float high = 0.0f;      ///< filters B and S
  int16_t sections = 0;   ///< sections of the cascade
};

/// The spectrum a run computes.
/// What each type computes, lists and reports is its policy (spectrum_policy.h).
enum class SpectrumType { amplitude, power, cross };
/// Every type, in the order the dialogue offers them.
inline constexpr SpectrumType kSpectrumTypes[] = {SpectrumType::amplitude, SpectrumType::power, SpectrumType::cross};

/// The type of the dialogue's letter A, P or C (anything else: amplitude).
SpectrumType spectrumTypeOf(char letter);
/// The letter of a type, as the dialogue takes it and the listing name ends: A, P or C.
char spectrumLetter(SpectrumType type);

/// The run options, set by the dialogue and read-only afterwards.
struct RunOptions {
  ChannelOptions channel[2];
  int16_t channels = 0;  ///< 1 or 2
  SpectrumType spectrumType = SpectrumType::amplitude;
  bool coherence = false;
  bool taper = false;
  char window = ' ';     ///< H, P, T, W, S or D
  bool overlap = false;  ///< 50% overlap (only when tapering)

  /// True when the data files hold real samples.
  bool realSamples() const { return channel[0].conversion == 'R'; }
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
