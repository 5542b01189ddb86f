// The values of one data file that the per-file sequence sets and the passes
// read and update. Several of them change meaning during the sequence, as the
// comments tell.
#pragma once

#include <cstdint>
#include <string>

#include "datafile.h"

namespace spectrum {

/// Names built for one data file, each 72 characters.
struct FileNames {
  std::string DNAME;         ///< the data file
  std::string stem;          ///< four characters before the last "."
  std::string prepared[2];   ///< .TRF, .TR2
  std::string tapered[2];    ///< .TAP, .TP2
  std::string lock;          ///< .LCK: the lock file of the scratch set, beside it
  std::string listing;       ///< stem + "A", "P" or "C" + extension, next to the data file
  std::string errorListing;  ///< stem + "E" + extension
};

/// Per-file values.
struct FileState {
  FileNames names;
  int16_t IFNUM = 0;
  datafile::Header header;      ///< as read from the data file
  /// Points per record: both channels together until the prepared headers are
  /// read back, values per channel afterwards.
  int32_t NPTS = 0;
  float recordLength = 0.0f;    ///< NPTS as a real: the divisor of the record statistics
  float dt = 0.0f;              ///< sampling interval in seconds
  int32_t preparedBytes = 0;    ///< bytes of one channel's prepared record
  float factor[2] = {0.0f, 0.0f};  ///< volts per count of each channel
  /// The data file's record count; after the tapered headers are read back,
  /// the tapered record count, reduced by one for the transform pass when overlapping.
  int16_t NUMREC = 0;
  int16_t dataRecords = 0;      ///< records before tapering
  int16_t doubledRecords = 0;   ///< 2 × dataRecords
  int32_t half = 0;             ///< NPTS / 2
  int32_t tukeyM = 0;           ///< NPTS / 10.0 truncated
  float WNORM = 1.0f;           ///< power factor of the window
  bool odd = false;             ///< the transform pass's NUMREC is odd
  int32_t NPTS1 = 0;            ///< NPTS + 1
  int32_t m = 0;                ///< transform exponent: 2^m = NPTS
  int16_t pairs = 0;            ///< records transformed two at a time
  float meanSum1 = 0.0f;        ///< first mean sum of the transform pass
  float meanSum2 = 0.0f;        ///< second mean sum of the transform pass
};

}  // namespace spectrum
