// The spectrogram: scipy's rows and times for single segments and group
// means, a chirp's peak on its instantaneous frequency, a tone switched on
// in the row of its time, rows handed on as their segments complete.
#include "engine/segmenter.h"
#include "engine/spectrogram.h"

#include "continuous_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace spectrum::engine;
using namespace continuoustest;

const double kPi = std::acos(-1.0);

// ---------------------------------------------------------------------------
// The reference file (tests/data/gen_spectrogram_reference.py).

struct ReferenceRow {
  double time = 0.0;
  std::vector<double> values[2];
};

struct ReferenceCase {
  std::string name, window, detrend, scaling;
  size_t length = 0, overlap = 0, group = 0, channels = 0, rows = 0;
  std::vector<ReferenceRow> rowList;
};

struct Reference {
  double fs = 0.0;
  std::vector<float> x, y;
  std::vector<ReferenceCase> cases;
};

void readRow(std::istringstream& s, ReferenceCase& c) {
  size_t r = 0, channel = 0;
  double t = 0.0;
  s >> r >> channel >> t;
  if (c.rowList.size() <= r) c.rowList.resize(r + 1);
  c.rowList[r].time = t;
  for (double v = 0.0; s >> v;) c.rowList[r].values[channel].push_back(v);
}

const Reference& reference() {
  static const Reference ref = [] {
    Reference r;
    std::ifstream in(std::string(SUITE_TEST_DATA) + "/spectrogram_reference.txt");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream s(line);
      std::string tag;
      s >> tag;
      if (tag == "series") {
        size_t n = 0;
        s >> n >> r.fs;
        continuoustest::readSeries(in, n, r.x, r.y);
      } else if (tag == "case") {
        ReferenceCase c;
        s >> c.name >> c.window >> c.length >> c.overlap >> c.detrend >> c.group >> c.scaling >> c.channels >> c.rows;
        r.cases.push_back(c);
      } else if (tag == "row") {
        readRow(s, r.cases.back());
      }
    }
    return r;
  }();
  return ref;
}

// A row as the sink received it, copied.
struct Row {
  uint64_t index = 0, firstSegment = 0;
  double time = 0.0;
  std::vector<double> values[2];
};

// The series cut by the segmenter, every segment written as it comes.
std::vector<Row> spectrogramOf(const std::vector<std::vector<float>>& series, const SpectrogramSetup& setup,
                               SpectrogramTotals* totals = nullptr) {
  std::vector<Row> rows;
  Spectrogram sg(setup, [&](const SpectrogramRow& r) {
    rows.push_back({r.index, r.firstSegment, r.time, {r.spectrum[0], r.spectrum[1]}});
  });
  Segmenter segmenter({setup.length, setup.step, setup.channels, TailMode::drop},
                      [&](const Segment& s) { sg.write(s.samples); });
  std::vector<const float*> channels;
  for (const std::vector<float>& x : series) channels.push_back(x.data());
  segmenter.writeChannels(channels.data(), series[0].size());
  segmenter.finish();
  const SpectrogramTotals t = sg.finish();
  if (totals) *totals = t;
  return rows;
}

// The largest relative difference over the bins above `floor` times the row's largest value.
double relativeDifference(const std::vector<double>& got, const std::vector<double>& want, double floor = 1e-6) {
  const double largest = *std::max_element(want.begin(), want.end());
  double worst = 0.0;
  for (size_t k = 0; k < want.size(); ++k)
    if (want[k] > floor * largest) worst = std::max(worst, std::fabs(got[k] - want[k]) / want[k]);
  return worst;
}

TEST(Spectrogram, RowsAndTimesMatchScipyForSegmentsAndGroupMeans) {
  const Reference& ref = reference();
  ASSERT_EQ(ref.x.size(), 1024u);
  ASSERT_EQ(ref.cases.size(), 6u);
  double worst = 0.0, worstAboveMilli = 0.0;
  for (const ReferenceCase& c : ref.cases) {
    SCOPED_TRACE(c.name);
    SpectrogramSetup setup;
    setup.length = c.length;
    setup.step = c.length - c.overlap;
    setup.sampleRate = ref.fs;
    setup.window = *spectralWindowNamed(c.window);
    setup.detrend = detrendNamed(c.detrend);
    setup.channels = c.channels;
    setup.group = c.group;
    setup.scaling = c.scaling == "spectrum" ? SpectrogramScaling::spectrum : SpectrogramScaling::density;
    std::vector<std::vector<float>> series{ref.x};
    if (c.channels == 2) series.push_back(ref.y);
    SpectrogramTotals totals;
    const std::vector<Row> rows = spectrogramOf(series, setup, &totals);
    ASSERT_EQ(rows.size(), c.rows);
    const uint64_t segments = (1024 - c.length) / setup.step + 1;
    EXPECT_EQ(totals.segments, segments);
    EXPECT_EQ(totals.rows, c.rows);
    EXPECT_EQ(totals.leftOut, segments - c.rows * c.group);
    for (size_t r = 0; r < rows.size(); ++r) {
      SCOPED_TRACE("row " + std::to_string(r));
      EXPECT_EQ(rows[r].index, r);
      EXPECT_EQ(rows[r].firstSegment, r * c.group);
      EXPECT_NEAR(rows[r].time, c.rowList[r].time, 1e-12 * c.rowList[r].time);
      for (size_t ch = 0; ch < 2; ++ch) {
        const std::vector<double>& want = c.rowList[r].values[ch];
        ASSERT_EQ(rows[r].values[ch].size(), ch < c.channels ? c.length / 2 + 1 : 0u);
        if (want.empty()) continue;
        const double d = relativeDifference(rows[r].values[ch], want);
        EXPECT_LT(d, 1e-4);
        worst = std::max(worst, d);
        worstAboveMilli = std::max(worstAboveMilli, relativeDifference(rows[r].values[ch], want, 1e-3));
      }
    }
  }
  // Single periodograms dip deep at a few bins, where the float transform's
  // rounding is largest against the value: the bins above 1e-3 of the row's
  // largest agree far closer.
  std::printf("largest relative difference against scipy's spectrogram: %.3g (bins above 1e-3 of the row's: %.3g)\n",
              worst, worstAboveMilli);
}

// ---------------------------------------------------------------------------
// Signals of known time-frequency content.

size_t largestBin(const std::vector<double>& v) {
  return static_cast<size_t>(std::max_element(v.begin(), v.end()) - v.begin());
}

TEST(Spectrogram, ChirpPeakFollowsTheInstantaneousFrequency) {
  // x(t) = sin(2 pi (f0 t + (f1 - f0) t^2 / (2 T))), f(t) = f0 + (f1 - f0) t / T.
  const double fs = 16384.0, f0 = 100.0, f1 = 5000.0, duration = 4.0;
  const size_t n = static_cast<size_t>(fs * duration);
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / fs;
    x[i] = static_cast<float>(std::sin(2.0 * kPi * (f0 * t + (f1 - f0) * t * t / (2.0 * duration))));
  }
  for (size_t group : {size_t{1}, size_t{3}}) {
    SCOPED_TRACE("group " + std::to_string(group));
    SpectrogramSetup setup;
    setup.length = 512;
    setup.step = 256;
    setup.sampleRate = fs;
    setup.group = group;
    const std::vector<Row> rows = spectrogramOf({x}, setup);
    ASSERT_EQ(rows.size(), ((n - 512) / 256 + 1) / group);
    const double df = fs / 512.0;
    for (const Row& r : rows) {
      const double instantaneous = f0 + (f1 - f0) * r.time / duration;
      const double peak = static_cast<double>(largestBin(r.values[0])) * df;
      EXPECT_LE(std::fabs(peak - instantaneous), df) << "at t = " << r.time;
    }
  }
}

TEST(Spectrogram, ToneSwitchedOnAppearsInTheRowOfItsTime) {
  // A 300 Hz tone throughout, a 2 kHz tone (bin 250) from t = 2 s on. Row j's
  // segment covers samples 512 j ... 512 j + 1023; row 31, at (31 * 512 +
  // 512) / 8192 = 2 s, is the first with a sample of the tone.
  const double fs = 8192.0;
  std::vector<float> x(8 * 4096);
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / fs;
    const double tone = i >= 16384 ? std::sin(2.0 * kPi * 2000.0 * t) : 0.0;
    x[i] = static_cast<float>(std::sin(2.0 * kPi * 300.0 * t + 0.4) + tone);
  }
  SpectrogramSetup setup;
  setup.length = 1024;
  setup.step = 512;
  setup.sampleRate = fs;
  const std::vector<Row> rows = spectrogramOf({x}, setup);
  ASSERT_EQ(rows.size(), 63u);
  const size_t toneBin = 250;
  size_t first = rows.size();
  for (size_t j = 0; j < rows.size() && first == rows.size(); ++j) {
    const std::vector<double>& v = rows[j].values[0];
    if (v[toneBin] > 1e-3 * v[largestBin(v)]) first = j;
  }
  ASSERT_EQ(first, 31u);
  EXPECT_DOUBLE_EQ(rows[first].time, 2.0);
  // Half the segment holds the tone: about a quarter of the level of a whole one.
  const double whole = rows.back().values[0][toneBin];
  EXPECT_GT(rows[first].values[0][toneBin], 0.1 * whole);
  EXPECT_LT(rows[first].values[0][toneBin], 0.5 * whole);
  EXPECT_NEAR(rows[first + 1].values[0][toneBin], whole, 1e-3 * whole);
}

// ---------------------------------------------------------------------------
// The rows as they go.

TEST(Spectrogram, RowsHandedOnAsTheirSegmentsComplete) {
  struct Case {
    size_t channels, group, segments;
    std::vector<size_t> rowsAfterWrite;  // rows handed on after each write
    size_t rowsAfterFinish, leftOut;
  };
  // One channel transforms segments in pairs: the row of segment 2j waits for 2j + 1.
  const Case cases[] = {
      {1, 1, 5, {0, 2, 2, 4, 4}, 5, 0}, {2, 1, 3, {1, 2, 3}, 3, 0}, {1, 3, 7, {0, 0, 0, 1, 1, 2, 2}, 2, 1},
      {2, 2, 5, {0, 1, 1, 2, 2}, 2, 1}, {1, 2, 3, {0, 1, 1}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("channels " + std::to_string(c.channels) + ", group " + std::to_string(c.group));
    SpectrogramSetup setup;
    setup.length = 16;
    setup.step = 8;
    setup.sampleRate = 100.0;
    setup.channels = c.channels;
    setup.group = c.group;
    size_t handed = 0;
    std::vector<std::vector<double>> rows;
    Spectrogram sg(setup, [&](const SpectrogramRow& r) {
      EXPECT_EQ(r.index, handed);
      ++handed;
      rows.push_back(r.spectrum[0]);
    });
    std::vector<float> a(16), b(16);
    const float* segment[2] = {a.data(), b.data()};
    // The series twice: the second after restart, from a state left mid-group
    // and mid-pair, gives the same rows as the first, from index 0 again.
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass == 0 ? "first series" : "after restart");
      if (pass == 1) sg.restart();
      handed = 0;
      for (size_t s = 0; s < c.segments; ++s) {
        for (size_t i = 0; i < 16; ++i) a[i] = b[i] = static_cast<float>(std::sin(0.3 * double(s * 8 + i)));
        sg.write(segment);
        EXPECT_EQ(handed, c.rowsAfterWrite[s]) << "after segment " << s;
      }
      const SpectrogramTotals t = sg.finish();
      EXPECT_EQ(handed, c.rowsAfterFinish);
      EXPECT_EQ(t.rows, c.rowsAfterFinish);
      EXPECT_EQ(t.segments, c.segments);
      EXPECT_EQ(t.leftOut, c.leftOut);
      EXPECT_EQ(sg.finish().rows, c.rowsAfterFinish);
      EXPECT_THROW(sg.write(segment), std::logic_error);
    }
    ASSERT_EQ(rows.size(), 2 * c.rowsAfterFinish);
    for (size_t r = 0; r < c.rowsAfterFinish; ++r) EXPECT_EQ(rows[r], rows[c.rowsAfterFinish + r]) << "row " << r;
  }
}

TEST(Spectrogram, RefusesSetUpsOutOfRange) {
  SpectrogramSetup good;
  good.length = 64;
  good.step = 32;
  good.sampleRate = 1000.0;
  EXPECT_NO_THROW(Spectrogram(good, [](const SpectrogramRow&) {}));
  struct Case {
    const char* what;
    size_t length, step, channels, group;
    double rate;
  };
  const Case cases[] = {
      {"length no power of two", 48, 16, 1, 1, 1000.0},
      {"length 1", 1, 1, 1, 1, 1000.0},
      {"step 0", 64, 0, 1, 1, 1000.0},
      {"step above length", 64, 65, 1, 1, 1000.0},
      {"no channel", 64, 32, 0, 1, 1000.0},
      {"three channels", 64, 32, 3, 1, 1000.0},
      {"group 0", 64, 32, 1, 0, 1000.0},
      {"rate 0", 64, 32, 1, 1, 0.0},
      {"rate not finite", 64, 32, 1, 1, INFINITY},
  };
  for (const Case& c : cases) {
    SpectrogramSetup s = good;
    s.length = c.length;
    s.step = c.step;
    s.channels = c.channels;
    s.group = c.group;
    s.sampleRate = c.rate;
    EXPECT_THROW(Spectrogram(s, [](const SpectrogramRow&) {}), std::invalid_argument) << c.what;
  }
}

}  // namespace
