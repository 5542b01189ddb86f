// The stream's reader: the records of a batch in one request at their place
// in the data file, on any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>

#include "batch.h"

namespace spectrum {

class BatchReader {
 public:
  /// Reads `data` from where it stands (just after its header), records of `recordBytes` bytes.
  BatchReader(std::FILE* data, size_t recordBytes);

  /// Reads the batch's records into its bytes and points its records at
  /// them; a batch the file ends inside keeps the records read whole, cut.
  void read(Batch& batch) const;

 private:
  const int data_;         ///< the data file's descriptor, read at known places
  const off_t dataStart_;  ///< where its first record starts
  const size_t recordBytes_;
};

}  // namespace spectrum
