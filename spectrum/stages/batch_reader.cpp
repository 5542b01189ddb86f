// The stream's reader of the data file.
#include "batch_reader.h"

#include <unistd.h>

#include <cerrno>

namespace spectrum {

// Takes the start offset once; pread leaves the file position alone, so several threads can read
// different batches through one descriptor.
BatchReader::BatchReader(std::FILE* data, size_t recordBytes)
    : data_(::fileno(data)), dataStart_(::ftello(data)), recordBytes_(recordBytes) {}

void BatchReader::read(Batch& batch) const {
  const size_t wanted = static_cast<size_t>(batch.count) * recordBytes_;
  off_t at = dataStart_ + static_cast<off_t>(batch.first) * static_cast<off_t>(recordBytes_);
  size_t got = 0;
  while (got < wanted) {
    const ssize_t n = ::pread(data_, batch.bytes.data() + got, wanted - got, at);
    if (n < 0 && errno == EINTR) continue;
    // End of file (0) and a read error (-1) both end the loop and show up only as a short count.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
    at += n;
  }
  // Division drops a partial last record: 5000 bytes of 2048-byte records give 2.
  const int32_t whole = static_cast<int32_t>(got / recordBytes_);
  if (whole < batch.count) {
    batch.cut = true;
    batch.count = whole;
  }
  for (int32_t i = 0; i < batch.count; ++i)
    batch.records[static_cast<size_t>(i)].bytes = batch.bytes.data() + static_cast<size_t>(i) * recordBytes_;
}

}  // namespace spectrum
