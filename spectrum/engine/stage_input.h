// The inputs of the record and transform stages of one data file: what the
// record pass needs of its header and options, the layout of its records and
// what the transform stage reads; and the run's constants. Each is built
// once, by the step of the per-file sequence that knows it, and read-only
// afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "common/coeffile.h"
#include "engine/run_options.h"

namespace spectrum {

/// The run constants: π = arcsin(1.0) × 2.0 and 2π, in single precision.
struct RunConstants {
  float pi = 0.0f;
  float twoPi = 0.0f;
};

/// The run constants, computed once at start.
RunConstants makeConstants();

/// What the record pass (PREP1, PREP2) needs of the data file.
struct RecordPassInput {
  int16_t NUMREC = 0;              ///< records to read, from the header
  int32_t points = 0;              ///< values per record and channel
  float recordLength = 0.0f;       ///< points as a real: the divisor of the record statistics
  float dt = 0.0f;                 ///< sampling interval in seconds
  float factor[2] = {0.0f, 0.0f};  ///< volts per count of each channel
  std::string DNAME;               ///< the data file, for the messages
  int16_t channels = 1;            ///< channels chosen (1 or 2)
  bool realSamples = false;        ///< the data file holds real samples, not counts
  ChannelOptions channel[2];       ///< conversion, trend and filter of each channel
  coeffile::CoefSet sets[2];       ///< the coefficient set of each channel for this data file (mode O)
};

/// The layout of one channel's scratch records, as a scratch header read back gives it.
struct RecordLayout {
  int32_t recordBytes = 0;  ///< bytes of one record: 4 × points
  int32_t points = 0;       ///< NPTS: values per record
  int32_t half = 0;         ///< points / 2: the frequency bins listed
  int32_t exponent = 0;     ///< m of the transform: 2^m = points
  int32_t tukeyM = 0;       ///< points / 10.0 truncated: M of the Tukey window
};

/// The layout of scratch records of `recordBytes` bytes.
RecordLayout recordLayout(int32_t recordBytes);

/// The one input of the transform stage (SPEC1, SPEC2): the spectrum and its
/// options, the tapering, the run constants, the records' layout and counts.
struct TransformInput {
  int16_t channels = 1;  ///< 1: records transformed two at a time; 2: channel 1 with channel 2
  SpectrumType type = SpectrumType::amplitude;
  bool coherence = false;  ///< the coherence function of a cross spectrum
  bool taper = false;
  bool overlap = false;
  RunConstants constants;  ///< π and 2π
  RecordLayout layout;
  float dt = 0.0f;          ///< sampling interval in seconds
  bool odd = false;         ///< the input files hold an odd number of records
  int16_t pairs = 0;        ///< SPEC1's record pairs: records / 2, (records + 1) / 2 when odd
  int16_t records = 0;      ///< records to read per channel: the input files' count, less 1 with overlap
  int16_t dataRecords = 0;  ///< records before tapering: the record count of the random errors
};

/// The transform stage's input for the run's options and input files of
/// `recordsInFiles` records of `layout`, set in the order the per-file
/// sequence sets them.
TransformInput transformInput(const RunOptions& options, const RunConstants& constants, const RecordLayout& layout,
                              float dt, int16_t recordsInFiles, int16_t dataRecords);

}  // namespace spectrum
