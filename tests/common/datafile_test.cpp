// Binary data files: the 28-byte header byte for byte, the volts per count
// of each gain code, the interval in microseconds, data file names, the
// four-character name answer and the header checks with their messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "answers.h"
#include "console.h"
#include "datafile.h"
#include "fields.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes fileBytes(std::FILE* f) {
  std::rewind(f);
  Bytes b;
  int c;
  while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
  return b;
}

std::FILE* fileOf(const Bytes& bytes) {
  std::FILE* f = std::tmpfile();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

/// Console output of `body`, every byte.
template <typename F>
std::string consoleOf(F body) {
  console::out().flush();
  ::testing::internal::CaptureStdout();
  body();
  console::out().flush();
  return ::testing::internal::GetCapturedStdout();
}

// Field values chosen so that the bytes of each field differ and negative
// values show their two's complement.
TEST(DataFileTest, HeaderLayoutAndRoundTrip) {
  datafile::Header h;
  h.channels = 2;
  h.recordSize = 0x12345678;
  h.NUMREC = -2;  // 0xFFFE
  h.intervalMicros = 100;
  h.gains = {1, 2, 3, 0, -1, 0x0102, 0, 7};
  const Bytes expected = {
      0x02, 0x00,                    // channel count
      0x78, 0x56, 0x34, 0x12,        // record size
      0xFE, 0xFF,                    // record count
      0x64, 0x00, 0x00, 0x00,        // sampling interval
      0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00,  // gain codes, slot 0 first
      0xFF, 0xFF, 0x02, 0x01, 0x00, 0x00, 0x07, 0x00,
  };
  std::FILE* f = std::tmpfile();
  ASSERT_TRUE(datafile::writeHeader(f, h));
  EXPECT_EQ(fileBytes(f), expected);

  std::rewind(f);
  datafile::Header back;
  ASSERT_TRUE(datafile::readHeader(f, back));
  EXPECT_EQ(back.channels, 2);
  EXPECT_EQ(back.recordSize, 0x12345678);
  EXPECT_EQ(back.NUMREC, -2);
  EXPECT_EQ(back.intervalMicros, 100);
  EXPECT_EQ(back.gains, h.gains);
  EXPECT_EQ(std::ftell(f), 28L);  // positioned at the first record
  std::fclose(f);

  uint8_t scalars[12];
  datafile::encodeScalars(h, scalars);
  EXPECT_EQ(Bytes(scalars, scalars + 12), Bytes(expected.begin(), expected.begin() + 12));
}

TEST(DataFileTest, FileEndingInsideTheHeaderFails) {
  Bytes full(28, 0);
  full[0] = 1;
  for (size_t size : {0u, 5u, 11u, 12u, 20u, 27u}) {
    std::FILE* f = fileOf(Bytes(full.begin(), full.begin() + static_cast<long>(size)));
    datafile::Header h;
    EXPECT_FALSE(datafile::readHeader(f, h)) << size << " bytes";
    std::fclose(f);
  }
  std::FILE* f = fileOf(full);
  datafile::Header h;
  EXPECT_TRUE(datafile::readHeader(f, h));
  EXPECT_EQ(h.channels, 1);
  std::fclose(f);
}

TEST(DataFileTest, LittleEndianValues) {
  uint8_t b[4];
  datafile::putFloat(b, 1.0f);
  EXPECT_EQ(Bytes(b, b + 4), (Bytes{0x00, 0x00, 0x80, 0x3F}));
  datafile::putFloat(b, -0.5f);
  EXPECT_EQ(Bytes(b, b + 4), (Bytes{0x00, 0x00, 0x00, 0xBF}));
  EXPECT_EQ(datafile::getFloat(b), -0.5f);
  datafile::putInt32(b, -2);
  EXPECT_EQ(Bytes(b, b + 4), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(datafile::getInt32(b), -2);
  datafile::putInt16(b, -32768);
  EXPECT_EQ(Bytes(b, b + 2), (Bytes{0x00, 0x80}));
  EXPECT_EQ(datafile::getInt16(b), -32768);
}

TEST(DataFileTest, VoltsPerCountOfEachGainCode) {
  EXPECT_EQ(datafile::voltsPerCount(0), 0.0048828125f);
  EXPECT_EQ(datafile::voltsPerCount(1), 0.00244140625f);
  EXPECT_EQ(datafile::voltsPerCount(2), 0.001220703125f);
  EXPECT_EQ(datafile::voltsPerCount(3), 0.0006103515625f);
}

TEST(DataFileTest, IntervalInMicrosecondsAndSeconds) {
  EXPECT_EQ(datafile::intervalMicros(0.0001f), 100);
  EXPECT_EQ(datafile::intervalMicros(0.00000049f), 0);
  EXPECT_EQ(datafile::intervalMicros(0.001f), 1000);
  EXPECT_EQ(datafile::intervalMicros(1.0f), 1000000);
  EXPECT_EQ(datafile::intervalMicros(0.0000026f), 3);
  EXPECT_EQ(datafile::intervalSeconds(100), 0.0001f);
  EXPECT_EQ(datafile::intervalSeconds(1000000), 1.0f);
}

TEST(DataFileTest, PointsPerRecord) {
  EXPECT_EQ(datafile::pointsPerRecord(32768, false), 16384);
  EXPECT_EQ(datafile::pointsPerRecord(32770, false), 16385);
  EXPECT_EQ(datafile::pointsPerRecord(32768, true), 8192);
  EXPECT_EQ(datafile::pointsPerRecord(3, true), 0);
  EXPECT_EQ(datafile::pointsPerRecord(1, false), 0);
}

TEST(DataFileTest, DataFileNames) {
  EXPECT_EQ(datafile::dataFileName("", 'A', 7), "A007.DAT" + std::string(64, ' '));
  EXPECT_EQ(datafile::dataFileName("", 'B', 150), "B150.DAT" + std::string(64, ' '));
  EXPECT_EQ(datafile::dataFileName("C:\\DATA\\", 'A', 7), "C:\\DATA\\A007.DAT" + std::string(56, ' '));
  EXPECT_EQ(datafile::dataFileName("", 'A', 1000), "A***.DAT" + std::string(64, ' '));
}

struct CheckCase {
  int32_t points;
  bool twoChannels;
  bool ok;
  std::string out;  ///< console bytes
};

std::string at(int column, const std::string& text) { return "\r\n" + std::string(column - 1, ' ') + text; }

std::string limitMessage(const char* points, const char* limit) {
  return at(15, std::string("This data file contains ") + points + " data points.") +
         at(15, std::string("# data points per record per channel must be < ") + limit) + "\r\n";
}

std::string powerMessage(const char* points) {
  return at(20, std::string("This data file contains ") + points + " data points.") +
         at(20, "# data points must be a power of 2.") + "\r\n";
}

TEST(DataFileTest, HeaderChecks) {
  const CheckCase cases[] = {
      {16384, false, true, ""},
      {8192, true, true, ""},
      {1, false, true, ""},
      {2, true, true, ""},
      {1024, false, true, ""},
      {16385, false, false, limitMessage("16385", "16384")},
      {16385, true, false, limitMessage("16385", " 8192")},
      {32768, true, false, limitMessage("32768", " 8192")},
      {100000, false, false, limitMessage("*****", "16384")},
      {12, true, false, powerMessage("   12")},
      {3, false, false, powerMessage("    3")},
      {16383, false, false, powerMessage("16383")},
      {0, false, false, powerMessage("    0")},
      {-4, false, false, powerMessage("   -4")},
      {-16384, false, false, powerMessage("*****")},
  };
  for (const CheckCase& c : cases) {
    bool ok = true;
    std::string out = consoleOf([&] { ok = datafile::checkPoints(c.points, c.twoChannels); });
    EXPECT_EQ(ok, c.ok) << c.points;
    EXPECT_EQ(out, c.out) << c.points;
  }
}

// Every count up to the limit: exactly the powers of two pass.
TEST(DataFileTest, PowerOfTwoSweep) {
  std::vector<int32_t> wrong;
  consoleOf([&] {
    for (int32_t p = 1; p <= 16384; ++p) {
      bool power = (p & (p - 1)) == 0;
      if (datafile::checkPoints(p, false) != power) wrong.push_back(p);
    }
  });
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong, first " << wrong.front();
}

// The stem answer: upper case, padded or cut to four characters, asked again
// while it does not begin with a letter.
TEST(DataFileTest, StemAnswer) {
  std::FILE* in = std::tmpfile();
  const char* typed = "1abc\n a01\na001\nab\nabcdefg\n";
  std::fputs(typed, in);
  std::rewind(in);
  answers::setInput(in);
  fields::Line prompt = fields::Line().x(1).t("Name : ").dollar();
  std::string first, second, third;
  std::string out = consoleOf([&] {
    first = datafile::askStem(prompt);
    second = datafile::askStem(prompt);
    third = datafile::askStem(prompt);
  });
  answers::setInput(stdin);
  std::fclose(in);
  EXPECT_EQ(first, "A001");
  EXPECT_EQ(second, "AB  ");
  EXPECT_EQ(third, "ABCD");
  const std::string refused = std::string("\r\n") + "\r\nFilename 1ABC began with" +
                              "\r\nthe nonalphabetic character 1." + "\r\nRe-enter the filename correctly.";
  const std::string refusedBlank = std::string("\r\n") + "\r\nFilename  A01 began with" +
                                   "\r\nthe nonalphabetic character  ." +
                                   "\r\nRe-enter the filename correctly.";
  EXPECT_EQ(out, "\r\nName : " + refused + "\r\nName : " + refusedBlank + "\r\nName : " +
                     "\r\nName : " + "\r\nName : ");
}

}  // namespace
