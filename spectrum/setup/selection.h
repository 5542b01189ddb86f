// Which data files a run processes: the command line, or the interactive
// consecutive range or arbitrary list, and the first letter of the names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config.h"

namespace spectrum {

enum class SelectionMode { commandLine, consecutive, arbitrary };

/// The file selection state of a run.
struct Selection {
  SelectionMode mode = SelectionMode::consecutive;
  std::vector<std::string> commandNames;  ///< command-line mode: checked data file names
  int16_t NFILES = 0;
  int16_t NFIRST = 0;
  int16_t NLAST = 0;
  std::vector<int16_t> IFIL;  ///< arbitrary mode: the file numbers as entered
  int16_t NLOW = 100;         ///< arbitrary mode: smallest number, starting from 100
  int16_t NHIGH = 1;          ///< arbitrary mode: largest number, starting from 1
  char LETTER = ' ';
};

/// The four coefficient file names of a run, each 72 characters.
struct CoefNames {
  std::string binary1, ascii1, binary2, ascii2;
};

/// Command-line selection of up to five stems; ends the program on a bad or missing name.
Selection selectFromCommandLine(const std::vector<std::string>& args, const Config& config);
/// The interactive selection dialogue: mode, numbers and first letter.
Selection selectInteractively();
/// prefix + LETTER + "CON.DAT", "CON.PRN", "CON2.DAT", "CON2.PRN".
CoefNames coefficientNames(const Selection& selection, const Config& config);
/// The data file number of loop index k: k, or IFIL(k) in arbitrary mode.
int16_t fileNumber(const Selection& selection, int k);

}  // namespace spectrum
