// What an import will do, settled from the options and what the opened
// source says of itself before a sample is read: the channels, the rate and
// interval, the records and files, and how the blocks are read and handed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data_writer.h"
#include "options.h"
#include "problems.h"
#include "readers/sample_source.h"

namespace dataimport {

/// Which values of a block are kept: a block holds `width` values per frame,
/// and positions[k] is the place of output channel k, which is input channel inputChannels[k].
struct Picking {
  std::vector<int> positions;
  size_t width = 1;
  std::vector<int> inputChannels;
};

/// How a block is read from the source.
enum class Reading {
  storedFloats,  ///< single-precision values straight into the block that is written, only checked
  floats,        ///< single-precision values, then picked, scaled and checked
  doubles,       ///< doubles, then picked, scaled and checked
};

/// Where the values of a block go once checked.
enum class Delivery {
  floats,     ///< single-precision values to the writer, frame after frame
  values,     ///< doubles to the writer (the counts of an int16 file)
  resampled,  ///< doubles channel after channel into the resampler, its output to the writer
};

struct ImportPlan {
  Format format = Format::automatic;
  std::vector<int> picks;                 ///< the input channels (from 0) that become channel 1 and 2
  std::vector<std::string> channelNames;  ///< their names, for the summary
  bool narrowSource = false;              ///< the source is asked to yield only the picks (keepOnly)
  Picking picking;                        ///< the picks' places in a block as the source yields it
  double inputRate = 0;
  double outputRate = 0;  ///< the rate of the stored samples
  bool resampled = false;
  bool intervalRounded = false;
  double frequencyErrorPercent = 0;  ///< of a rounded interval
  RecordLayout layout;
  bool split = false;
  int64_t recordsPerFile = kMaxRecords;  ///< the most records of one file
  double scale = 1.0;                    ///< every value is multiplied by it (--scale)
  Reading reading = Reading::doubles;
  Delivery delivery = Delivery::floats;
  size_t blockFrames = 1;  ///< frames a block holds at most
};

/// The problems of the options alone, found before the input is opened.
Problems optionProblems(const ImportOptions& options);

/// The plan of importing a source that says `input` of itself. Throws the
/// Refusal that names every problem, those already `found` first.
ImportPlan planImport(const ImportOptions& options, const readers::SourceInfo& input, Problems found);

/// As above, the problems of the options found here.
inline ImportPlan planImport(const ImportOptions& options, const readers::SourceInfo& input) {
  return planImport(options, input, optionProblems(options));
}

}  // namespace dataimport
