// noisegen, the coloured noise utility: its dialogue and its record loop.
//
// A console dialogue for two pass bands and the
// shared sampling, then two channels of band-pass filtered white noise
// written as 16-bit counts into a binary data file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/ending.h"

namespace noisegen {

/// Settling steps run before the first stored point.
inline constexpr int32_t kSettlingSteps = 1000;

/// Everything the dialogue gathers.
struct Settings {
  float low[2] = {0.0f, 0.0f};   ///< low cutoff of each channel, Hz
  float high[2] = {0.0f, 0.0f};  ///< high cutoff of each channel, Hz
  float dt = 0.0f;               ///< sampling interval, s
  int16_t sections = 0;          ///< filter sections of each cascade
  int32_t points = 0;            ///< points per channel in a record (N)
  int16_t NUMREC = 0;            ///< records to write
  int16_t seed = 0;              ///< seed of the noise generator
  std::string stem;              ///< four characters: the output file stem
};

/// Asks every question of the dialogue until each answer is accepted, and
/// reserves NDATA (2 N counts) right after the points question. At most
/// filter::kMaxSections sections and datafile::kMaxPointsOfTwoChannels points.
Settings askSettings(std::vector<int16_t>& NDATA);
/// Designs, file, header, banner and record loop; ends the program.
ending::Ending generate(Settings s, std::vector<int16_t>& NDATA);

}  // namespace noisegen
