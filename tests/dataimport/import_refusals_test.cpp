// dataimport's refusals: one line on standard error naming the file and the
// reason, exit status 1, and no output file made or changed. Also --split,
// which writes the consecutive files a single one could not hold.
#include <gtest/gtest.h>
#include <matio.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <functional>

#include "import_support.h"
#include "run_program.h"
#include "test_bytes.h"

namespace {

using namespace importtest;
using testsupport::contains;
using testsupport::TempDir;
using testsupport::writeFile;

// Runs the dataimport program on inputs made in temporary folders and checks its exit status, both
// output streams and what the folder holds afterwards. The refusals sit in one table whose rows
// write an input, name the options and give a part of the expected message, and a single loop puts
// every row through the same checks. The later tests cover --split with its numbered output files,
// a write that fails at a file size limit, and the answers to --help, --version and bad command
// lines. Wherever a run must be refused, an output file already there has to keep its content, or
// the output must not come into being.
std::string rows(size_t n, const std::string& row) {
  std::string text;
  for (size_t k = 0; k < n; ++k) text += row + "\n";
  return text;
}

// One byte per frame, so the string's length is the frame count and matches a '|i1' header of the
// same shape.
std::string npyOfInt8(size_t frames) { return std::string(frames, '\x01'); }

// The variable is made only after the file is open and is freed here once written, so callers must
// not keep it. Data handed over with MAT_F_DONT_COPY_DATA stays with the caller and has to outlive
// this call.
void writeMatVar(const std::string& path, const std::function<matvar_t*()>& make) {
  mat_t* mat = Mat_CreateVer(path.c_str(), nullptr, MAT_FT_MAT5);
  matvar_t* var = make();
  Mat_VarWrite(mat, var, MAT_COMPRESSION_NONE);
  Mat_VarFree(var);
  Mat_Close(mat);
}

// The rows are aggregates filled in member order, so the output name comes last and a row that
// needs no special name leaves it out.
struct RefusalCase {
  const char* name;
  std::string input;  ///< in the work folder; "" for none
  // Gets the full path of the input. A null function means that no input file is made, as the
  // "missing input" row needs.
  std::function<void(const std::string&)> write;
  std::vector<std::string> options;
  std::string message;  ///< a part of the line
  std::string output = "A001.DAT";
};

TEST(DataImportRefusals, OneLineStatusOneNoFile) {
  // These arrays are static because the lambdas below have no captures: a captureless lambda can
  // use a static local but not an automatic one.
  static double re[4] = {1, 2, 3, 4}, im[4] = {0, 1, 0, 1};
  // The form in which matio takes complex data: separate pointers to the real and the imaginary
  // parts, four of each here.
  static mat_complex_split_t split{re, im};
  static double values[4] = {1, 2, 3, 4};
  static char chars[4] = {'a', 'b', 'c', 'd'};
  // Four rows and one column, shared by the .mat rows, so each array handed over has to describe
  // four values.
  static size_t dims[2] = {4, 1};
  // Each row should be wrong in one way that its message singles out. The rows of 2048 samples
  // fill two records of 1024, so they are not refused for their length. Rows with only a few
  // samples, such as inf.npy with three, expect the complaint about the content, which therefore
  // has to come before the one about fewer than one record. The message is searched for inside the
  // line, so a text starting with the file name also matches after the folder's path.
  const std::vector<RefusalCase> cases = {
      {"missing input", "none.wav", nullptr, {}, "none.wav: cannot be opened: No such file or directory"},
      {"a folder as input",
       "folder.csv",
       [](auto p) { mkdir(p.c_str(), 0755); },
       {"--rate", "1000"},
       "folder.csv: is a folder"},
      {"corrupt audio",
       "bad.wav",
       [](auto p) { writeFile(p, std::string("RIFF\x10\0\0\0WAVEjunkjunk", 20)); },
       {},
       "bad.wav: cannot be read as audio"},
      {"unsupported format",
       "notes.xyz",
       [](auto p) { writeFile(p, "just some words\n"); },
       {},
       "notes.xyz: cannot be read as audio"},
      {"empty text", "e.csv", [](auto p) { writeFile(p, "\n\n"); }, {"--rate", "1000"}, "e.csv: no samples"},
      {"header only", "h.csv", [](auto p) { writeFile(p, "a,b\n"); }, {"--rate", "1000"}, "h.csv: no samples"},
      {"fewer than one record",
       "short.csv",
       [](auto p) { writeFile(p, rows(1000, "1")); },
       {"--rate", "1000"},
       "fewer than one record: 1000 samples per channel, and a record holds 1024"},
      {"ragged row",
       "r.csv",
       [](auto p) { writeFile(p, "a,b\n1,2\n3,4\n5\n"); },
       {"--rate", "1000"},
       "r.csv: line 4: a ragged row of 1 cells where the first row has 2"},
      {"cell not a number",
       "n.csv",
       [](auto p) { writeFile(p, "1,2\n3,x4\n"); },
       {"--rate", "1000"},
       "n.csv: line 2, column 2: \"x4\" is not a number"},
      {"NaN in text",
       "nan.csv",
       [](auto p) { writeFile(p, "1\n2\nnan\n"); },
       {"--rate", "1000"},
       "nan.csv: line 3, column 1: the value is NaN"},
      {"infinity in .npy",
       "inf.npy",
       [](auto p) {
         // The infinite value is the second of three, and the message counts samples and channels
         // from 1.
         writeNpy(p, "<f8", false, "(3,)", rawBytes({1.0, HUGE_VAL, 2.0}, 'f', 8, false));
       },
       {"--rate", "1000"},
       "inf.npy: sample 2 of input channel 1: the value is infinite"},
      {"beyond single precision",
       "big.npy",
       [](auto p) {
         // 1e39 is an ordinary finite double but lies above the largest float, about 3.4e38, so
         // the refusal depends on the range check and not on a test for infinity.
         writeNpy(p, "<f8", false, "(2,)", rawBytes({1.0, 1e39}, 'f', 8, false));
       },
       {"--rate", "1000"},
       "big.npy: sample 2 of input channel 1: the value 1e+39 is beyond single precision"},
      {"beyond single precision after --scale",
       "s.npy",
       [](auto p) {
         // 1e30 fits a float by itself, and only the product 1e30 × 1e10 = 1e40 does not. The
         // check therefore has to look at the scaled value, which is also the one the message
         // prints.
         writeNpy(p, "<f8", false, "(2,)", rawBytes({1.0, 1e30}, 'f', 8, false));
       },
       {"--rate", "1000", "--scale", "1e10"},
       "s.npy: sample 2 of input channel 1: the value 1e+40 is beyond single precision"},
      {".npy complex",
       "c.npy",
       [](auto p) { writeNpy(p, "<c16", false, "(2,)", std::string(32, '\0')); },
       {"--rate", "1000"},
       "c.npy: unsupported .npy dtype '<c16': complex values"},
      {".npy object",
       "o.npy",
       [](auto p) { writeNpy(p, "|O", false, "(2,)", std::string(16, '\0')); },
       {"--rate", "1000"},
       "o.npy: unsupported .npy dtype '|O'"},
      {".npy structured",
       "st.npy",
       [](auto p) {
         // Written by hand because writeNpy puts the descr between quotes as a plain string, while
         // a structured type is a list of fields.
         std::string dict = "{'descr': [('a', '<f4'), ('b', '<f4')], 'fortran_order': False, 'shape': (2,), }";
         // Pads the dictionary to 117 characters. With its newline that makes the 118 of the
         // length field, and with the 10 bytes before it 128, a multiple of 64. A dictionary
         // longer than 117 would make the unsigned subtraction wrap round.
         dict.append(117 - dict.size(), ' ');
         // The 16 data bytes are the two declared elements of two 4-byte floats, so the size is
         // right and only the dtype is left to refuse.
         writeFile(p,
                   std::string("\x93NUMPY\x01\x00", 8) + testsupport::le16(118) + dict + "\n" + std::string(16, '\0'));
       },
       {"--rate", "1000"},
       "st.npy: unsupported .npy dtype: a structured array"},
      {".npy of 3 dimensions",
       "3d.npy",
       [](auto p) { writeNpy(p, "<f4", false, "(2, 2, 2)", std::string(32, '\0')); },
       {"--rate", "1000"},
       "3d.npy: unsupported .npy shape of 3 dimensions"},
      {".npy cut short",
       "cut.npy",
       [](auto p) { writeNpy(p, "<f4", false, "(100,)", std::string(40, '\0')); },
       {"--rate", "1000"},
       "cut.npy: is cut short: it holds 10 of the 100 frames its header declares; --accept-truncated imports the 10 "
       "it holds"},
      {".mat variable missing",
       "m.mat",
       [](auto p) {
         // The file holds a valid variable under the name y while the options ask for x.
         writeMatVar(p, [] { return Mat_VarCreate("y", MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, values, 0); });
       },
       {"--var", "x", "--rate", "1000"},
       "m.mat: there is no variable 'x'"},
      {".mat variable complex",
       "c.mat",
       [](auto p) {
         // With MAT_F_COMPLEX the data pointer has to be that of the split structure, not of a
         // plain array of doubles.
         writeMatVar(p, [] { return Mat_VarCreate("x", MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, &split, MAT_F_COMPLEX); });
       },
       {"--var", "x", "--rate", "1000"},
       "c.mat: the variable 'x' is complex"},
      {".mat variable not numeric",
       "t.mat",
       [](auto p) { writeMatVar(p, [] { return Mat_VarCreate("x", MAT_C_CHAR, MAT_T_UINT8, 2, dims, chars, 0); }); },
       {"--var", "x", "--rate", "1000"},
       "t.mat: the variable 'x' is not numeric (char)"},
      {".mat variable sparse",
       "sp.mat",
       [](auto p) {
         writeMatVar(p, [] {
           // Compressed columns: ir holds the row of each stored value, and jc the place where
           // each column starts, plus the end. With jc = {0, 2} the single column owns entries 0
           // and 1, so the value 1 is in row 0 and the value 4 in row 3.
           static mat_uint32_t ir[2] = {0, 3}, jc[2] = {0, 2};
           static double data[2] = {1, 4};
           static mat_sparse_t sparse{};
           sparse.nzmax = 2;
           sparse.ir = ir;
           sparse.nir = 2;
           sparse.jc = jc;
           sparse.njc = 2;
           sparse.ndata = 2;
           sparse.data = data;
           // With this flag matio keeps the pointers instead of copying the data, and writeMatVar
           // writes the variable after this lambda has returned. That is why the structure and its
           // arrays are static.
           return Mat_VarCreate("x", MAT_C_SPARSE, MAT_T_DOUBLE, 2, dims, &sparse, MAT_F_DONT_COPY_DATA);
         });
       },
       {"--var", "x", "--rate", "1000"},
       "sp.mat: the variable 'x' is sparse"},
      {"rate missing", "p.csv", [](auto p) { writeFile(p, rows(2048, "1")); }, {}, "p.csv: the rate is missing"},
      {"rate zero",
       "p.csv",
       [](auto p) { writeFile(p, rows(2048, "1")); },
       {"--rate", "0"},
       "p.csv: the rate 0 Hz must be above zero"},
      {"rate negative",
       "p.csv",
       [](auto p) { writeFile(p, rows(2048, "1")); },
       {"--rate", "-8000"},
       "p.csv: the rate -8000 Hz must be above zero"},
      {"rate in conflict with the file's",
       "t.wav",
       [](auto p) { writeAudio(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, std::vector<double>(2048, 0.0)); },
       {"--rate", "10000"},
       "t.wav: --rate 10000 Hz conflicts with the file's own rate of 8000 Hz"},
      {"time column not uniform",
       "t.csv",
       [](auto p) { writeFile(p, "t,v\n0.000000,1\n0.001000,2\n0.002000,3\n0.003500,4\n0.004500,5\n"); },
       {"--time-column", "t"},
       "t.csv: line 5: the time step"},
      {"rate whose interval is not whole",
       "r.wav",
       [](auto p) { writeAudio(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, std::vector<double>(2048, 0.0)); },
       {},
       "r.wav: the interval 10^6 / 48000 Hz = 20.8333 us is not a whole number of microseconds: 20 us puts every "
       "frequency 4.17% high, 21 us puts every frequency 0.794% low. Use --resample 50000 (20 us) to convert the "
       "samples, or --round-interval to store 21 us"},
      {"--resample to a rate without a whole interval",
       "r.wav",
       [](auto p) { writeAudio(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, std::vector<double>(2048, 0.0)); },
       {"--resample", "44100"},
       "r.wav: --resample 44100 Hz has no whole-microsecond interval"},
      {"more than two channels",
       "three.csv",
       [](auto p) { writeFile(p, rows(2048, "1,2,3")); },
       {"--rate", "1000"},
       "three.csv: has 3 channels and a data file holds one or two: --channels picks them"},
      {"a channel that is not there",
       "two.csv",
       [](auto p) { writeFile(p, rows(2048, "1,2")); },
       {"--rate", "1000", "--channels", "3"},
       "two.csv: there is no input channel 3 (the input has 2)"},
      {"points not a power of two",
       "p.csv",
       [](auto p) { writeFile(p, rows(2048, "1")); },
       {"--rate", "1000", "--points", "1000"},
       "A001.DAT: --points 1000 must be a power of two"},
      {"points beyond two channels' limit",
       "two.csv",
       [](auto p) { writeFile(p, rows(40000, "1,2")); },
       {"--rate", "1000", "--points", "16384"},
       "--points 16384 is more than the 8192 points per channel"},
      {"int16 from a float source",
       "f.wav",
       [](auto p) { writeAudio(p, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 1, std::vector<double>(2048, 0.0)); },
       {"--type", "int16"},
       "f.wav: --type int16 refused: the input's samples are not integers of at most 16 bits"},
      {"too many records",
       "long.npy",
       [](auto p) { writeNpy(p, "|i1", false, "(32768,)", npyOfInt8(32768)); },
       {"--rate", "1000", "--points", "1"},
       "A001.DAT: 32768 records of 1 points are more than the 32767 a data file holds (16383 for spectrum's "
       "overlap); --points 2 (16384 records) fits one file, --points 4 (8192) one that spectrum can also overlap; or "
       "--split writes consecutive files (--split --records-per-file 16383 for files that spectrum can overlap)"},
      {"output name too short",
       "p.csv",
       [](auto p) { writeFile(p, rows(2048, "1")); },
       {"--rate", "1000"},
       "A01.DAT: spectrum cannot find this data file: its name must be a four-character stem",
       "A01.DAT"},
      {"output name with a digit first",
       "p.csv",
       [](auto p) { writeFile(p, rows(2048, "1")); },
       {"--rate", "1000"},
       "1001.DAT: spectrum cannot find this data file",
       "1001.DAT"},
      {"output name not .DAT",
       "p.csv",
       [](auto p) { writeFile(p, rows(2048, "1")); },
       {"--rate", "1000"},
       "A001.BIN: spectrum cannot find this data file",
       "A001.BIN"},
  };
  // Each row gets a folder of its own, so rows may reuse names such as p.csv.
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.write) c.write(dir.file(c.input));
    // An older output of that name stays as it was.
    writeFile(dir.file(c.output), "old");
    // Taken after the input and the old output are in place. Comparing it with the listing after
    // the run shows a temporary file left behind as well as a file that has gone.
    std::vector<std::string> before = testsupport::listDir(dir.path());
    std::vector<std::string> args = c.options;
    args.push_back(dir.file(c.input));
    args.push_back(dir.file(c.output));
    ImportRun run = runImport(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    // The first newline has to be the last character, which rules out a second line and a missing
    // line end. Empty output would pass here, since both sides are then the largest size_t, but
    // the message check above fails on it.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It holds for rows that blame the input and for rows that blame the output, as both are in
    // this folder.
    EXPECT_EQ(run.err.rfind("dataimport: " + dir.path() + "/", 0), 0u) << "names the file";
    EXPECT_EQ(testsupport::listDir(dir.path()), before);
    // The listing compares names only, so the content of the old output is checked separately.
    EXPECT_EQ(testsupport::readFile(dir.file(c.output)), "old");
  }
}

TEST(DataImportSplit, ConsecutiveFilesInsteadOfTooManyRecords) {
  // 2 × 32767 + 3 samples, as records of one point: A005, A006 full, A007 of 3.
  TempDir dir;
  std::vector<double> samples;
  // 65537 whole numbers from -3 to 3. They fit int16 exactly, so the expected bytes below need no
  // rounding.
  for (int n = 0; n < 2 * 32767 + 3; ++n) samples.push_back(static_cast<double>(n % 7 - 3));
  writeNpy(dir.file("l.npy"), "<i2", false, "(" + std::to_string(samples.size()) + ",)",
           rawBytes(samples, 'i', 2, false));
  ImportRun run = runImport(
      {"--rate", "1000", "--points", "1", "--split", "--type", "int16", dir.file("l.npy"), dir.file("A005.DAT")});
  // Stops the test here on failure, since everything after it reads the files of this run.
  ASSERT_EQ(run.status, 0) << run.err;
  // The whole listing is compared, so a fourth data file or a leftover temporary file fails too.
  EXPECT_EQ(testsupport::listDir(dir.path()), (std::vector<std::string>{"A005.DAT", "A006.DAT", "A007.DAT", "l.npy"}));
  using testsupport::le16;
  using testsupport::le32;
  std::string expected[3];
  // Runs on across the three files without a reset: each file has to begin with the sample after
  // the last one of the file before.
  size_t next = 0;
  for (int f = 0; f < 3; ++f) {
    int records = f < 2 ? 32767 : 3;
    // The header takes 2 + 4 + 2 + 4 + 16 = 28 bytes, and only the record count differs between
    // the files: 32767, 32767 and 3.
    expected[f] = le16(1) + le32(2) + le16(records) + le32(1000) + std::string(16, '\0');
    for (int k = 0; k < records; ++k) expected[f] += le16(static_cast<int>(samples[next++]));
  }
  EXPECT_EQ(testsupport::readFile(dir.file("A005.DAT")), expected[0]);
  EXPECT_EQ(testsupport::readFile(dir.file("A006.DAT")), expected[1]);
  EXPECT_EQ(testsupport::readFile(dir.file("A007.DAT")), expected[2]);
  EXPECT_TRUE(contains(run.out, "A005.DAT ... " + dir.file("A007.DAT") + " (3 files, 32767 records each, the last 3)"))
      << run.out;
  EXPECT_TRUE(contains(run.out, "Dropped:  0 samples"));

  // Two points per record: the odd sample at the end is the dropped tail.
  ImportRun halves = runImport({"--rate", "1000", "--points", "2", "--split", dir.file("l.npy"), dir.file("B001.DAT")});
  ASSERT_EQ(halves.status, 0) << halves.err;
  EXPECT_TRUE(contains(halves.out, "Dropped:  1 sample per channel"));
  // 65537 samples make 32768 pairs and one left over. That is one record more than a file holds,
  // so this run needs --split too, and the count printed is that of all its files together.
  EXPECT_TRUE(contains(halves.out, "32768 records"));

  // A stem whose numbers run out refuses, and leaves nothing behind.
  ImportRun past = runImport({"--rate", "1000", "--points", "1", "--split", dir.file("l.npy"), dir.file("A998.DAT")});
  // Three files are needed from 998 on, but only 998 and 999 are left in a three-digit number.
  EXPECT_EQ(past.status, 1);
  EXPECT_TRUE(contains(past.err, "A998.DAT: --split needs more files than the numbers up to 999 of this stem leave"));
  // The two files that do have a number must not be there either: the refusal covers the whole set
  // and keeps no first part of it.
  EXPECT_FALSE(testsupport::fileExists(dir.file("A998.DAT")));
  EXPECT_FALSE(testsupport::fileExists(dir.file("A999.DAT")));
}

}  // namespace

namespace {

TEST(DataImportRefusals, AFullDiskLeavesTheOldFile) {
  // A file size limit makes the writes fail part way (EFBIG): refused, and
  // the older data file and the folder stay as they were.
  TempDir dir;
  // 65536 floats are 262144 bytes. The test writes them itself, before the limit is handed to the
  // run below.
  writeNpy(dir.file("big.npy"), "<f4", false, "(65536,)", std::string(65536 * 4, '\0'));
  writeFile(dir.file("A001.DAT"), "old");
  testsupport::RunControl control;
  // Well below the size of the output, which would take 131072 bytes even at two bytes per sample,
  // yet large enough for the first writes to succeed. The failure thus comes in the middle of the
  // file.
  control.fileSizeLimit = 100000;
  testsupport::RunResult run = testsupport::runProgramControlled(
      "dataimport", {"--rate", "1000", dir.file("big.npy"), dir.file("A001.DAT")}, "", dir.path(), control);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(testsupport::readFile(dir.file("A001.DAT")), "old");
  // The partly written data must not stay behind under another name.
  EXPECT_EQ(testsupport::listDir(dir.path()), (std::vector<std::string>{"A001.DAT", "big.npy"}));
}

}  // namespace

namespace {

TEST(DataImportUsage, HelpVersionAndUnknownOptions) {
  ImportRun help = runImport({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(contains(help.out, "Usage: dataimport [OPTIONS] INPUT OUTPUT"));
  EXPECT_TRUE(contains(help.out, "--resample HZ"));
  EXPECT_TRUE(contains(help.out, "Manual: man dataimport"));
  // The suite's one version, as spectrum tells it.
  testsupport::RunResult spectrum = testsupport::runProgram("spectrum", {"--version"}, "", "/tmp");
  ImportRun version = runImport({"--version"});
  EXPECT_EQ(version.status, 0);
  // Has to stop the test on failure: substr(9) below throws when the text is shorter than the nine
  // characters of "spectrum ".
  ASSERT_EQ(spectrum.out.rfind("spectrum ", 0), 0u);
  // What follows the program's name is compared to the end, the line end included.
  EXPECT_EQ(version.out, "dataimport " + spectrum.out.substr(9));
  // The first element spells out its type because the element type of the list is deduced from it;
  // the bare braces after it could not supply one. The rows are an unknown option, a missing
  // output, a value that is no number, two options that exclude each other and an unknown type. No
  // test makes a.wav, so these complaints have to come from the command line and not from reading
  // the input.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--frobnicate", "a.wav", "A001.DAT"},
                                               {"a.wav"},
                                               {"--points", "many", "a.wav", "A001.DAT"},
                                               {"--resample", "50000", "--round-interval", "a.wav", "A001.DAT"},
                                               {"--type", "int8", "a.wav", "A001.DAT"}}) {
    SCOPED_TRACE(args[0]);
    ImportRun bad = runImport(args);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err.rfind("dataimport: ", 0), 0u) << bad.err;
    EXPECT_TRUE(contains(bad.err, "(dataimport --help tells the options)")) << bad.err;
  }
}

}  // namespace
