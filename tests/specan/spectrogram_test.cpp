// specan --type spectrogram through the binary: a chirp's peak follows its
// instantaneous frequency, a tone switched on appears in the row of its time
// at the level of the closed form, groups of segments, the .npy arrays read
// back with a parser of their own, the same bytes at any thread count, the
// pictures, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../specplot/plot_support.h"
#include "specan_support.h"

namespace {

using specantest::readTable;
using specantest::runSpecan;
using testsupport::listDir;
using testsupport::readFile;
using testsupport::TempDir;

constexpr double kPi = 3.14159265358979323846;

/// A linear chirp from f0 to f1 over `seconds`: sin(2 pi (f0 t + (f1 - f0) t^2 / (2 T))).
std::vector<float> chirp(double rate, double seconds, double f0, double f1) {
  std::vector<float> x(static_cast<size_t>(rate * seconds));
  for (size_t n = 0; n < x.size(); ++n) {
    const double t = static_cast<double>(n) / rate;
    // The derivative of the phase over 2 pi is f0 + (f1 - f0) t / T, the instantaneous frequency
    // the chirp test expects at each row's centre.
    x[n] = static_cast<float>(std::sin(2 * kPi * (f0 * t + (f1 - f0) * t * t / (2 * seconds))));
  }
  return x;
}

/// A sine of amplitude 1 at `hz`, silent before sample `onset`.
std::vector<float> switchedTone(double rate, double seconds, double hz, size_t onset) {
  std::vector<float> x(static_cast<size_t>(rate * seconds), 0.0f);
  // The phase counts from sample 0, not from the onset. With 1000 Hz, a rate of 8192 and onset
  // 16384 exactly 2000 cycles have passed, so the tone still starts at a zero crossing.
  for (size_t n = onset; n < x.size(); ++n)
    x[n] = static_cast<float>(std::sin(2 * kPi * hz * static_cast<double>(n) / rate));
  return x;
}

// The index of the strongest bin. The search starts after the time in column 0, which could
// otherwise win, and the final - 1 turns the column back into a bin number; of equal peaks the
// lowest bin is returned.
size_t peakBin(const std::vector<double>& row) {
  return static_cast<size_t>(std::max_element(row.begin() + 1, row.end()) - row.begin() - 1);
}

TEST(SpecanSpectrogram, AChirpsPeakFollowsItsInstantaneousFrequencyWithinOneBin) {
  TempDir dir;
  const double rate = 16384, seconds = 4, f0 = 100, f1 = 5000;
  specantest::writeNpy(dir.file("chirp.npy"), chirp(rate, seconds, f0, f1), 1);
  const auto r = runSpecan({"chirp.npy", "--rate", "16384", "--type", "spectrogram", "--segment", "1024", "--overlap",
                            "75", "-o", "chirp.csv"},
                           dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const specantest::Table t = readTable(dir.file("chirp.csv"));
  EXPECT_EQ(t.settings.at("type"), "spectrogram");
  // One time column and 1024 / 2 + 1 = 513 bins, spaced 16384 / 1024 = 16 Hz apart. The column
  // names after the first are the frequencies themselves, so they parse as numbers.
  ASSERT_EQ(t.names.size(), 514u);
  EXPECT_EQ(t.names[0], "time_s");
  for (size_t k = 0; k <= 512; ++k) EXPECT_EQ(std::stod(t.names[k + 1]), 16.0 * static_cast<double>(k));
  // (65536 - 1024) / 256 + 1 segments, each centred at (r 256 + 512) / fs.
  ASSERT_EQ(t.rows.size(), 253u);
  for (size_t row = 0; row < t.rows.size(); ++row) {
    const double time = (static_cast<double>(row) * 256 + 512) / rate;
    EXPECT_DOUBLE_EQ(t.rows[row][0], time);
    const double instantaneous = f0 + (f1 - f0) * time / seconds;
    // One bin of 16 Hz is allowed either way. Row 0 is centred at 0.03125 s, where the chirp is at
    // 100 + 4900 × 0.03125 / 4 = 138.3 Hz, so its peak may lie in bin 8 (128 Hz) or bin 9 (144 Hz)
    // and in no other.
    EXPECT_LE(std::fabs(16.0 * static_cast<double>(peakBin(t.rows[row])) - instantaneous), 16.0) << "row " << row;
  }
}

TEST(SpecanSpectrogram, AToneSwitchedOnAppearsInTheRowOfItsTimeAtTheClosedFormsLevel) {
  // fs 8192, N 1024, step 512: row r spans samples r 512 ... r 512 + 1023 and is
  // centred at (r + 1) 512 / fs; row 31 at 2 s, the onset. A sine of amplitude 1
  // at bin 125 under the periodic hann window (sum w = N/2, sum w^2 = 3N/8)
  // reads a density of N / (3 fs) and a spectrum of 1/2.
  const double rate = 8192;
  // Bins are 8192 / 1024 = 8 Hz apart, so 1000 Hz falls exactly on bin 125. A tone between two
  // bins would read below the closed form.
  const size_t bin = 125, onset = 16384;
  struct Case {
    const char* scaling;
    double full;
  };
  // The density comes to 1024 / 24576 = 0.0417 per Hz, and the spectrum to the tone's mean square,
  // 1/2. Dividing by the expected level lets both scalings share the checks below.
  for (const Case& c : {Case{"density", 1024.0 / (3.0 * rate)}, Case{"spectrum", 0.5}}) {
    SCOPED_TRACE(c.scaling);
    TempDir dir;
    specantest::writeNpy(dir.file("tone.npy"), switchedTone(rate, 4, 1000.0, onset), 1);
    const auto r = runSpecan({"tone.npy", "--rate", "8192", "--type", "spectrogram", "--segment", "1024", "--detrend",
                              "none", "--scaling", c.scaling, "-o", "tone.csv"},
                             dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const specantest::Table t = readTable(dir.file("tone.csv"));
    // 4 s hold 32768 samples, and (32768 - 1024) / 512 + 1 = 63. The step of 512 is the overlap
    // specan uses when --overlap is not given.
    ASSERT_EQ(t.rows.size(), 63u);
    EXPECT_DOUBLE_EQ(t.rows[31][0], 2.0);
    for (size_t row = 0; row < t.rows.size(); ++row) {
      const double ratio = t.rows[row][bin + 1] / c.full;
      // Row 30 ends with sample 16383 and is the last silent one; row 32 starts at 16384 and is
      // the first full one. Only row 31 straddles the onset: half of the symmetric window gives
      // half the amplitude and so a quarter of the power, with a wider tolerance because the cut
      // tone also leaks.
      if (row * 512 + 1024 <= onset)
        EXPECT_LT(ratio, 1e-9) << "row " << row << " ends before the onset";
      else if (row * 512 >= onset)
        EXPECT_NEAR(ratio, 1.0, 1e-4) << "row " << row << " starts after it";
      else
        EXPECT_NEAR(ratio, 0.25, 0.05) << "row " << row << ", half of whose window holds the tone";
    }
  }
}

TEST(SpecanSpectrogram, AGroupsRowIsTheMeanOfItsSegmentsRowsAtTheCentreOfTheirSamples) {
  TempDir dir;
  specantest::writeNpy(dir.file("chirp.npy"), chirp(16384, 2, 100, 5000), 1);
  // The two runs differ only in --group, so g1.csv holds the single segments from which the rows
  // of g2.csv must follow.
  for (const char* group : {"1", "2"})
    ASSERT_EQ(runSpecan({"chirp.npy", "--rate", "16384", "--type", "spectrogram", "--segment", "512", "--group", group,
                         "-o", std::string("g") + group + ".csv"},
                        dir.path())
                  .status,
              0);
  const specantest::Table one = readTable(dir.file("g1.csv")), two = readTable(dir.file("g2.csv"));
  // (32768 - 512) / 256 + 1 = 127 segments: 63 rows of two, one segment left out.
  ASSERT_EQ(one.rows.size(), 127u);
  ASSERT_EQ(two.rows.size(), 63u);
  EXPECT_EQ(two.settings.at("group_segments"), "2");
  for (size_t row = 0; row < two.rows.size(); ++row) {
    // Row r of the grouped table covers segments 2r and 2r + 1. The last one, row 62, takes
    // segments 124 and 125, and segment 126 has no partner.
    const std::vector<double>&a = one.rows[2 * row], &b = one.rows[2 * row + 1], &g = two.rows[row];
    // The mean of the two centres is also the middle of the samples they span: segments 0 and 1
    // are centred at 256 and 512, and together cover 768 samples with the middle at 384.
    EXPECT_DOUBLE_EQ(g[0], (a[0] + b[0]) / 2);
    // The tolerance scales with the values, since both tables are rounded decimal text; 1e-30
    // keeps it above zero where both bins are 0.
    for (size_t k = 1; k < g.size(); ++k) EXPECT_NEAR(g[k], (a[k] + b[k]) / 2, 1e-7 * (a[k] + b[k]) + 1e-30);
  }
}

/// A .npy array read back: its header's dict, the shape it names, its data bytes.
struct Npy {
  std::string descr;
  bool fortran = true;
  std::vector<uint64_t> shape;
  std::string data;
};

// Takes apart a version 1.0 file: 8 bytes of magic and version, a 2-byte header length, the dict,
// then the data. It uses EXPECT, not ASSERT, because a fatal assertion cannot return from a
// function that yields a value; a wrong header is reported and parsing goes on.
Npy parseNpy(const std::string& bytes) {
  Npy a;
  // The explicit length of 8 is needed because the expected bytes end in a NUL, where a plain
  // literal would stop.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
  // The length is little-endian. Without the casts a byte of 128 or more would count as negative
  // where char is signed.
  const size_t length = static_cast<unsigned char>(bytes[8]) + 256u * static_cast<unsigned char>(bytes[9]);
  const std::string dict = bytes.substr(10, length);
  EXPECT_EQ((10 + length) % 64, 0u);
  EXPECT_EQ(dict.back(), '\n');
  const size_t d = dict.find("'descr': '");
  a.descr = dict.substr(d + 10, 3);
  // Anything but the exact text for False leaves this true, so a missing or misspelt key fails the
  // caller's check as well.
  a.fortran = dict.find("'fortran_order': False") == std::string::npos;
  // Each pass reads one extent and skips the comma and spaces behind it, so "(127, 129)" gives two
  // extents and "(127,)" gives one.
  for (const char* p = dict.c_str() + dict.find("'shape': (") + 10; *p != ')';) {
    char* end = nullptr;
    a.shape.push_back(std::strtoull(p, &end, 10));
    p = end;
    while (*p == ',' || *p == ' ') ++p;
  }
  a.data = bytes.substr(10 + length);
  return a;
}

// Element k of the data, counted in elements of T and not in bytes. memcpy is used because the
// string's bytes need not be aligned for T. The bytes are taken in the machine's own order, which
// fits '<f4' and '<f8' on a little-endian host, and k must stay inside the data, so callers check
// its size first.
template <class T>
T valueAt(const Npy& a, size_t k) {
  T v;
  std::memcpy(&v, a.data.data() + k * sizeof(T), sizeof(T));
  return v;
}

TEST(SpecanSpectrogram, NpyArraysHoldTheTablesValuesTimesAndFrequencies) {
  TempDir dir;
  specantest::writeNpy(dir.file("chirp.npy"), chirp(16384, 1, 100, 5000), 1);
  const std::vector<std::string> common = {"chirp.npy", "--rate", "16384", "--type", "spectrogram", "--segment", "256"};
  // Both runs share every analysis option, so differences between the table and the arrays can
  // come only from how they are written.
  std::vector<std::string> csv = common, npy = common;
  csv.insert(csv.end(), {"-o", "s.csv"});
  npy.insert(npy.end(), {"--output-format", "npy"});
  ASSERT_EQ(runSpecan(csv, dir.path()).status, 0);
  const auto r = runSpecan(npy, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const specantest::Table t = readTable(dir.file("s.csv"));
  // Without -o the three names derive from the input: the values, and beside them the times and
  // the frequencies.
  const Npy values = parseNpy(readFile(dir.file("chirp_spectrogram.npy")));
  const Npy times = parseNpy(readFile(dir.file("chirp_spectrogram_times.npy")));
  const Npy frequencies = parseNpy(readFile(dir.file("chirp_spectrogram_frequencies.npy")));
  const uint64_t rows = t.rows.size(), bins = 129;
  ASSERT_EQ(rows, (16384u - 256u) / 128u + 1u);
  EXPECT_EQ(values.descr, "<f4");
  EXPECT_EQ(times.descr, "<f8");
  EXPECT_EQ(frequencies.descr, "<f8");
  EXPECT_FALSE(values.fortran);
  EXPECT_EQ(values.shape, (std::vector<uint64_t>{rows, bins}));
  EXPECT_EQ(times.shape, (std::vector<uint64_t>{rows}));
  EXPECT_EQ(frequencies.shape, (std::vector<uint64_t>{bins}));
  // These are ASSERTs because the loops below read elements by index and would run past the end of
  // a short array.
  ASSERT_EQ(values.data.size(), rows * bins * 4);
  ASSERT_EQ(times.data.size(), rows * 8);
  ASSERT_EQ(frequencies.data.size(), bins * 8);
  for (size_t k = 0; k < bins; ++k) EXPECT_EQ(valueAt<double>(frequencies, k), 64.0 * static_cast<double>(k));
  for (size_t row = 0; row < rows; ++row) {
    // The centre of a 256-point segment with step 128: row 0 is at 128 / 16384 = 0.0078125 s.
    EXPECT_DOUBLE_EQ(valueAt<double>(times, row), (static_cast<double>(row) * 128 + 128) / 16384);
    for (size_t k = 0; k < bins; ++k) {
      const double want = t.rows[row][k + 1];
      // The values lie row after row, so bin k of a row is element row × 129 + k. The tolerance is
      // about one float32 epsilon, 2^-23, relative to the table's value.
      EXPECT_NEAR(valueAt<float>(values, row * bins + k), want, 1.2e-7 * want) << row << ", " << k;
    }
  }
}

TEST(SpecanSpectrogram, TheFilesAreTheSameBytesAtOneAndFourThreads) {
  TempDir dir;
  // 60 s at 8192 Hz in segments of 16384 with step 4096: 117 segments, chunks of 36.
  std::vector<float> x = chirp(8192, 60, 50, 4000);
  for (size_t n = 0; n < x.size(); ++n) x[n] += static_cast<float>(0.1 * std::sin(0.37 * static_cast<double>(n)));
  specantest::writeNpy(dir.file("long.npy"), x, 1);
  for (const char* format : {"csv", "npy"}) {
    SCOPED_TRACE(format);
    std::vector<std::string> files[2];
    for (int k = 0; k < 2; ++k) {
      // Each run writes under its own name, so the second cannot overwrite the first and be
      // compared with itself.
      const std::string out = std::string(k ? "four." : "one.") + format;
      const auto r = runSpecan(
          {"long.npy", "--rate", "8192", "--type", "spectrogram", "--segment", "16384", "--overlap", "75", "--group",
           "3", "--filter", "highpass:20", "--output-format", format, "--threads", k ? "4" : "1", "-o", out},
          dir.path());
      ASSERT_EQ(r.status, 0) << r.err;
      files[k].push_back(readFile(dir.file(out)));
      // The npy format writes two further files, named after the output without its extension, and
      // these must match too.
      if (std::string(format) == "npy")
        for (const char* what : {"_times.npy", "_frequencies.npy"})
          files[k].push_back(readFile(dir.file(std::string(k ? "four" : "one") + what)));
    }
    // Guards against two equal but empty or cut files. 117 segments in groups of 3 make 39 rows of
    // 16384 / 2 + 1 = 8193 bins, and at 4 bytes a value the result must exceed 1278108 bytes; the
    // npy header or the longer CSV text puts it above that.
    EXPECT_GT(files[0][0].size(), 39u * 8193u * 4u);
    EXPECT_EQ(files[0], files[1]);
  }
}

TEST(SpecanSpectrogram, PicturesDrawTheTableAsAHeatMapOrAWaterfall) {
  if (!plotsupport::haveGnuplot()) GTEST_SKIP() << "gnuplot is not installed";
  TempDir dir;
  specantest::writeNpy(dir.file("tone.npy"), switchedTone(8192, 4, 1000.0, 16384), 1);
  const auto r = runSpecan({"tone.npy", "--rate", "8192", "--type", "spectrogram", "--segment", "1024", "-o",
                            "tone.csv", "--plot", "heat.png"},
                           dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // The first byte of a PNG signature is not a letter; the three after it spell the name.
  EXPECT_EQ(readFile(dir.file("heat.png")).substr(1, 3), "PNG");
  for (const char* style : {"", "--waterfall"}) {
    SCOPED_TRACE(style);
    std::vector<std::string> args{"tone.csv", "--script", "-o", "map.svg"};
    // The empty style stands for the heat map and is not passed on, since it would reach specplot
    // as an empty argument.
    if (*style) args.emplace_back(style);
    const auto p = testsupport::runProgramControlled("specplot", args, "", dir.path(), testsupport::RunControl{});
    ASSERT_EQ(p.status, 0) << p.err;
    const std::string script = readFile(dir.file("map.gp"));
    // Both sides are booleans: the phrase must be present for the heat map and absent for the
    // waterfall, so one line checks both styles.
    EXPECT_EQ(script.find("with image") != std::string::npos, !*style);
    EXPECT_EQ(script.find("set cbrange") != std::string::npos, !*style);
  }
  // The heat map's cells: 63 rows × 513 bins pooled into 63 columns of 257 cells
  // (2 bins each), a scan per column; after the onset the loudest cell holds 1000 Hz.
  ASSERT_EQ(testsupport::runProgramControlled("specplot", {"tone.csv", "--script", "-o", "map.svg"}, "", dir.path(),
                                              testsupport::RunControl{})
                .status,
            0);
  // The loop above ended with the waterfall under the same output name, so the heat map had to be
  // drawn again before its data is read here.
  std::istringstream data(readFile(dir.file("map.dat")));
  std::string line;
  size_t scans = 0, cells = 0;
  // The start lies far below the levels in the file, so even a negative level can become the
  // loudest.
  double loudest = -1e300, at = 0;
  while (std::getline(data, line)) {
    if (line.empty() || line[0] == '#') {
      // A blank line closes a scan and is counted; a comment line is skipped without counting.
      scans += line.empty();
      continue;
    }
    double t = 0, f = 0, level = 0;
    std::istringstream(line) >> t >> f >> level;
    ++cells;
    // 3 s is well past the onset at 2 s, so the columns considered hold only the steady tone.
    if (t > 3.0 && level > loudest) loudest = level, at = f;
  }
  EXPECT_EQ(scans, 63u);
  EXPECT_EQ(cells, 63u * 257u);
  // A cell pools two bins of 8 Hz, so its frequency may lie off 1000 Hz by up to one bin.
  EXPECT_NEAR(at, 1000.0, 8.0);
}

TEST(SpecanSpectrogram, RefusalsNameTheirCauseAndChangeNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // In the last case the input is not the file named by -o: x.npy would bring x_times.npy with it,
  // and that is the input. The count of 15 segments follows from the 2048 samples below: (2048 -
  // 256) / 128 + 1.
  const std::vector<Case> cases = {
      {{"one.npy", "--type", "spectrogram", "--group", "0"}, "--group 0 must be 1 or more segments per row"},
      {{"one.npy", "--group", "2"}, "give --type spectrogram"},
      {{"one.npy", "--output-format", "npy"}, "--output-format npy writes spectrograms only"},
      {{"one.npy", "--type", "cross", "--output-format", "npy"}, "the cross table is CSV"},
      {{"one.npy", "--type", "spectrogram", "--output-format", "mat"}, "--output-format"},
      {{"one.npy", "--type", "spectrogram", "--average", "median"}, "by their mean (--group K)"},
      {{"one.npy", "--type", "spectrogram", "--confidence", "0.9"}, "--confidence gives bounds"},
      {{"one.npy", "one.npy", "--type", "spectrogram", "--average-inputs"}, "a spectrogram is made per input"},
      {{"one.npy", "--type", "spectrogram", "--output-format", "npy", "--plot", "x.png"},
       "--plot draws a spectrogram from its CSV table"},
      {{"two.npy", "--type", "spectrogram"}, "two.npy: --type spectrogram analyses one channel, and 2 are picked"},
      {{"one.npy", "--type", "spectrogram", "--segment", "256", "--group", "50"},
       "one.npy: holds 15 segments, fewer than the --group of 50"},
      {{"one.npy", "--type", "spectrogram", "--output-format", "npy", "-o", "one.npy"}, "one.npy: is an input"},
      {{"x_times.npy", "--type", "spectrogram", "--output-format", "npy", "-o", "x.npy"}, "x_times.npy: is an input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    std::vector<float> a(2048);
    for (size_t n = 0; n < a.size(); ++n) a[n] = static_cast<float>(std::sin(0.1 * static_cast<double>(n)));
    specantest::writeNpy(dir.file("one.npy"), a, 1);
    specantest::writeNpy(dir.file("two.npy"), specantest::frames({a, a}), 2);
    specantest::writeNpy(dir.file("x_times.npy"), a, 1);
    std::vector<std::string> args = c.args;
    // Each case needs a rate, because .npy inputs without one are refused for that reason and the
    // intended cause would not be reached.
    args.insert(args.end(), {"--rate", "1000"});
    const std::vector<std::string> before = listDir(dir.path());
    const auto r = runSpecan(args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("specan: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    // The listing must match name for name, so neither a table nor a leftover partial file may
    // appear.
    EXPECT_EQ(listDir(dir.path()), before);
  }
}

}  // namespace
