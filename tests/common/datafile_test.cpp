// Tests of the binary data file format.
//
// The 28-byte header byte for byte, the volts per count
// of each gain code, the interval in microseconds, the points per record and
// the limits per channel count, and data file names.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/datafile.h"
#include "run_program.h"
#include "test_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::asString;

// Field values chosen so that the bytes of each field differ and negative
// values show their two's complement.
TEST(DataFileTest, HeaderLayoutAndRoundTrip) {
  datafile::Header h;
  h.channels = 2;
  h.recordSize = 0x12345678;
  h.NUMREC = -2;  // 0xFFFE
  h.intervalMicros = 100;
  h.gains = {1, 2, 3, 0, -1, 0x0102, 0, 7};
  // The fields lie end to end without padding: 2 + 4 + 2 + 4 bytes of scalars, then eight 2-byte
  // gain codes, 28 in all. The record size therefore starts at offset 2, where a plain struct copy
  // would normally insert alignment bytes.
  const Bytes expected = {
      0x02, 0x00,                                      // channel count
      0x78, 0x56, 0x34, 0x12,                          // record size
      0xFE, 0xFF,                                      // record count
      0x64, 0x00, 0x00, 0x00,                          // sampling interval
      0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00,  // gain codes, slot 0 first
      0xFF, 0xFF, 0x02, 0x01, 0x00, 0x00, 0x07, 0x00,
  };
  std::FILE* f = std::tmpfile();
  ASSERT_TRUE(datafile::writeHeader(f, h));
  EXPECT_EQ(testsupport::streamBytes(f), asString(expected));

  // The stream changes from writing to reading here, and C requires a repositioning call between
  // the two.
  std::rewind(f);
  datafile::Header back;
  ASSERT_TRUE(datafile::readHeader(f, back));
  EXPECT_EQ(back.channels, 2);
  EXPECT_EQ(back.recordSize, 0x12345678);
  EXPECT_EQ(back.NUMREC, -2);
  EXPECT_EQ(back.intervalMicros, 100);
  EXPECT_EQ(back.gains, h.gains);
  // Reading must consume exactly the header, since a caller goes on to read data from this
  // position.
  EXPECT_EQ(std::ftell(f), 28L);  // positioned at the first record
  std::fclose(f);

  uint8_t scalars[12];
  datafile::encodeScalars(h, scalars);
  // The scalars are the first 12 bytes, up to but not including the gain codes, and must match
  // what writeHeader puts there.
  EXPECT_EQ(Bytes(scalars, scalars + 12), Bytes(expected.begin(), expected.begin() + 12));
}

TEST(DataFileTest, FileEndingInsideTheHeaderFails) {
  Bytes full(28, 0);
  // A nonzero channel count lets the complete read at the end show that the field really came from
  // the stream.
  full[0] = 1;
  // The cuts fall in an empty file, inside the record size (5), one byte before the end of the
  // scalars (11), between scalars and gains (12), after four gain codes (20) and one byte short of
  // the end (27).
  for (size_t size : {0u, 5u, 11u, 12u, 20u, 27u}) {
    std::FILE* f = testsupport::streamOf(asString(full).substr(0, size));
    datafile::Header h;
    EXPECT_FALSE(datafile::readHeader(f, h)) << size << " bytes";
    std::fclose(f);
  }
  std::FILE* f = testsupport::streamOf(asString(full));
  datafile::Header h;
  EXPECT_TRUE(datafile::readHeader(f, h));
  EXPECT_EQ(h.channels, 1);
  std::fclose(f);
}

TEST(DataFileTest, LittleEndianValues) {
  uint8_t b[4];
  // 1.0f has the bit pattern 0x3F800000, stored lowest byte first.
  datafile::putFloat(b, 1.0f);
  EXPECT_EQ(Bytes(b, b + 4), (Bytes{0x00, 0x00, 0x80, 0x3F}));
  datafile::putFloat(b, -0.5f);
  EXPECT_EQ(Bytes(b, b + 4), (Bytes{0x00, 0x00, 0x00, 0xBF}));
  EXPECT_EQ(datafile::getFloat(b), -0.5f);
  datafile::putInt32(b, -2);
  EXPECT_EQ(Bytes(b, b + 4), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(datafile::getInt32(b), -2);
  datafile::putInt16(b, -32768);
  // Only two bytes are compared, because b[2] and b[3] still hold 0xFF from the 32-bit value
  // before.
  EXPECT_EQ(Bytes(b, b + 2), (Bytes{0x00, 0x80}));
  EXPECT_EQ(datafile::getInt16(b), -32768);
}

TEST(DataFileTest, VoltsPerCountOfEachGainCode) {
  // The values are 5/1024, 5/2048, 5/4096 and 5/8192 volts, halving with each code. All four are
  // exact in float, so they can be compared for equality.
  EXPECT_EQ(datafile::voltsPerCount(0), 0.0048828125f);
  EXPECT_EQ(datafile::voltsPerCount(1), 0.00244140625f);
  EXPECT_EQ(datafile::voltsPerCount(2), 0.001220703125f);
  EXPECT_EQ(datafile::voltsPerCount(3), 0.0006103515625f);
}

TEST(DataFileTest, IntervalInMicrosecondsAndSeconds) {
  // The float nearest 0.0001 lies slightly below it, so cutting off the fraction of the exact
  // product would give 99. Rounding to nearest gives 100, and likewise turns 0.49 into 0 and 2.6
  // into 3.
  EXPECT_EQ(datafile::intervalMicros(0.0001f), 100);
  EXPECT_EQ(datafile::intervalMicros(0.00000049f), 0);
  EXPECT_EQ(datafile::intervalMicros(0.001f), 1000);
  EXPECT_EQ(datafile::intervalMicros(1.0f), 1000000);
  EXPECT_EQ(datafile::intervalMicros(0.0000026f), 3);
  EXPECT_EQ(datafile::intervalSeconds(100), 0.0001f);
  EXPECT_EQ(datafile::intervalSeconds(1000000), 1.0f);
}

TEST(DataFileTest, PointsPerRecord) {
  // A point takes 2 bytes with the flag false and 4 with it true. A remainder too small for a
  // whole point is dropped, so 3 bytes at 4 per point give 0.
  EXPECT_EQ(datafile::pointsPerRecord(32768, false), 16384);
  EXPECT_EQ(datafile::pointsPerRecord(32770, false), 16385);
  EXPECT_EQ(datafile::pointsPerRecord(32768, true), 8192);
  EXPECT_EQ(datafile::pointsPerRecord(3, true), 0);
  EXPECT_EQ(datafile::pointsPerRecord(1, false), 0);
}

TEST(DataFileTest, PointsPerChannelLimits) {
  // Two channels share the 16384 points that one channel may have alone.
  EXPECT_EQ(datafile::maxPointsPerChannel(1), 16384);
  EXPECT_EQ(datafile::maxPointsPerChannel(2), 8192);
}

TEST(DataFileTest, DataFileNames) {
  // Names are padded with blanks to 72 characters: 8 + 64 here, and 8 + 8 + 56 with the directory
  // below.
  EXPECT_EQ(datafile::dataFileName("", 'A', 7), "A007.DAT" + std::string(64, ' '));
  EXPECT_EQ(datafile::dataFileName("", 'B', 150), "B150.DAT" + std::string(64, ' '));
  EXPECT_EQ(datafile::dataFileName("C:\\DATA\\", 'A', 7), "C:\\DATA\\A007.DAT" + std::string(56, ' '));
  // 1000 does not fit the three-digit number, so asterisks fill its place and the name keeps its
  // length.
  EXPECT_EQ(datafile::dataFileName("", 'A', 1000), "A***.DAT" + std::string(64, ' '));
}

}  // namespace
