// datagen, the data file creation utility: its dialogue and its conversion.
//
// A console dialogue describing the data,
// then the conversion of an ASCII file of samples into a binary data file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/ending.h"

namespace datagen {

/// Everything the dialogue gathers.
struct Settings {
  bool realSamples = false;        ///< single-precision values instead of 16-bit counts
  int16_t channels = 1;            ///< 1 or 2
  int16_t points = 0;              ///< points per channel in a record
  int16_t NUMREC = 0;              ///< records to convert
  float dt = 0.0f;                 ///< sampling interval in seconds
  std::array<int16_t, 8> gains{};  ///< gain codes of slots 0 to 7
  std::string stem;                ///< four characters
};

/// One record's values, of the chosen sample type; reserved once.
struct Samples {
  std::vector<int16_t> counts;
  std::vector<float> reals;
};

/// Record size in bytes: channels x points x 2, or x 4 for real samples.
int32_t recordSize(const Settings& s);

/// Asks every question of the dialogue until each answer is accepted, and
/// reserves the sample array right after the points question.
Settings askSettings(Samples& samples);
/// Reserves room for one record; ends the program when that fails.
void reserveSamples(const Settings& s, Samples& samples);
/// Banner, files, header, report and conversion loop; ends the program.
ending::Ending convert(const Settings& s, Samples& samples);

}  // namespace datagen
