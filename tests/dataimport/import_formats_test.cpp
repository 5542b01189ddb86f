// dataimport end to end: every input format imported and analysed by
// spectrum, the sine's bin and level checked against the closed form (power
// spectrum of a sine of amplitude A at a bin: RMS A/√2, the whole power at
// f = k·rate/N); the header and record layout of a small two-channel file.
#include <gtest/gtest.h>
#include <matio.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include "import_support.h"
#include "run_program.h"
#include "test_bytes.h"

namespace {

using namespace importtest;
using testsupport::TempDir;

constexpr double kRate = 8000;  // 125 µs
constexpr size_t kPoints = 1024;
constexpr size_t kFrames = 4 * kPoints + 100;           // four records and a tail of 100
constexpr double kBinFrequency = 64 * kRate / kPoints;  // 500 Hz

std::string csvOf(const std::vector<std::vector<double>>& columns, const std::string& header, bool time) {
  std::string text = header.empty() ? "" : header + "\n";
  char cell[64];
  for (size_t n = 0; n < columns[0].size(); ++n) {
    std::string row;
    if (time) {
      std::snprintf(cell, sizeof cell, "%.6f,", static_cast<double>(n) / kRate);
      row += cell;
    }
    for (size_t c = 0; c < columns.size(); ++c) {
      std::snprintf(cell, sizeof cell, "%s%.17g", c ? "," : "", columns[c][n]);
      row += cell;
    }
    text += row + "\n";
  }
  return text;
}

/// A .mat file of the variable x (as double, or as int16 counts) and the scalar fs.
void writeMat(const std::string& path, const std::vector<double>& x, double rate, mat_ft version, bool int16,
              matio_compression compression) {
  mat_t* mat = Mat_CreateVer(path.c_str(), nullptr, version);
  ASSERT_NE(mat, nullptr);
  size_t dims[2] = {x.size(), 1};
  std::vector<int16_t> counts(x.begin(), x.end());
  matvar_t* var = int16 ? Mat_VarCreate("x", MAT_C_INT16, MAT_T_INT16, 2, dims, counts.data(), 0)
                        : Mat_VarCreate("x", MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, const_cast<double*>(x.data()), 0);
  Mat_VarWrite(mat, var, compression);
  Mat_VarFree(var);
  size_t one[2] = {1, 1};
  matvar_t* fs = Mat_VarCreate("fs", MAT_C_DOUBLE, MAT_T_DOUBLE, 2, one, &rate, 0);
  Mat_VarWrite(mat, fs, MAT_COMPRESSION_NONE);
  Mat_VarFree(fs);
  Mat_Close(mat);
}

struct FormatCase {
  const char* name;
  std::string input;                              ///< file name in the work folder
  std::function<void(const std::string&)> write;  ///< writes it
  std::vector<std::string> options;
  double amplitude;  ///< of the sine in the unit of the stored values
  char conversion;   ///< spectrum's first answer
};

TEST(DataImportFormats, SineLandsInItsBinAtItsLevel) {
  const std::vector<double> sine = tone(kFrames, kBinFrequency, kRate, 0.5);
  const std::vector<double> big = tone(kFrames, kBinFrequency, kRate, 3.0);
  const std::vector<double> other = tone(kFrames, kBinFrequency / 2, kRate, 1.0);
  const int r = static_cast<int>(kRate);
  std::vector<double> counts(kFrames);
  for (size_t n = 0; n < kFrames; ++n)
    counts[n] = std::round(1000.0 * std::sin(2 * kPi * 64 * static_cast<double>(n) / 1024.0));
  std::vector<double> twoColumnsFortran = other;
  twoColumnsFortran.insert(twoColumnsFortran.end(), big.begin(), big.end());

  std::vector<FormatCase> cases = {
      {"WAV 16-bit",
       "t16.wav",
       [&](auto p) { writeAudio(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, r, 1, sine); },
       {},
       0.5,
       'R'},
      {"WAV 24-bit",
       "t24.wav",
       [&](auto p) { writeAudio(p, SF_FORMAT_WAV | SF_FORMAT_PCM_24, r, 1, sine); },
       {},
       0.5,
       'R'},
      {"WAV float",
       "tf.wav",
       [&](auto p) { writeAudio(p, SF_FORMAT_WAV | SF_FORMAT_FLOAT, r, 1, sine); },
       {},
       0.5,
       'R'},
      {"FLAC", "t.flac", [&](auto p) { writeAudio(p, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, r, 1, sine); }, {}, 0.5, 'R'},
      // counts of a 16-bit WAV stored as they are: volts = count × 0.0048828125
      {"WAV 16-bit as counts",
       "c16.wav",
       [&](auto p) {
         std::vector<double> v(counts.size());
         for (size_t n = 0; n < v.size(); ++n) v[n] = counts[n] / 32768.0;
         writeAudio(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, r, 1, v);
       },
       {"--type", "int16"},
       1000.0 * 0.0048828125,
       'V'},
      {"CSV without header",
       "plain.csv",
       [&](auto p) { testsupport::writeFile(p, csvOf({big}, "", false)); },
       {"--rate", "8000"},
       3.0,
       'R'},
      {"CSV with header, by name",
       "named.csv",
       [&](auto p) {
         testsupport::writeFile(p, csvOf({other, big}, "a,b", false));
       },
       {"--rate", "8000", "--channels", "b"},
       3.0,
       'R'},
      {"CSV with a time column",
       "timed.csv",
       [&](auto p) { testsupport::writeFile(p, csvOf({big}, "t,volts", true)); },
       {"--time-column", "t"},
       3.0,
       'R'},
      {"blank-separated text, time column by number",
       "timed.txt",
       [&](auto p) {
         std::string text = csvOf({big}, "", true);
         for (char& c : text)
           if (c == ',') c = ' ';
         testsupport::writeFile(p, text);
       },
       {"--time-column", "1"},
       3.0,
       'R'},
      {".npy int16 as counts",
       "c.npy",
       [&](auto p) {
         writeNpy(p, "<i2", false, "(" + std::to_string(kFrames) + ",)", rawBytes(counts, 'i', 2, false));
       },
       {"--rate", "8000", "--type", "int16"},
       1000.0 * 0.0048828125,
       'V'},
      {".npy float64 2-D Fortran order, channel 2",
       "f.npy",
       [&](auto p) {
         writeNpy(p, "<f8", true, "(" + std::to_string(kFrames) + ", 2)", rawBytes(twoColumnsFortran, 'f', 8, false));
       },
       {"--rate", "8000", "--channels", "2"},
       3.0,
       'R'},
      {".npy big-endian float32",
       "b.npy",
       [&](auto p) { writeNpy(p, ">f4", false, "(" + std::to_string(kFrames) + ",)", rawBytes(big, 'f', 4, true)); },
       {"--rate", "8000"},
       3.0,
       'R'},
      {".npy big-endian int32",
       "bi.npy",
       [&](auto p) { writeNpy(p, ">i4", false, "(" + std::to_string(kFrames) + ",)", rawBytes(counts, 'i', 4, true)); },
       {"--rate", "8000"},
       1000.0,
       'R'},
      {".mat with the rate in a variable",
       "m.mat",
       [&](auto p) { writeMat(p, big, kRate, MAT_FT_MAT5, false, MAT_COMPRESSION_NONE); },
       {"--var", "x", "--rate-var", "fs"},
       3.0,
       'R'},
      {".mat version 7.3",
       "h.mat",
       [&](auto p) { writeMat(p, big, kRate, MAT_FT_MAT73, false, MAT_COMPRESSION_NONE); },
       {"--var", "x", "--rate", "8000"},
       3.0,
       'R'},
      {".mat compressed int16 as counts",
       "z.mat",
       [&](auto p) { writeMat(p, counts, kRate, MAT_FT_MAT5, true, MAT_COMPRESSION_ZLIB); },
       {"--var", "x", "--rate-var", "fs", "--type", "int16"},
       1000.0 * 0.0048828125,
       'V'},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.write(dir.file(c.input));
    std::vector<std::string> args = c.options;
    args.push_back(dir.file(c.input));
    args.push_back(dir.file("A001.DAT"));
    ImportRun run = runImport(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(testsupport::contains(run.out, "4 records, interval 125 us")) << run.out;
    EXPECT_TRUE(testsupport::contains(run.out, "Dropped:  100 samples per channel of the incomplete last record"));
    EXPECT_TRUE(testsupport::contains(run.out, std::string("answer ") + c.conversion + " at the first question"));
    if (c.input == "z.mat") {
      EXPECT_TRUE(testsupport::contains(run.out, "the variable was read whole")) << run.out;
    }
    if (c.input == "h.mat") {
      EXPECT_TRUE(testsupport::contains(run.out, "the variable was read in parts")) << run.out;
    }
    PowerListing listing = powerOf(dir.path(), "A001", c.conversion);
    ASSERT_EQ(listing.frequency.size(), kPoints / 2);
    // spectrum works in single precision: the listed frequency and RMS agree
    // with the closed form to a part in 10^4
    EXPECT_NEAR(listing.peak(), kBinFrequency, 1e-4 * kBinFrequency);
    EXPECT_NEAR(listing.rms, c.amplitude / std::sqrt(2.0), 2e-4 * c.amplitude);
  }
}

TEST(DataImportLayout, HeaderAndInterleavedRecords) {
  // 5 frames of two int16 channels (C order), 2 points per record: two
  // records, the pairs in order, the fifth frame dropped; --channels 2,1 swaps.
  TempDir dir;
  std::vector<double> values{1, -2, 3, -4, 5, -6, 7, -8, 9, -10};
  writeNpy(dir.file("p.npy"), "<i2", false, "(5, 2)", rawBytes(values, 'i', 2, false));
  using testsupport::le16;
  using testsupport::le32;
  std::string header = le16(2) + le32(8) + le16(2) + le32(1000) + std::string(16, '\0');
  {
    ImportRun run =
        runImport({"--rate", "1000", "--points", "2", "--type", "int16", dir.file("p.npy"), dir.file("A001.DAT")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string records = le16(1) + le16(-2) + le16(3) + le16(-4) + le16(5) + le16(-6) + le16(7) + le16(-8);
    EXPECT_EQ(testsupport::readFile(dir.file("A001.DAT")), header + records);
    EXPECT_TRUE(testsupport::contains(run.out, "Dropped:  1 sample per channel"));
  }
  {
    ImportRun run = runImport({"--rate", "1000", "--points", "2", "--channels", "2,1", "--scale", "0.5",
                               dir.file("p.npy"), dir.file("B001.DAT")});
    ASSERT_EQ(run.status, 0) << run.err;
    using testsupport::f32;
    std::string floats = le16(2) + le32(16) + le16(2) + le32(1000) + std::string(16, '\0') + f32(-1) + f32(0.5f) +
                         f32(-2) + f32(1.5f) + f32(-3) + f32(2.5f) + f32(-4) + f32(3.5f);
    EXPECT_EQ(testsupport::readFile(dir.file("B001.DAT")), floats);
  }
}

TEST(DataImportLayout, FloatWavStoredAsReadAcrossBlocksAndFiles) {
  // 70000 frames of one float channel, one point per record: more frames than
  // one block read holds, and more records than one file takes, so a block
  // ends one file and opens the next (32767 + 32767 + 4466 records). Every
  // value is a float, so the files hold the samples' own bytes in order.
  TempDir dir;
  const size_t frames = 70000;
  std::vector<double> values(frames);
  for (size_t n = 0; n < frames; ++n) values[n] = static_cast<float>(0.9 * std::sin(0.001 * static_cast<double>(n)));
  writeAudio(dir.file("long.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1000, 1, values);
  ImportRun run = runImport({"--split", "--points", "1", dir.file("long.wav"), dir.file("A001.DAT")});
  ASSERT_EQ(run.status, 0) << run.err;
  using testsupport::f32;
  using testsupport::le16;
  using testsupport::le32;
  size_t n = 0;
  for (auto [name, records] : {std::pair{"A001.DAT", 32767}, {"A002.DAT", 32767}, {"A003.DAT", 4466}}) {
    std::string expected = le16(1) + le32(4) + le16(static_cast<int16_t>(records)) + le32(1000) + std::string(16, '\0');
    for (int k = 0; k < records; ++k) expected += f32(static_cast<float>(values[n++]));
    EXPECT_EQ(testsupport::readFile(dir.file(name)), expected) << name;
  }
  EXPECT_FALSE(testsupport::fileExists(dir.file("A004.DAT")));
}

TEST(DataImportRefusals, BadFloatBeyondTheFirstBlock) {
  // A float WAV read as floats checks every block: the bad value lies past
  // the first block read, in channel 2.
  struct Case {
    double bad;
    const char* what;
  };
  for (const Case& c : {Case{std::nan(""), "the value is NaN"}, Case{INFINITY, "the value is infinite"}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::vector<double> values(2 * 80000, 0.25);
    values[2 * 70001 + 1] = c.bad;
    writeAudio(dir.file("bad.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1000, 2, values);
    ImportRun run = runImport({dir.file("bad.wav"), dir.file("A001.DAT")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(testsupport::contains(run.err, "bad.wav: sample 70002 of input channel 2: " + std::string(c.what)))
        << run.err;
    EXPECT_FALSE(testsupport::fileExists(dir.file("A001.DAT")));
  }
}

}  // namespace

/// A .mat file of the 8 values (4 rows × 2 columns) in the matio class and type given.
template <typename T>
void writeMatOf(const std::string& path, matio_classes cls, matio_types type, const std::vector<double>& values) {
  mat_t* mat = Mat_CreateVer(path.c_str(), nullptr, MAT_FT_MAT5);
  ASSERT_NE(mat, nullptr);
  std::vector<T> stored(values.size());
  for (size_t k = 0; k < values.size(); ++k) stored[k] = static_cast<T>(values[k]);
  size_t dims[2] = {4, 2};  // column-major: column 1 is values[0..3], column 2 values[4..7]
  matvar_t* var = Mat_VarCreate("x", cls, type, 2, dims, stored.data(), 0);
  Mat_VarWrite(mat, var, MAT_COMPRESSION_NONE);
  Mat_VarFree(var);
  Mat_Close(mat);
}

TEST(DataImportFormats, EveryNumericMatClassKeepsItsValues) {
  // Small whole numbers, exact in every class that holds them: the data file's
  // record holds them as floats, the two columns interleaved as channels 1 and 2.
  const std::vector<double> unsignedValues{0, 1, 2, 100, 7, 8, 9, 200};
  const std::vector<double> signedValues{-100, -1, 0, 100, 7, -8, 9, -120};
  struct Case {
    const char* name;
    std::function<void(const std::string&)> write;
    const std::vector<double>& values;
  } cases[] = {
      {"int8", [&](auto p) { writeMatOf<int8_t>(p, MAT_C_INT8, MAT_T_INT8, signedValues); }, signedValues},
      {"uint8", [&](auto p) { writeMatOf<uint8_t>(p, MAT_C_UINT8, MAT_T_UINT8, unsignedValues); }, unsignedValues},
      {"int16", [&](auto p) { writeMatOf<int16_t>(p, MAT_C_INT16, MAT_T_INT16, signedValues); }, signedValues},
      {"uint16", [&](auto p) { writeMatOf<uint16_t>(p, MAT_C_UINT16, MAT_T_UINT16, unsignedValues); }, unsignedValues},
      {"int32", [&](auto p) { writeMatOf<int32_t>(p, MAT_C_INT32, MAT_T_INT32, signedValues); }, signedValues},
      {"uint32", [&](auto p) { writeMatOf<uint32_t>(p, MAT_C_UINT32, MAT_T_UINT32, unsignedValues); }, unsignedValues},
      {"int64", [&](auto p) { writeMatOf<int64_t>(p, MAT_C_INT64, MAT_T_INT64, signedValues); }, signedValues},
      {"uint64", [&](auto p) { writeMatOf<uint64_t>(p, MAT_C_UINT64, MAT_T_UINT64, unsignedValues); }, unsignedValues},
      {"single", [&](auto p) { writeMatOf<float>(p, MAT_C_SINGLE, MAT_T_SINGLE, signedValues); }, signedValues},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.write(dir.file("v.mat"));
    ImportRun run =
        runImport({"--var", "x", "--rate", "1000", "--points", "4", dir.file("v.mat"), dir.file("A001.DAT")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string record;
    for (size_t frame = 0; frame < 4; ++frame)
      record += testsupport::f32(static_cast<float>(c.values[frame])) +
                testsupport::f32(static_cast<float>(c.values[4 + frame]));
    EXPECT_EQ(testsupport::readFile(dir.file("A001.DAT")), testsupport::dataHeader(2, 32, 1, 1000) + record);
  }
}

TEST(DataImportFormats, MatVariablesOfMoreThanOneBlockKeepEveryValue) {
  // More frames than one block of reading: a row vector (one channel along its
  // columns) and two columns. Each value differs, so a block read from the
  // wrong place shows; the records hold them as floats.
  constexpr size_t kFramesOfTest = 70000;
  std::vector<double> values(2 * kFramesOfTest);
  for (size_t k = 0; k < values.size(); ++k) values[k] = static_cast<double>(k % 30011) - 15000.0;
  struct Case {
    const char* name;
    size_t dims[2];
    int channels;
  } cases[] = {{"row vector", {1, 2 * kFramesOfTest}, 1}, {"two columns", {kFramesOfTest, 2}, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    mat_t* mat = Mat_CreateVer(dir.file("v.mat").c_str(), nullptr, MAT_FT_MAT5);
    ASSERT_NE(mat, nullptr);
    size_t dims[2] = {c.dims[0], c.dims[1]};
    matvar_t* var = Mat_VarCreate("x", MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, values.data(), 0);
    Mat_VarWrite(mat, var, MAT_COMPRESSION_NONE);
    Mat_VarFree(var);
    Mat_Close(mat);
    ImportRun run =
        runImport({"--var", "x", "--rate", "1000", "--points", "8", dir.file("v.mat"), dir.file("A001.DAT")});
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t frames = values.size() / static_cast<size_t>(c.channels);
    std::string expected = testsupport::dataHeader(c.channels, 8 * 4 * c.channels, static_cast<int>(frames / 8), 1000);
    for (size_t n = 0; n < frames; ++n)  // column-major: channel 2 is the second column
      for (size_t ch = 0; ch < static_cast<size_t>(c.channels); ++ch)
        expected += testsupport::f32(static_cast<float>(values[ch * frames + n]));
    EXPECT_TRUE(testsupport::readFile(dir.file("A001.DAT")) == expected);
  }
}
