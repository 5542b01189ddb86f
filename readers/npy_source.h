// NumPy .npy arrays: 1-D, or 2-D as samples × channels; integer and float
// dtypes of either byte order, C or Fortran order. The header dictionary is
// parsed as data, never evaluated.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "readers/sample_source.h"

namespace readers {

/// What a .npy header says.
struct NpyHeader {
  char kind = 'f';      ///< 'i' signed, 'u' unsigned, 'f' float
  size_t itemSize = 8;  ///< bytes per value
  bool bigEndian = false;
  bool fortranOrder = false;
  std::vector<uint64_t> shape;
  uint64_t dataOffset = 0;  ///< bytes before the first value
  std::string descr;        ///< the dtype text, e.g. "<i2"
};

/// Reads and checks the magic, version and header dictionary at the start
/// of the stream. Throws Refusal for a corrupt header, an unsupported dtype
/// (complex, object, structured, bool, half) or more than 2 dimensions.
NpyHeader readNpyHeader(std::FILE* file);

/// The values of `count` items of the header's dtype, as doubles.
void decodeNpyValues(const NpyHeader& header, const uint8_t* bytes, size_t count, double* out);

/// How a .npy array is to be read.
struct NpyReading {
  bool transpose = false;        ///< a 2-D array holds channels × samples
  bool acceptTruncated = false;  ///< read the complete frames of a file cut short
};

/// A source over an open stream (not owned when own is false).
std::unique_ptr<SampleSource> makeNpySource(std::FILE* file, bool own, const NpyReading& reading = {});

std::unique_ptr<SampleSource> openNpySource(const ReaderOptions& options);

}  // namespace readers
