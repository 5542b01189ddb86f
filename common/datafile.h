// The binary data file format: header, records, point limits and names.
//
// The 28-byte header (four scalar fields, then
// eight gain codes), records of 16-bit counts or single-precision values, the
// point limits, and data file names. Every field is little-endian; the header
// goes in its two groups.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace datafile {

/// Volts per count at gain code 0: 20 volts over 4096 counts.
inline constexpr float kVoltsPerCount = 0.0048828125f;
/// Bytes of the first header group and of the gain code group.
inline constexpr size_t kScalarGroupBytes = 12;
inline constexpr size_t kGainGroupBytes = 16;

/// Most points in a record, both channels together: spectrum's limit, and
/// datagen's for one channel.
inline constexpr int32_t kMaxRecordPoints = 16384;
/// Most points per channel in a record of two channels (datagen, noisegen).
inline constexpr int32_t kMaxPointsOfTwoChannels = 8192;

/// The data file header.
struct Header {
  int16_t channels = 0;            ///< channel count: 1 or 2
  int32_t recordSize = 0;          ///< bytes in one record
  int16_t NUMREC = 0;              ///< records that follow the header
  int32_t intervalMicros = 0;      ///< sampling interval in microseconds
  std::array<int16_t, 8> gains{};  ///< gain codes of slots 0 to 7
};

/// Encodes the four scalar fields (12 bytes).
void encodeScalars(const Header& header, uint8_t* out);
/// Decodes the four scalar fields (12 bytes).
void decodeScalars(const uint8_t* in, Header& header);
/// Writes both header groups; false on a write failure.
bool writeHeader(std::FILE* file, const Header& header);
/// Reads both header groups; false when the file fails or ends inside the header.
bool readHeader(std::FILE* file, Header& header);

/// True on a little-endian host: a float array's bytes are then its encoded bytes.
inline constexpr bool kLittleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

/// Little-endian 16- and 32-bit fields and single-precision values in byte buffers.
void putInt16(uint8_t* out, int16_t value);
void putInt32(uint8_t* out, int32_t value);
void putFloat(uint8_t* out, float value);
int16_t getInt16(const uint8_t* in);
int32_t getInt32(const uint8_t* in);
float getFloat(const uint8_t* in);

/// Volts per count for a gain code: 0.0048828125 / 2^code.
float voltsPerCount(int gainCode);
/// The sampling interval in seconds: microseconds / 1000000 in single precision.
float intervalSeconds(int32_t micros);
/// Seconds to whole microseconds: Δt × 1000000 in single precision, halves away from zero.
int32_t intervalMicros(float seconds);

/// Data file name: prefix + letter + number as I3.3 + ".DAT", padded to 72 characters.
std::string dataFileName(std::string_view prefix, char letter, int number);

/// Points per record: record size / 4 for real samples, / 2 for counts.
int32_t pointsPerRecord(int32_t recordSize, bool realSamples);
/// log10(points) / log10(2.0) in single precision: the power of two of a point count.
float pointsExponent(int32_t points);
/// True when points is 2^n, n = pointsExponent(points) rounded to the nearest integer; false below 1.
bool isPowerOfTwo(int32_t points);
/// Most points per channel for the channel count: kMaxRecordPoints for one,
/// kMaxPointsOfTwoChannels for two.
int32_t maxPointsPerChannel(int channels);

}  // namespace datafile
