// The data file header and fields, little-endian, and the derived values of a data file.
#include "datafile.h"

#include <cmath>
#include <cstring>

#include "fields.h"
#include "names.h"

namespace datafile {

// Converts the data file header and its values to and from bytes by shifting, so the layout
// depends on neither host byte order nor struct padding. writeHeader and readHeader move the
// scalar group first and the gain group second, and the offsets in encodeScalars and decodeScalars
// must mirror each other. The remaining functions are stateless arithmetic on header values, plus
// the file name builder.
void putInt16(uint8_t* out, int16_t value) {
  uint16_t u = static_cast<uint16_t>(value);
  out[0] = static_cast<uint8_t>(u & 0xFF);
  out[1] = static_cast<uint8_t>(u >> 8);
}

void putInt32(uint8_t* out, int32_t value) {
  uint32_t u = static_cast<uint32_t>(value);
  for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>((u >> (8 * k)) & 0xFF);
}

// Copies the bit pattern through memcpy, which respects the aliasing rules; 1.0f is stored as the
// bytes 00 00 80 3F.
void putFloat(uint8_t* out, float value) {
  uint32_t u;
  std::memcpy(&u, &value, 4);
  putInt32(out, static_cast<int32_t>(u));
}

int16_t getInt16(const uint8_t* in) { return static_cast<int16_t>(static_cast<uint16_t>(in[0] | (in[1] << 8))); }

int32_t getInt32(const uint8_t* in) {
  uint32_t u = 0;
  for (int k = 3; k >= 0; --k) u = (u << 8) | in[k];
  return static_cast<int32_t>(u);
}

float getFloat(const uint8_t* in) {
  uint32_t u = static_cast<uint32_t>(getInt32(in));
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

void encodeScalars(const Header& header, uint8_t* out) {
  putInt16(out, header.channels);
  putInt32(out + 2, header.recordSize);
  putInt16(out + 6, header.NUMREC);
  putInt32(out + 8, header.intervalMicros);
}

void decodeScalars(const uint8_t* in, Header& header) {
  header.channels = getInt16(in);
  header.recordSize = getInt32(in + 2);
  header.NUMREC = getInt16(in + 6);
  header.intervalMicros = getInt32(in + 8);
}

bool writeHeader(std::FILE* file, const Header& header) {
  uint8_t scalars[kScalarGroupBytes];
  encodeScalars(header, scalars);
  if (std::fwrite(scalars, 1, sizeof scalars, file) != sizeof scalars) return false;
  uint8_t gains[kGainGroupBytes];
  for (size_t k = 0; k < 8; ++k) putInt16(gains + 2 * k, header.gains[k]);
  return std::fwrite(gains, 1, sizeof gains, file) == sizeof gains;
}

bool readHeader(std::FILE* file, Header& header) {
  uint8_t scalars[kScalarGroupBytes];
  if (std::fread(scalars, 1, sizeof scalars, file) != sizeof scalars) return false;
  decodeScalars(scalars, header);
  uint8_t gains[kGainGroupBytes];
  // A failure here returns with the scalar fields already replaced and the gains still old, so
  // header is only meaningful after true.
  if (std::fread(gains, 1, sizeof gains, file) != sizeof gains) return false;
  for (size_t k = 0; k < 8; ++k) header.gains[k] = getInt16(gains + 2 * k);
  return true;
}

float voltsPerCount(int gainCode) {
  float factor = kVoltsPerCount;
  // Halves once per code: code 3 gives 0.0048828125 / 8 = 0.0006103515625. A code of zero or below
  // leaves the base factor.
  for (int k = 0; k < gainCode; ++k) factor = factor / 2.0f;
  return factor;
}

float intervalSeconds(int32_t micros) { return static_cast<float>(micros) / 1000000.0f; }

int32_t intervalMicros(float seconds) {
  float micros = seconds * 1000000.0f;
  return static_cast<int32_t>(std::lround(static_cast<double>(micros)));
}

std::string dataFileName(std::string_view prefix, char letter, int number) {
  std::string name(prefix);
  name += letter;
  // 7 becomes 007; a number above 999 or below zero overflows the three columns and becomes three
  // asterisks.
  name += fields::formatI(number, 3, 3);
  name += ".DAT";
  return names::pad(name);
}

int32_t pointsPerRecord(int32_t recordSize, bool realSamples) { return realSamples ? recordSize / 4 : recordSize / 2; }

float pointsExponent(int32_t points) {
  float logPoints = static_cast<float>(std::log10(static_cast<double>(static_cast<float>(points))));
  float logTwo = static_cast<float>(std::log10(2.0));
  return logPoints / logTwo;
}

bool isPowerOfTwo(int32_t points) {
  if (points < 1) return false;
  long n = std::lround(static_cast<double>(pointsExponent(points)));
  // The rounded logarithm only proposes n; the integer comparison decides. For 1000 the exponent
  // is about 9.97, so n is 10 and 1024 differs: false. The limit of 31 keeps the shift inside
  // int32_t.
  return n >= 0 && n < 31 && (int32_t{1} << n) == points;
}

int32_t maxPointsPerChannel(int channels) { return channels == 1 ? kMaxRecordPoints : kMaxPointsOfTwoChannels; }

}  // namespace datafile
