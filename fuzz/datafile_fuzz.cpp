// Fuzz target: a data file as `spectrum` reads it (both header groups, the
// header checks, then the records) and the header and sample encodings.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/datafile.h"
#include "fuzz_support.h"

namespace {

using fuzzsupport::MemoryFile;

/// The header written back gives the bytes it was read from.
void checkHeaderRoundTrip(const uint8_t* data, const datafile::Header& header) {
  char* written = nullptr;
  size_t writtenSize = 0;
  std::FILE* out = ::open_memstream(&written, &writtenSize);
  FUZZ_CHECK(out != nullptr);
  FUZZ_CHECK(datafile::writeHeader(out, header));
  std::fclose(out);
  FUZZ_CHECK(writtenSize == datafile::kScalarGroupBytes + datafile::kGainGroupBytes);
  FUZZ_CHECK(std::memcmp(written, data, writtenSize) == 0);
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): open_memstream allocated it with malloc
  std::free(written);

  uint8_t scalars[datafile::kScalarGroupBytes];
  datafile::encodeScalars(header, scalars);
  FUZZ_CHECK(std::memcmp(scalars, data, sizeof scalars) == 0);
  datafile::Header decoded;
  datafile::decodeScalars(scalars, decoded);
  FUZZ_CHECK(decoded.channels == header.channels && decoded.recordSize == header.recordSize &&
             decoded.NUMREC == header.NUMREC && decoded.intervalMicros == header.intervalMicros);
}

/// Volts per count halves exactly with every gain step while the value stays representable.
void checkGain(int16_t code) {
  float factor = datafile::voltsPerCount(code);
  FUZZ_CHECK(std::isfinite(factor) && factor >= 0.0f && factor <= datafile::kVoltsPerCount);
  if (code <= 0) FUZZ_CHECK(factor == datafile::kVoltsPerCount || code < 0);
  if (code >= 0 && code <= 139) FUZZ_CHECK(factor == std::ldexp(5.0f, -10 - code));
}

/// Seconds to microseconds rounds halves away from zero, and a whole number of
/// microseconds survives the trip through seconds while the error stays below half.
void checkInterval(const uint8_t* data, int32_t micros) {
  float seconds = datafile::getFloat(data + 8);
  if (std::isfinite(seconds)) {
    float scaled = seconds * 1000000.0f;
    if (std::fabs(scaled) < 2.0e9f)
      FUZZ_CHECK(datafile::intervalMicros(seconds) == static_cast<int32_t>(std::round(static_cast<double>(scaled))));
  }
  float back = datafile::intervalSeconds(micros);
  FUZZ_CHECK(std::isfinite(back));
  if (micros >= -4000000 && micros <= 4000000) FUZZ_CHECK(datafile::intervalMicros(back) == micros);
}

/// The records as the statistics pass reads them, each value decoded and encoded again.
void readRecords(std::FILE* file, const datafile::Header& header, int32_t points, bool realSamples) {
  size_t sampleBytes = realSamples ? 4 : 2;
  std::vector<uint8_t> record(static_cast<size_t>(points) * sampleBytes);
  uint8_t again[4];
  for (int r = 1; r <= header.NUMREC; ++r) {
    if (std::fread(record.data(), 1, record.size(), file) != record.size()) return;
    for (size_t k = 0; k < record.size(); k += sampleBytes) {
      if (realSamples) {
        datafile::putFloat(again, datafile::getFloat(&record[k]));
      } else {
        datafile::putInt16(again, datafile::getInt16(&record[k]));
      }
      FUZZ_CHECK(std::memcmp(again, &record[k], sampleBytes) == 0);
    }
  }
}

/// One reading of the file with the sample type that the dialogue chose.
void readAs(const uint8_t* data, size_t size, bool realSamples) {
  MemoryFile file(data, size);
  datafile::Header header;
  bool read = datafile::readHeader(file.get(), header);
  FUZZ_CHECK(read == (size >= datafile::kScalarGroupBytes + datafile::kGainGroupBytes));
  if (!read) return;
  checkHeaderRoundTrip(data, header);
  checkGain(header.gains[0]);
  checkGain(header.gains[1]);
  checkInterval(data, header.intervalMicros);

  // The header checks of spectrum: the limit, then the power of two.
  int32_t points = datafile::pointsPerRecord(header.recordSize, realSamples);
  FUZZ_CHECK(points == (realSamples ? header.recordSize / 4 : header.recordSize / 2));
  bool power = datafile::isPowerOfTwo(points);
  FUZZ_CHECK(power == (points >= 1 && (points & (points - 1)) == 0));
  bool accepted = points <= datafile::kMaxRecordPoints && power;
  if (accepted) readRecords(file.get(), header, points, realSamples);
}

/// Data file names: 72 characters, the number in three digits or three asterisks.
void checkName(const uint8_t* data, size_t size) {
  fuzzsupport::Bytes in(data, size);
  char letter = static_cast<char>(in.u8());
  int number = static_cast<int16_t>(in.u16());
  size_t prefixLength = in.u8() % 80;
  std::string prefix(reinterpret_cast<const char*>(in.rest()), std::min(prefixLength, in.restSize()));
  std::string name = datafile::dataFileName(prefix, letter, number);
  FUZZ_CHECK(name.size() == 72);
  char digits[16];
  if (number >= 0 && number <= 999) {
    std::snprintf(digits, sizeof digits, "%03d", number);
  } else {
    std::strcpy(digits, "***");
  }
  std::string expected = prefix + letter + digits + ".DAT";
  expected.resize(72, ' ');
  FUZZ_CHECK(name == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::quietConsole();
  for (bool realSamples : {false, true}) readAs(data, size, realSamples);
  checkName(data, size);
  return 0;
}
