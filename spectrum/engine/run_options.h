// The options of a run, as the dialogue sets them and the stages read them.
#pragma once

#include <cstdint>

#include "common/filter.h"
#include "engine/options.h"
#include "engine/window.h"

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

}  // namespace spectrum
