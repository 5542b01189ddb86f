// The coefficient file creation utility: a console dialogue naming the data
// file letter, channel, number of sets and first file number, then the
// conversion of an ASCII list of coefficients into a binary coefficient file.
#pragma once

#include <cstdint>
#include <string>

#include "common/ending.h"

namespace coefgen {

/// Most sets a file may hold, and the highest data file number it may reach.
inline constexpr int kMaxSets = 100;

/// Everything the dialogue gathers.
struct Settings {
  char letter = 'A';    ///< data file letter, A to Z
  int16_t channel = 1;  ///< 1 or 2
  int16_t NUMSETS = 0;  ///< coefficient sets in the file
  int16_t NSTART = 0;   ///< data file number of the first set
  std::string stem;     ///< four characters: the ASCII input file stem
};

/// The output file name: letter + "CON.DAT" (channel 1) or letter + "CON2.DAT".
std::string outputName(const Settings& s);

/// Asks every question of the dialogue until each answer is accepted.
Settings askSettings();
/// Banner, files, report, one read and one write; ends the program.
ending::Ending convert(const Settings& s);

}  // namespace coefgen
