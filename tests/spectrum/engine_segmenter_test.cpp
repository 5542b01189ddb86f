// The continuous mode of the engine: segments cut from a series written in
// blocks, the filter carried from block to block, per-segment detrending.
#include "engine/continuous_filter.h"
#include "engine/detrend.h"
#include "engine/segmenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/filter.h"

namespace {

using spectrum::engine::ContinuousFilter;
using spectrum::engine::Detrend;
using spectrum::engine::Segment;
using spectrum::engine::Segmenter;
using spectrum::engine::SegmenterSetup;
using spectrum::engine::SegmenterTotals;
using spectrum::engine::TailMode;

using Channels = std::vector<std::vector<float>>;

uint32_t bitsOf(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return u;
}

float floatOfBits(uint32_t u) {
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}

// A segment as a test keeps it: its start, its padding and a copy of every channel.
struct CutSegment {
  uint64_t start = 0;
  size_t padding = 0;
  Channels samples;
  bool operator==(const CutSegment& o) const {
    return start == o.start && padding == o.padding && samples == o.samples;
  }
};

CutSegment copyOf(const Segment& s) {
  CutSegment cut{s.start, s.padding, Channels(s.channels)};
  for (size_t c = 0; c < s.channels; ++c) cut.samples[c].assign(s.channel(c), s.channel(c) + s.length);
  return cut;
}

// The segments of the whole series at once: starts 0, step, 2 step ... while
// a whole segment fits, then (pad) the next start's samples and zeros when
// some sample is in none of them.
std::vector<CutSegment> cutAtOnce(const Channels& series, size_t length, size_t step, TailMode tail) {
  const size_t n = series[0].size();
  std::vector<CutSegment> cuts;
  size_t start = 0;
  for (; start + length <= n; start += step) {
    CutSegment cut{start, 0, {}};
    for (const std::vector<float>& x : series) cut.samples.emplace_back(x.begin() + start, x.begin() + start + length);
    cuts.push_back(cut);
  }
  const size_t covered = cuts.empty() ? 0 : start - step + length;
  if (tail == TailMode::pad && covered < n) {
    CutSegment cut{start, length - (n - start), {}};
    for (const std::vector<float>& x : series) {
      std::vector<float> samples(x.begin() + start, x.end());
      samples.resize(length, 0.0f);
      cut.samples.push_back(samples);
    }
    cuts.push_back(cut);
  }
  return cuts;
}

// Writes the series in blocks of `block` frames, interleaved or channel by channel.
std::vector<CutSegment> cutInBlocks(const Channels& series, const SegmenterSetup& setup, size_t block, bool interleaved,
                                    SegmenterTotals* totals) {
  std::vector<CutSegment> cuts;
  Segmenter segmenter(setup, [&cuts](const Segment& s) { cuts.push_back(copyOf(s)); });
  const size_t n = series[0].size();
  for (size_t at = 0; at < n; at += block) {
    const size_t frames = std::min(block, n - at);
    if (interleaved) {
      std::vector<float> frameData;
      for (size_t f = 0; f < frames; ++f)
        for (const std::vector<float>& x : series) frameData.push_back(x[at + f]);
      segmenter.writeInterleaved(frameData.data(), frames);
    } else {
      std::vector<const float*> channelData;
      for (const std::vector<float>& x : series) channelData.push_back(x.data() + at);
      segmenter.writeChannels(channelData.data(), frames);
    }
  }
  *totals = segmenter.finish();
  return cuts;
}

Channels randomSeries(size_t channels, size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  Channels series(channels, std::vector<float>(n));
  for (std::vector<float>& x : series)
    for (float& v : x) v = value(gen);
  return series;
}

// noverlap = floor(length * pct / 100), worked out by hand.
TEST(EngineSegmenterTest, OverlapInPointsIsTheFloorOfThePercentage) {
  struct Case {
    size_t length;
    int percent;
    size_t noverlap;
  };
  const Case cases[] = {{16, 0, 0},   {16, 33, 5},     {16, 50, 8},           {16, 75, 12},          {16, 95, 15},
                        {64, 95, 60}, {1024, 95, 972}, {1048576, 95, 996147}, {1048576, 50, 524288}, {16, 100, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " points, " + std::to_string(c.percent) + "%");
    EXPECT_EQ(spectrum::engine::overlapPoints(c.length, c.percent), c.noverlap);
    EXPECT_EQ(spectrum::engine::segmentStep(c.length, c.percent), c.length - c.noverlap);
  }
}

// Whatever the blocks the series arrives in, the segments are those cut
// from the whole series at once, in order, on every channel.
TEST(EngineSegmenterTest, SegmentsEqualThoseOfTheWholeSeriesForAnyBlocks) {
  struct Overlap {
    size_t length, step;  // step from the overlap: 0, 50, 75, 95 %
  };
  const Overlap overlaps[] = {{16, 16}, {16, 8}, {16, 4}, {16, 1}, {64, 64}, {64, 32}, {64, 16}, {64, 4}};
  const size_t blocks[] = {1, 3, 15, 16, 17, 255, 1001};
  const Channels series = randomSeries(2, 1001, 11);
  for (const Overlap& o : overlaps)
    for (TailMode tail : {TailMode::drop, TailMode::pad}) {
      const std::vector<CutSegment> expected = cutAtOnce(series, o.length, o.step, tail);
      for (size_t block : blocks)
        for (bool interleaved : {true, false}) {
          SCOPED_TRACE("length " + std::to_string(o.length) + ", step " + std::to_string(o.step) + ", block " +
                       std::to_string(block) + (interleaved ? ", interleaved" : ", by channel") +
                       (tail == TailMode::pad ? ", pad" : ", drop"));
          SegmenterTotals totals;
          const std::vector<CutSegment> cuts =
              cutInBlocks(series, {o.length, o.step, 2, tail}, block, interleaved, &totals);
          ASSERT_EQ(cuts.size(), expected.size());
          for (size_t k = 0; k < cuts.size(); ++k) EXPECT_TRUE(cuts[k] == expected[k]) << "segment " << k;
          EXPECT_EQ(totals.segments, expected.size());
          EXPECT_EQ(totals.samples, 1001u);
        }
    }
}

// The counts of segments, dropped samples and padding, worked out by hand:
// floor((N - L) / step) + 1 segments covering (count - 1) step + L samples.
TEST(EngineSegmenterTest, CountsOfSegmentsDroppedAndPaddedSamples) {
  struct Case {
    size_t n, length, step;
    uint64_t segments, dropped;        // drop
    uint64_t paddedSegments, padding;  // pad
  };
  const Case cases[] = {
      {100, 16, 8, 11, 4, 12, 4},         // last start 80, covers 96; the padded one at 88 holds 12
      {100, 16, 4, 22, 0, 22, 0},         // last start 84 covers all 100
      {100, 16, 1, 85, 0, 85, 0},         //
      {100, 16, 16, 6, 4, 7, 12},         // covers 96; the padded one at 96 holds 4
      {15, 16, 16, 0, 15, 1, 1},          // shorter than a segment
      {16, 16, 8, 1, 0, 1, 0},            //
      {0, 16, 8, 0, 0, 0, 0},             // nothing written
      {2000, 1024, 52, 19, 40, 20, 12},   // 95 %: last start 936 covers 1960; the padded one at 988 holds 1012
      {2000, 1024, 687, 2, 289, 3, 398},  // 33 %: covers 1711; the padded one at 1374 holds 626
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("N " + std::to_string(c.n) + ", length " + std::to_string(c.length) + ", step " +
                 std::to_string(c.step));
    const Channels series(1, std::vector<float>(c.n, 1.0f));
    for (TailMode tail : {TailMode::drop, TailMode::pad}) {
      SegmenterTotals totals;
      cutInBlocks(series, {c.length, c.step, 1, tail}, 7, false, &totals);
      const bool pad = tail == TailMode::pad;
      EXPECT_EQ(totals.segments, pad ? c.paddedSegments : c.segments);
      EXPECT_EQ(totals.dropped, pad ? 0u : c.dropped);
      EXPECT_EQ(totals.padding, pad ? c.padding : 0u);
    }
  }
}

TEST(EngineSegmenterTest, RefusesAnImpossibleSetUp) {
  auto sink = [](const Segment&) {};
  EXPECT_THROW(Segmenter({0, 1, 1, TailMode::drop}, sink), std::invalid_argument);
  EXPECT_THROW(Segmenter({16, 0, 1, TailMode::drop}, sink), std::invalid_argument);
  EXPECT_THROW(Segmenter({16, 17, 1, TailMode::drop}, sink), std::invalid_argument);
  EXPECT_THROW(Segmenter({16, 8, 0, TailMode::drop}, sink), std::invalid_argument);
  EXPECT_THROW(spectrum::engine::overlapPoints(16, 101), std::invalid_argument);
}

// The reference vectors of tests/data/gen_continuous_segments.py.
struct References {
  std::vector<std::string> segmentLines;
  filter::Design lowpass;
  std::vector<float> input;
  std::vector<double> output;
};

References readReferences() {
  std::ifstream in(std::string(SUITE_TEST_DATA) + "/continuous_segments.txt");
  References refs;
  refs.lowpass.kind = filter::Kind::lowpass;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string tag;
    fields >> tag;
    if (tag == "segments") refs.segmentLines.push_back(line.substr(tag.size()));
    if (tag == "section") {
      const size_t k = static_cast<size_t>(refs.lowpass.sections++);
      uint32_t a, b, c;
      fields >> std::hex >> a >> b >> c;
      refs.lowpass.A[k] = floatOfBits(a);
      refs.lowpass.B[k] = floatOfBits(b);
      refs.lowpass.C[k] = floatOfBits(c);
    }
    size_t n = 0;
    if (tag == "input" && fields >> n)
      for (uint32_t u; refs.input.size() < n && fields >> std::hex >> u;) refs.input.push_back(floatOfBits(u));
    if (tag == "output" && fields >> n)
      for (double v; refs.output.size() < n && fields >> v;) refs.output.push_back(v);
  }
  return refs;
}

// scipy.signal's spectrogram (drop) and stft with padding (pad) start their
// segments where the segmenter does, for the overlap in points of the same percentage.
TEST(EngineSegmenterTest, SegmentStartsAreThoseOfScipy) {
  const References refs = readReferences();
  ASSERT_EQ(refs.segmentLines.size(), 30u);
  for (const std::string& line : refs.segmentLines) {
    SCOPED_TRACE(line.substr(0, 40));
    std::istringstream fields(line);
    size_t n, length, count;
    int percent;
    std::string tail;
    fields >> n >> length >> percent >> tail >> count;
    std::vector<uint64_t> expected(count);
    for (uint64_t& start : expected) fields >> start;
    ASSERT_TRUE(fields);
    std::vector<uint64_t> starts;
    Segmenter segmenter(
        {length, spectrum::engine::segmentStep(length, percent), 1, tail == "pad" ? TailMode::pad : TailMode::drop},
        [&starts](const Segment& s) { starts.push_back(s.start); });
    const std::vector<float> series(n, 0.0f);
    segmenter.writeChannels(std::vector<const float*>{series.data()}.data(), n);
    segmenter.finish();
    EXPECT_EQ(starts, expected);
  }
}

// A first-order recursion checked by hand: y(t) = 0.25 [u(t) + 2u(t-1) + u(t-2)] + 0.5 y(t-1)
// (A = 0.25, B = -0.5, C = 0). From rest, a unit step gives y(0) = 0.25 and
// y(t) = 2 - 2.25 * 2^-t from t = 1 on, every value exact in float.
TEST(EngineFilterTest, StartsFromRestAsTheHandRecursion) {
  filter::Design d;
  d.kind = filter::Kind::lowpass;
  d.sections = 1;
  d.A[0] = 0.25f;
  d.B[0] = -0.5f;
  d.C[0] = 0.0f;
  for (size_t block : {1u, 3u, 20u}) {
    SCOPED_TRACE("block " + std::to_string(block));
    ContinuousFilter continuous(d);
    std::vector<float> y(20, 1.0f);
    for (size_t at = 0; at < y.size(); at += block) continuous.run(y.data() + at, std::min(block, y.size() - at));
    EXPECT_EQ(y[0], 0.25f);
    for (size_t t = 1; t < y.size(); ++t) EXPECT_EQ(y[t], 2.0f - 2.25f * std::ldexp(1.0f, -static_cast<int>(t))) << t;
    EXPECT_EQ(continuous.samplesFiltered(), 20u);
  }
}

// Over blocks of any size the carried history gives the output of one run
// from rest over the whole series, bit for bit, for every kind of design and
// section counts that span more than one pass of the cascade.
TEST(EngineFilterTest, BlocksGiveTheWholeSeriesFilteredAtOnce) {
  struct Case {
    char letter;
    filter::Kind kind;
    int16_t sections;
  };
  const Case cases[] = {{'L', filter::Kind::lowpass, 1},
                        {'L', filter::Kind::lowpass, 6},
                        {'H', filter::Kind::highpass, 5},
                        {'B', filter::Kind::bandpass, 3},
                        {'S', filter::Kind::bandstop, 9}};
  const float dt = 0.001f;
  const std::vector<float> series = randomSeries(1, 5000, 3)[0];
  std::mt19937 gen(5);
  std::uniform_int_distribution<size_t> randomBlock(1, 700);
  for (const Case& c : cases) {
    std::vector<float> whole = series;
    filter::FILTER(c.kind, 60.0f, 40.0f, 120.0f, c.sections, dt, static_cast<int32_t>(whole.size()), whole.data());
    for (size_t block : {1u, 2u, 5u, 333u, 4096u, 0u}) {
      SCOPED_TRACE(std::string(1, c.letter) + std::to_string(c.sections) + ", block " +
                   (block ? std::to_string(block) : "random"));
      ContinuousFilter continuous(filter::design(c.kind, 60.0f, 40.0f, 120.0f, c.sections, dt));
      std::vector<float> y = series;
      for (size_t at = 0; at < y.size();) {
        const size_t size = std::min(block ? block : randomBlock(gen), y.size() - at);
        continuous.run(y.data() + at, size);
        at += size;
      }
      size_t differing = 0;
      for (size_t i = 0; i < y.size(); ++i) differing += bitsOf(y[i]) != bitsOf(whole[i]);
      EXPECT_EQ(differing, 0u);
    }
  }
}

// The low-pass sections of scipy's butter(4, 0.1) run as this system's
// sections agree with scipy.signal.sosfilt from rest: the same sign of the
// feedback terms and the same start.
TEST(EngineFilterTest, AgreesWithScipySosfilt) {
  const References refs = readReferences();
  ASSERT_EQ(refs.lowpass.sections, 2);
  ASSERT_EQ(refs.input.size(), 400u);
  ASSERT_EQ(refs.output.size(), 400u);
  ContinuousFilter continuous(refs.lowpass);
  std::vector<float> y = refs.input;
  for (size_t at = 0; at < y.size(); at += 7) continuous.run(y.data() + at, std::min<size_t>(7, y.size() - at));
  double largest = 0.0;
  for (double v : refs.output) largest = std::max(largest, std::abs(v));
  for (size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i], refs.output[i], 1e-6 * largest) << i;
}

// One low-pass section with complex poles has |p|^2 = C, so the estimate is
// ceil(ln(fraction) / ln(sqrt(C))), within one sample: the estimate takes the
// poles from an iteration, which may tip the ceiling. A section with |p| = 1.1
// never settles.
TEST(EngineFilterTest, SettlingFromTheLargestPole) {
  for (float fc : {5.0f, 50.0f, 200.0f}) {
    const filter::Design d = filter::design(filter::Kind::lowpass, fc, 0.0f, 0.0f, 1, 0.001f);
    ASSERT_LT(static_cast<double>(d.B[0]) * d.B[0], 4.0 * d.C[0]);  // complex poles
    for (double fraction : {1e-3, 1e-6}) {
      const double expected = std::ceil(std::log(fraction) / std::log(std::sqrt(static_cast<double>(d.C[0]))));
      const spectrum::engine::Settling s = spectrum::engine::settlingEstimate(d, fraction);
      EXPECT_TRUE(s.settles);
      EXPECT_NEAR(static_cast<double>(s.samples), expected, 1.0) << fc << " Hz, " << fraction;
    }
  }
  EXPECT_TRUE(spectrum::engine::settlingEstimate(filter::Design{}).settles);
  EXPECT_EQ(spectrum::engine::settlingEstimate(filter::Design{}).samples, 0u);
  filter::Design unstable;
  unstable.kind = filter::Kind::lowpass;
  unstable.sections = 1;
  unstable.A[0] = 1.0f;
  unstable.C[0] = 1.21f;  // poles +-1.1i
  EXPECT_FALSE(spectrum::engine::settlingEstimate(unstable).settles);
}

// x(i) = 3 + beta i, exact in float: the line removed leaves exact zeros, the
// mean removed x(i) - (3 + beta (n - 1) / 2), and nothing leaves x.
TEST(EngineDetrendTest, ALineLeavesZerosAndItsMeanRemovedItsSlope) {
  for (size_t n : {2u, 16u, 1000u, 4096u})
    for (float beta : {0.25f, -0.125f}) {
      SCOPED_TRACE(std::to_string(n) + " points, slope " + std::to_string(beta));
      std::vector<float> line(n);
      for (size_t i = 0; i < n; ++i) line[i] = 3.0f + beta * static_cast<float>(i);
      const float mean = 3.0f + beta * static_cast<float>(n - 1) / 2.0f;
      std::vector<float> none = line, centred = line, flat = line;
      spectrum::engine::detrendSegment(Detrend::none, none.data(), n);
      spectrum::engine::detrendSegment(Detrend::mean, centred.data(), n);
      spectrum::engine::detrendSegment(Detrend::linear, flat.data(), n);
      EXPECT_EQ(none, line);
      for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(centred[i], line[i] - mean) << i;
        EXPECT_EQ(flat[i], 0.0f) << i;
      }
    }
}

// A constant's mean removed leaves exact zeros: the pairwise sums of equal
// values and of multiples of 0.75 are exact.
TEST(EngineDetrendTest, TheMeanOfAConstantLeavesZeros) {
  struct Case {
    size_t n;
    float value;
  };
  const Case cases[] = {{1, 0.1f}, {16, 0.1f}, {1u << 20, 0.1f}, {1000, 0.75f}, {65537, -0.75f}};
  for (const Case& c : cases) {
    std::vector<float> x(c.n, c.value);
    spectrum::engine::detrendSegment(Detrend::mean, x.data(), c.n);
    EXPECT_EQ(std::count(x.begin(), x.end(), 0.0f), static_cast<std::ptrdiff_t>(c.n)) << c.n;
  }
}

// x(i) = i^2 = d^2 + 2 c d + c^2 with d = i - c, c = (n - 1) / 2: the line
// takes 2 c d + c^2 and the mean of d^2, (n^2 - 1) / 12, so the residual is
// d^2 - (n^2 - 1) / 12.
TEST(EngineDetrendTest, AParabolaLeavesItsClosedFormResidual) {
  for (size_t n : {3u, 16u, 257u, 4096u}) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = static_cast<float>(i * i);
    spectrum::engine::detrendSegment(Detrend::linear, x.data(), n);
    const double count = static_cast<double>(n);
    const double c = (count - 1.0) / 2.0;
    for (size_t i = 0; i < n; ++i) {
      const double d = static_cast<double>(i) - c;
      EXPECT_NEAR(x[i], d * d - (count * count - 1.0) / 12.0, 1e-7 * count * count) << n << " points, " << i;
    }
  }
}

}  // namespace
