// dataimport's .mat reader: damaged files refused as corrupt (one line, no
// output file), the values of good ones exact, 64-bit integers rounded once,
// variables of channels by samples read with --transpose, fields of a struct,
// and the list of numeric variables when --var names none of them.
#include <gtest/gtest.h>
#include <matio.h>

#include <cmath>
#include <functional>

#include "import_support.h"
#include "run_program.h"
#include "test_bytes.h"

namespace {

using namespace importtest;
using testsupport::contains;
using testsupport::f32;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

/// A variable (or a struct's field, without a name) of doubles, rows × cols in column-major order.
matvar_t* doubles(const char* name, size_t rows, size_t cols, const std::vector<double>& values) {
  size_t dims[2] = {rows, cols};
  return Mat_VarCreate(name, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, const_cast<double*>(values.data()), 0);
}

/// A 1×1 struct of one field.
matvar_t* structOf(const char* name, const char* field, matvar_t* value) {
  size_t dims[2] = {1, 1};
  const char* fields[1] = {field};
  matvar_t* s = Mat_VarCreateStruct(name, 2, dims, fields, 1);
  Mat_VarSetStructFieldByName(s, field, 0, value);
  return s;
}

/// Writes the variables (and frees them).
void writeMat(const std::string& path, std::vector<matvar_t*> vars, matio_compression compression,
              mat_ft version = MAT_FT_MAT5) {
  mat_t* mat = Mat_CreateVer(path.c_str(), nullptr, version);
  ASSERT_NE(mat, nullptr);
  for (matvar_t* var : vars) {
    EXPECT_EQ(Mat_VarWrite(mat, var, compression), 0);
    Mat_VarFree(var);
  }
  Mat_Close(mat);
}

/// 0, 1, 2, … count − 1.
std::vector<double> ramp(size_t count) {
  std::vector<double> v(count);
  for (size_t k = 0; k < count; ++k) v[k] = static_cast<double>(k);
  return v;
}

/// The data file of the frames (channels values each, frame after frame) in records of `points`, 1000 Hz.
std::string dataFileOf(const std::vector<double>& frames, int channels, int points) {
  const size_t records = frames.size() / static_cast<size_t>(channels * points);
  std::string file = testsupport::dataHeader(channels, 4 * channels * points, static_cast<int>(records), 1000);
  for (size_t k = 0; k < records * static_cast<size_t>(channels * points); ++k)
    file += f32(static_cast<float>(frames[k]));
  return file;
}

/// The 4096 × 2 ramp: channel 1 holds 0 … 4095 and channel 2 4096 … 8191, as frames.
std::vector<double> rampFrames() {
  std::vector<double> frames;
  for (size_t n = 0; n < 4096; ++n) {
    frames.push_back(static_cast<double>(n));
    frames.push_back(static_cast<double>(4096 + n));
  }
  return frames;
}

ImportRun importX(const TempDir& dir, const std::string& input, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--rate", "1000", "--points", "256", "--var", "x"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(dir.file(input));
  args.push_back(dir.file("A001.DAT"));
  return runImport(args);
}

std::string le32At(uint32_t v) { return testsupport::le32(static_cast<int64_t>(v)); }

TEST(DataImportMat, DamagedFilesAreRefusedAsCorrupt) {
  // A matio version 5 file of x = 4096 × 2 doubles: its header is 128 bytes,
  // the matrix tag 8, the flags 16, the dimensions' tag 8 with the rows at
  // byte 160 and the columns at 164, the name 8, the data's tag 8, the
  // 65536 bytes of data from byte 184. Compressed, the zlib stream starts at 136.
  TempDir dir;
  writeMat(dir.file("g5.mat"), {doubles("x", 4096, 2, ramp(8192))}, MAT_COMPRESSION_NONE);
  writeMat(dir.file("z5.mat"), {doubles("x", 4096, 2, ramp(8192))}, MAT_COMPRESSION_ZLIB);
  writeMat(dir.file("h.mat"), {doubles("x", 4096, 2, ramp(8192))}, MAT_COMPRESSION_NONE, MAT_FT_MAT73);
  writeMat(dir.file("s.mat"), {structOf("rec", "x", doubles(nullptr, 4096, 2, ramp(8192)))}, MAT_COMPRESSION_NONE);
  const std::string plain = readFile(dir.file("g5.mat"));
  const std::string packed = readFile(dir.file("z5.mat"));
  const std::string hdf5 = readFile(dir.file("h.mat"));
  const std::string record = readFile(dir.file("s.mat"));
  ASSERT_EQ(plain.size(), 184u + 65536u);
  ASSERT_GT(packed.size(), 1000u);
  auto patched = [](std::string bytes, size_t at, const std::string& with) {
    return bytes.replace(at, with.size(), with);
  };
  std::string flipped = packed;
  for (size_t k = 400; k < 464; ++k) flipped[k] = static_cast<char>(flipped[k] ^ 0x5A);
  struct Case {
    const char* name;
    std::string bytes;
    std::string var;
    std::string what;  ///< a part of the message after "corrupt or truncated: "
  } cases[] = {
      {"cut in its data", plain.substr(0, 32860), "x",
       "the variable 'x' declares 65536 bytes of data and the file holds 32676 after its start"},
      {"the first 200 bytes", plain.substr(0, 200), "x",
       "the variable 'x' declares 65536 bytes of data and the file holds 16 after its start"},
      {"cut in its header", plain.substr(0, 170), "x", "the file ends inside the variable at byte 128"},
      {"rows that are not there", patched(plain, 160, le32At(40960)), "x",
       "the variable 'x' is 40960x2 (655360 bytes of double) but its data element holds 65536 bytes"},
      {"dimensions whose product overflows", patched(plain, 160, le32At(0x7FFFFFFF) + le32At(0x7FFFFFFF)), "x",
       "the variable 'x' is 2147483647x2147483647 (more than 2^64 bytes of double)"},
      {"compressed, cut in half", packed.substr(0, packed.size() / 2), "x",
       "the compressed variable at byte 128 ends inside its stream"},
      {"compressed, 64 bytes flipped", flipped, "x", ""},
      {"a field cut in its data", record.substr(0, record.size() - 1000), "rec.x",
       "the variable 'rec.x' declares 65536 bytes of data and the file holds 64536 after its start"},
      {"version 7.3 cut in half", hdf5.substr(0, hdf5.size() / 2), "x", "its HDF5 structure cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir.file("bad.mat"), c.bytes);
    ImportRun run =
        runImport({"--rate", "1000", "--points", "256", "--var", c.var, dir.file("bad.mat"), dir.file("A001.DAT")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, "bad.mat: is corrupt or truncated: " + c.what)) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(testsupport::fileExists(dir.file("A001.DAT")));
  }
}

TEST(DataImportMat, GoodFilesKeepEveryValue) {
  // The ramp of the damaged files' test, whole: channel 2 starts at 4096.
  const std::string expected = dataFileOf(rampFrames(), 2, 256);
  struct Case {
    const char* name;
    matio_compression compression;
    mat_ft version;
    const char* note;
  } cases[] = {
      {"version 5", MAT_COMPRESSION_NONE, MAT_FT_MAT5, "the variable was read in parts"},
      {"version 5 compressed", MAT_COMPRESSION_ZLIB, MAT_FT_MAT5, "the variable was read whole"},
      {"version 7.3", MAT_COMPRESSION_NONE, MAT_FT_MAT73, "the variable was read in parts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // another variable first: the reader walks past it
    writeMat(dir.file("g.mat"), {doubles("fs", 1, 1, {1000.0}), doubles("x", 4096, 2, ramp(8192))}, c.compression,
             c.version);
    ImportRun run = importX(dir, "g.mat");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(contains(run.out, c.note)) << run.out;
    EXPECT_TRUE(readFile(dir.file("A001.DAT")) == expected);
  }
}

TEST(DataImportMat, SixtyFourBitIntegersAreRoundedOnceToFloat) {
  // A float keeps 24 significant bits, a double 53. v = 2^62 + 2^38 + 1: the
  // floats nearest are 2^62 and 2^62 + 2^39 (the step is 2^39 there), their
  // midpoint 2^62 + 2^38. In double (step 2^10) v becomes 2^62 + 2^38, the
  // midpoint itself, which rounds to the even 2^62; rounded once v lies above
  // the midpoint and goes up to 2^62 + 2^39. Likewise for uint64 at 2^63
  // (float step 2^40, double step 2^11): 2^63 + 2^39 + 1 goes to 2^63 + 2^40.
  const double p62 = std::ldexp(1.0, 62), p63 = std::ldexp(1.0, 63);
  const int64_t v = (int64_t{1} << 62) + (int64_t{1} << 38) + 1;
  const uint64_t u = (uint64_t{1} << 63) + (uint64_t{1} << 39) + 1;
  struct Case {
    const char* name;
    matio_classes cls;
    matio_types type;
    std::vector<uint8_t> stored;  ///< the four values' bytes
    std::vector<double> expected;
  };
  auto bytesOf = [](const auto& values) {
    std::vector<uint8_t> b(sizeof values);
    std::memcpy(b.data(), &values, sizeof values);
    return b;
  };
  const int64_t signedValues[4] = {v, -v, 3, -(int64_t{1} << 62)};
  const uint64_t unsignedValues[4] = {u, 7, uint64_t{1} << 63, 0};
  const Case cases[] = {
      {"int64",
       MAT_C_INT64,
       MAT_T_INT64,
       bytesOf(signedValues),
       {p62 + std::ldexp(1.0, 39), -(p62 + std::ldexp(1.0, 39)), 3, -p62}},
      {"uint64", MAT_C_UINT64, MAT_T_UINT64, bytesOf(unsignedValues), {p63 + std::ldexp(1.0, 40), 7, p63, 0}},
  };
  for (const Case& c : cases) {
    for (matio_compression compression : {MAT_COMPRESSION_NONE, MAT_COMPRESSION_ZLIB}) {
      SCOPED_TRACE(std::string(c.name) + (compression == MAT_COMPRESSION_ZLIB ? " compressed" : ""));
      TempDir dir;
      size_t dims[2] = {4, 1};
      std::vector<uint8_t> stored = c.stored;
      writeMat(dir.file("i.mat"), {Mat_VarCreate("x", c.cls, c.type, 2, dims, stored.data(), 0)}, compression);
      ImportRun run =
          runImport({"--rate", "1000", "--points", "4", "--var", "x", dir.file("i.mat"), dir.file("A001.DAT")});
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(readFile(dir.file("A001.DAT")), dataFileOf(c.expected, 1, 4));
    }
  }
}

TEST(DataImportMat, TransposeReadsRowsAsChannels) {
  // 2 × 70000, more than one block of reading: channel c of frame n is the
  // value at column-major index 2n + c; every value differs, so a part read
  // from the wrong place shows.
  constexpr size_t kFrames = 70000;
  std::vector<double> values(2 * kFrames);
  for (size_t k = 0; k < values.size(); ++k) values[k] = static_cast<double>(k % 30011) - 15000.0;
  const std::string expected = dataFileOf(values, 2, 8);
  for (matio_compression compression : {MAT_COMPRESSION_NONE, MAT_COMPRESSION_ZLIB}) {
    SCOPED_TRACE(compression == MAT_COMPRESSION_ZLIB ? "compressed" : "uncompressed");
    TempDir dir;
    writeMat(dir.file("t.mat"), {doubles("x", 2, kFrames, values)}, compression);
    ImportRun run = runImport(
        {"--rate", "1000", "--points", "8", "--var", "x", "--transpose", dir.file("t.mat"), dir.file("A001.DAT")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(readFile(dir.file("A001.DAT")) == expected);
    if (compression == MAT_COMPRESSION_NONE) {
      EXPECT_TRUE(contains(run.out, "read in parts")) << run.out;
    }
  }
}

TEST(DataImportMat, ChannelsBySamplesSuggestTheOtherReading) {
  TempDir dir;
  writeMat(dir.file("w.mat"),
           {doubles("x", 2, 50000, std::vector<double>(100000, 1.0)),
            doubles("y", 50000, 2, std::vector<double>(100000, 1.0))},
           MAT_COMPRESSION_NONE);
  struct Case {
    const char* var;
    bool transpose;
    std::string message;
  } cases[] = {
      {"x", false,
       "the variable 'x' is 2x50000: 50000 channels; if its rows are the channels, --transpose reads it as "
       "50000 samples of 2 channels\n"},
      {"y", true,
       "the variable 'y' is 50000x2: with --transpose 50000 channels; without it, it reads as 50000 samples of 2 "
       "channels\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.var);
    std::vector<std::string> args = {"--rate", "1000", "--var", c.var, dir.file("w.mat"), dir.file("A001.DAT")};
    if (c.transpose) args.insert(args.begin(), "--transpose");
    ImportRun run = runImport(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "dataimport: " + dir.file("w.mat") + ": " + c.message) << run.err;
  }
}

TEST(DataImportMat, StructFieldsAreReadByDottedName) {
  // rec.x is 100 × 1: one channel of 100 values; a variable after the struct
  // shows that the walk past it lands right.
  std::vector<double> values(128);
  for (size_t k = 0; k < values.size(); ++k) values[k] = 0.5 * static_cast<double>(k) - 20.0;
  for (mat_ft version : {MAT_FT_MAT5, MAT_FT_MAT73}) {
    for (matio_compression compression : {MAT_COMPRESSION_NONE, MAT_COMPRESSION_ZLIB}) {
      if (version == MAT_FT_MAT73 && compression == MAT_COMPRESSION_ZLIB) continue;
      SCOPED_TRACE(std::string(version == MAT_FT_MAT5 ? "version 5" : "version 7.3") +
                   (compression == MAT_COMPRESSION_ZLIB ? " compressed" : ""));
      TempDir dir;
      writeMat(dir.file("r.mat"),
               {structOf("rec", "x", doubles(nullptr, 128, 1, values)), doubles("fs", 1, 1, {1000.0})}, compression,
               version);
      ImportRun run =
          runImport({"--rate-var", "fs", "--points", "32", "--var", "rec.x", dir.file("r.mat"), dir.file("A001.DAT")});
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(contains(run.out, "variable 'rec.x' double 128x1")) << run.out;
      EXPECT_EQ(readFile(dir.file("A001.DAT")), dataFileOf(values, 1, 32));
    }
  }
}

TEST(DataImportMat, AWrongVarListsTheNumericVariables) {
  for (mat_ft version : {MAT_FT_MAT5, MAT_FT_MAT73}) {
    SCOPED_TRACE(version == MAT_FT_MAT5 ? "version 5" : "version 7.3");
    TempDir dir;
    static char text[3] = {'a', 'b', 'c'};
    size_t textDims[2] = {1, 3};
    writeMat(dir.file("v.mat"),
             {doubles("x", 4096, 2, std::vector<double>(8192, 0.0)), doubles("fs", 1, 1, {1000.0}),
              Mat_VarCreate("label", MAT_C_CHAR, MAT_T_UINT8, 2, textDims, text, 0),
              structOf("rec", "x", doubles(nullptr, 100, 1, std::vector<double>(100, 0.0)))},
             MAT_COMPRESSION_NONE, version);
    // in the order of the file; HDF5 holds them in the order of their names
    const std::string list = std::string("the numeric variables of the file are: ") +
                             (version == MAT_FT_MAT5 ? "x (double 4096x2), fs (double 1x1), rec.x (double 100x1)\n"
                                                     : "fs (double 1x1), rec.x (double 100x1), x (double 4096x2)\n");
    const std::string lead = "dataimport: " + dir.file("v.mat") + ": ";
    struct Case {
      std::vector<std::string> var;
      std::string message;
    } cases[] = {
        {{"--var", "y"}, "there is no variable 'y'; " + list},
        {{"--var", "rec.y"}, "there is no variable 'rec.y'; " + list},
        {{"--var", "label"}, "the variable 'label' is not numeric (char); " + list},
        {{}, "--var NAME is required: it names the variable of samples; " + list},
    };
    for (const Case& c : cases) {
      std::vector<std::string> args = c.var;
      args.insert(args.end(), {"--rate", "1000", dir.file("v.mat"), dir.file("A001.DAT")});
      ImportRun run = runImport(args);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, lead + c.message);
    }
  }
}

}  // namespace
