// Fuzz target: the .npy reader (readers/). The input is a .npy file; the
// first byte of a one-byte prefix sets the block size. A header that is
// accepted must describe a 1-D or 2-D array of a supported dtype whose data
// lie inside the file, and reading it must yield exactly its rows, each of
// its channel count of values, with integers read exactly.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "readers/npy_source.h"

namespace {

using readers::NpyHeader;
using readers::Refusal;

void checkHeader(const std::string& bytes) {
  fuzzsupport::MemoryFile file(bytes);
  try {
    NpyHeader header = readers::readNpyHeader(file.get());
    FUZZ_CHECK(header.kind == 'i' || header.kind == 'u' || header.kind == 'f');
    FUZZ_CHECK(header.itemSize == 1 || header.itemSize == 2 || header.itemSize == 4 || header.itemSize == 8);
    FUZZ_CHECK(header.kind != 'f' || header.itemSize >= 4);
    FUZZ_CHECK(header.shape.size() == 1 || header.shape.size() == 2);
    FUZZ_CHECK(header.dataOffset <= bytes.size());
  } catch (const Refusal&) {
  }
}

void readAll(const std::string& bytes, size_t block) {
  fuzzsupport::MemoryFile file(bytes);
  try {
    std::unique_ptr<readers::SampleSource> source = readers::makeNpySource(file.get(), false);
    const auto& info = source->info();
    FUZZ_CHECK(info.channels >= 0);
    std::vector<double> out;
    int64_t frames = 0;
    while (size_t got = source->read(out, block)) {
      FUZZ_CHECK(out.size() == got * static_cast<size_t>(info.channels));
      frames += static_cast<int64_t>(got);
      FUZZ_CHECK(frames <= info.frames);
      if (info.smallIntegers)
        for (double v : out) FUZZ_CHECK(v == std::floor(v) && v >= -32768 && v <= 65535);
    }
    FUZZ_CHECK(frames == info.frames || info.channels == 0);
    FUZZ_CHECK(source->read(out, block) == 0);
  } catch (const Refusal&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Bytes in(data, size);
  size_t block = 1 + (in.u8() & 0x1F);
  std::string bytes(reinterpret_cast<const char*>(in.rest()), in.restSize());
  checkHeader(bytes);
  readAll(bytes, block);
  return 0;
}
