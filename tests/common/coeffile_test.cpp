// Tests of the coefficient file formats and the conversion polynomial.
//
// The binary layout byte for byte, the ASCII form over any
// number of lines, the fit rule of a binary file to a run, and the polynomial.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/coeffile.h"
#include "run_program.h"
#include "test_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;
using coeffile::CoefSet;

// IEEE 754 single precision, little-endian, worked out by hand.
const Bytes kOne = {0x00, 0x00, 0x80, 0x3F};        // 1.0
const Bytes kTwo = {0x00, 0x00, 0x00, 0x40};        // 2.0
// The low byte comes first, so the sign and the upper exponent bits sit in the last byte: 0xBF
// here against 0x3F for a positive value.
const Bytes kMinusHalf = {0x00, 0x00, 0x00, 0xBF};  // -0.5
const Bytes kZero = {0x00, 0x00, 0x00, 0x00};       // 0.0
// 0.1 has no exact binary form; the repeating pattern is rounded up, hence CD and not CC in the
// lowest byte.
const Bytes kTenth = {0xCD, 0xCC, 0xCC, 0x3D};      // 0.1f

// The five values of each set differ enough in position that swapped coefficients or swapped sets
// would change the bytes.
TEST(CoefFileTest, BinaryLayoutAndRoundTrip) {
  const std::vector<CoefSet> sets = {
      {1.0f, 2.0f, 0.0f, -0.5f, 0.1f}, {0.0f, 1.0f, 0.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f, 0.0f, 0.0f}};
  std::FILE* f = std::tmpfile();
  ASSERT_TRUE(coeffile::writeBinary(f, 5, sets));
  // The head is two 16-bit integers, low byte first: the number of sets, 3, then the first file
  // number, 5.
  Bytes expected = {0x03, 0x00, 0x05, 0x00};
  for (const Bytes* v : {&kOne, &kTwo, &kZero, &kMinusHalf, &kTenth, &kZero, &kOne, &kZero, &kZero, &kZero, &kTwo,
                         &kZero, &kZero, &kZero, &kZero})
    expected.insert(expected.end(), v->begin(), v->end());
  std::string written = testsupport::streamBytes(f);
  EXPECT_EQ(written.size(), 64u);  // 4 + 3 x 20
  EXPECT_EQ(written, testsupport::asString(expected));

  // The stream was last used for writing, and C requires a repositioning before it may be read.
  std::rewind(f);
  coeffile::Head head;
  ASSERT_TRUE(coeffile::readHead(f, head));
  EXPECT_EQ(head.NUMSETS, 3);
  EXPECT_EQ(head.NSTART, 5);
  std::vector<CoefSet> back(3);
  // readSets() fills storage the caller has already sized, here three sets.
  ASSERT_TRUE(coeffile::readSets(f, 3, back.data()));
  EXPECT_EQ(back, sets);
  std::fclose(f);
}

TEST(CoefFileTest, ShortBinaryFileFails) {
  std::FILE* f = std::tmpfile();
  // The file holds two sets, so the request for three below runs out of data after 40 of the 60
  // bytes.
  ASSERT_TRUE(coeffile::writeBinary(f, 1, {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}));
  std::rewind(f);
  coeffile::Head head;
  ASSERT_TRUE(coeffile::readHead(f, head));
  std::vector<CoefSet> back(3);
  EXPECT_FALSE(coeffile::readSets(f, 3, back.data()));  // the head might claim more than the file holds
  std::fclose(f);

  // Three of the head's four bytes. The explicit length is needed because the zero byte would
  // otherwise end the string after its first character.
  std::FILE* g = testsupport::streamOf(std::string("\x03\x00\x05", 3));
  EXPECT_FALSE(coeffile::readHead(g, head));
  std::fclose(g);
}

TEST(CoefFileTest, AsciiForms) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    CoefSet set;
  };
  const CoefSet oneToFive = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
  // Blanks, commas and line ends all separate numbers, and reading stops at the fifth. Text after
  // that point is therefore harmless, while a malformed item before it fails the whole set.
  const Case cases[] = {
      {"one line", "1 2 3 4 5\n", true, oneToFive},
      {"one number per line", "1\n2\n3\n4\n5\n", true, oneToFive},
      {"commas and CR LF", "1,2,\r\n3 , 4\r\n5\r\n", true, oneToFive},
      {"empty lines between", "\n1 2\n\n3\n\n4 5", true, oneToFive},
      {"sixth number ignored", "1 2 3 4 5 6\n", true, oneToFive},
      {"text after the fifth ignored", "1 2 3 4 5 volts\nanything\n", true, oneToFive},
      {"real forms", "0 1. .5 -1.5E-3 1.5D-3\n", true, {0.0f, 1.0f, 0.5f, -1.5E-3f, 1.5E-3f}},
      {"only four numbers", "1 2 3 4\n", false, {}},
      {"empty file", "", false, {}},
      {"malformed third", "1 2 x 4 5\n", false, {}},
      {"malformed on a later line", "1 2\n3 4 five\n", false, {}},
  };
  for (const Case& c : cases) {
    std::FILE* f = testsupport::streamOf(c.text);
    CoefSet set{};
    EXPECT_EQ(coeffile::readAscii(f, set), c.ok) << c.name;
    // The set is compared only after a success; what a failed read leaves in it is not part of the
    // contract tested here.
    if (c.ok) {
      EXPECT_EQ(set, c.set) << c.name;
    }
    std::fclose(f);
  }
}

// A head {3, 5} stands for three sets numbered 5, 6 and 7. The consecutive rule is given a first
// number and a count, the arbitrary rule a lowest and a highest number.
TEST(CoefFileTest, FitRule) {
  coeffile::Head threeFromFive{3, 5};
  EXPECT_TRUE(coeffile::fitsConsecutive(threeFromFive, 5, 3));   // 5 to 7
  // Being contained is not enough: files 5 and 6 both have a set, yet the count 2 differs from 3.
  EXPECT_FALSE(coeffile::fitsConsecutive(threeFromFive, 5, 2));  // 5 to 6
  EXPECT_FALSE(coeffile::fitsConsecutive(threeFromFive, 4, 3));  // 4 to 6
  EXPECT_FALSE(coeffile::fitsConsecutive(threeFromFive, 5, 4));  // 5 to 8
  EXPECT_TRUE(coeffile::fitsArbitrary(threeFromFive, 5, 7));     // 5, 7 or 5, 6, 7
  EXPECT_FALSE(coeffile::fitsArbitrary(threeFromFive, 5, 8));    // 5, 6, 8
  // Sets 6 and 7 exist, but the file starts at 5 and not at the lowest number asked for.
  EXPECT_FALSE(coeffile::fitsArbitrary(threeFromFive, 6, 7));
  // 150, 160: NLOW stays 100.
  EXPECT_TRUE(coeffile::fitsArbitrary({61, 100}, 100, 160));
  // Sets 150 to 160 would cover the files named, but the lowest number is still 100, so the start
  // does not match.
  EXPECT_FALSE(coeffile::fitsArbitrary({11, 150}, 100, 160));
  // Three names on the command line count as files 1 to 3.
  EXPECT_TRUE(coeffile::fitsConsecutive({3, 1}, 1, 3));
  EXPECT_FALSE(coeffile::fitsConsecutive({3, 2}, 1, 3));
}

// Coefficients run from the constant term up to the fourth power. The inputs and results are exact
// in single precision, so plain equality is enough.
TEST(CoefFileTest, Polynomial) {
  EXPECT_EQ(coeffile::apply({0, 1, 0, 0, 0}, 1.25f), 1.25f);
  EXPECT_EQ(coeffile::apply({0, 1, 0, 0, 0}, -3.5f), -3.5f);
  EXPECT_EQ(coeffile::apply({2, 0, 0, 0, 0}, 7.0f), 2.0f);
  EXPECT_EQ(coeffile::apply({1, 2, 3, 4, 5}, 2.0f), 129.0f);  // 1 + 4 + 12 + 32 + 80
  // At -1 the odd powers change sign, which exposes a coefficient paired with the wrong power.
  EXPECT_EQ(coeffile::apply({1, 2, 3, 4, 5}, -1.0f), 3.0f);   // 1 - 2 + 3 - 4 + 5
}

}  // namespace
