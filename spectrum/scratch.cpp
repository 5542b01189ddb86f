#include "scratch.h"

#include "datafile.h"
#include "names.h"

namespace spectrum {
namespace {
constexpr size_t kStreamBuffer = 1 << 20;
}

ScratchFile::~ScratchFile() {
  if (file_) std::fclose(file_);
}

bool ScratchFile::create(const std::string& name, const ScratchHeader& header) {
  if (file_) std::fclose(file_);
  path_ = names::hostPath(name);
  file_ = std::fopen(path_.c_str(), "w+b");
  if (!file_) return false;
  buffer_.resize(kStreamBuffer);
  std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
  datafile::Header h;
  h.channels = header.channels;
  h.recordSize = header.recordBytes;
  h.NUMREC = header.NUMREC;
  h.intervalMicros = header.intervalMicros;
  uint8_t group[datafile::kScalarGroupBytes];
  datafile::encodeScalars(h, group);
  return std::fwrite(group, 1, sizeof group, file_) == sizeof group;
}

bool ScratchFile::append(const float* values, int32_t n) {
  size_t count = static_cast<size_t>(n);
  if (bytes_.size() < 4 * count) bytes_.resize(4 * count);
  for (size_t k = 0; k < count; ++k) datafile::putFloat(&bytes_[4 * k], values[k]);
  return std::fwrite(bytes_.data(), 1, 4 * count, file_) == 4 * count;
}

bool ScratchFile::rewindAndReadHeader(ScratchHeader& header) {
  if (std::fseek(file_, 0, SEEK_SET) != 0) return false;
  uint8_t group[datafile::kScalarGroupBytes];
  if (std::fread(group, 1, sizeof group, file_) != sizeof group) return false;
  datafile::Header h;
  datafile::decodeScalars(group, h);
  header.channels = h.channels;
  header.recordBytes = h.recordSize;
  header.NUMREC = h.NUMREC;
  header.intervalMicros = h.intervalMicros;
  return true;
}

bool ScratchFile::read(float* values, int32_t n) {
  size_t count = static_cast<size_t>(n);
  if (bytes_.size() < 4 * count) bytes_.resize(4 * count);
  if (std::fread(bytes_.data(), 1, 4 * count, file_) != 4 * count) return false;
  for (size_t k = 0; k < count; ++k) values[k] = datafile::getFloat(&bytes_[4 * k]);
  return true;
}

bool ScratchFile::closeAndDelete() {
  if (!file_) return true;
  bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return std::remove(path_.c_str()) == 0 && ok;
}

}  // namespace spectrum
