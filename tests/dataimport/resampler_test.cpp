// The segmented conversion equals one converter over the whole stream: the
// cuts, their margins and the batches leave no trace above the converter's
// own precision, whatever the block sizes fed in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dataimport/resampler.h"

namespace {

using dataimport::Resampler;
using dataimport::ResamplerLayout;

/// The resampler's output, interleaved, for the input fed in blocks of `block` frames.
std::vector<float> convertAll(const std::vector<double>& in, unsigned channels, const ResamplerLayout& layout,
                              size_t block, double from, double to) {
  Resampler resampler(from, to, channels, layout);
  std::vector<float> out;
  auto sink = [&](const float* const* planes, size_t frames) {
    for (size_t n = 0; n < frames; ++n)
      for (unsigned c = 0; c < channels; ++c) out.push_back(planes[c][n]);
  };
  const size_t frames = in.size() / channels;
  std::vector<std::vector<double>> planes(channels);
  std::vector<const double*> starts(channels);
  for (size_t k = 0; k < frames; k += block) {
    size_t count = std::min(block, frames - k);
    for (unsigned c = 0; c < channels; ++c) {
      planes[c].clear();
      for (size_t n = k; n < k + count; ++n) planes[c].push_back(in[n * channels + c]);
      starts[c] = planes[c].data();
    }
    resampler.process(starts.data(), count, sink);
  }
  resampler.flush(sink);
  return out;
}

TEST(Resampler, SegmentsEqualOneConverter) {
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0.0, 0.3);
  const unsigned channels = 2;
  const size_t frames = 100000 + 17;
  std::vector<double> in(frames * channels);
  for (size_t n = 0; n < frames; ++n) {
    in[2 * n] = 0.5 * std::sin(0.05 * static_cast<double>(n)) + noise(random);
    in[2 * n + 1] = 0.25 * std::cos(0.31 * static_cast<double>(n));
  }
  struct Case {
    double from, to;
    ResamplerLayout layout;
    size_t block;
  };
  for (const Case& c :
       {Case{48000, 50000, {24 * 500, 24 * 100, 3}, 1000}, Case{48000, 50000, {24 * 2000, 24 * 86, 8}, 8192},
        Case{44100, 50000, {441 * 20, 441 * 5, 4}, 777}, Case{8000, 5000, {8 * 1000, 8 * 300, 2}, 4096},
        // segments shorter than their margin: the margin before reaches back to the start
        Case{48000, 50000, {24 * 2, 24 * 100, 3}, 1000}}) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    std::vector<float> whole = convertAll(in, channels, ResamplerLayout{}, 4096, c.from, c.to);
    std::vector<float> cut = convertAll(in, channels, c.layout, c.block, c.from, c.to);
    // One converter's frame count: the input's duration at the new rate.
    const size_t wholeFrames = whole.size() / channels;
    EXPECT_NEAR(static_cast<double>(wholeFrames), static_cast<double>(frames) * c.to / c.from, 1.0);
    ASSERT_EQ(cut.size(), whole.size());
    // Both are rounded to single precision once, so the cut may move a value
    // by one step of its float besides the converter's own 1e-7.
    double worst = 0;
    for (size_t k = 0; k < whole.size(); ++k) {
      double step = std::nextafter(std::fabs(whole[k]), INFINITY) - std::fabs(whole[k]);
      worst = std::max(worst, std::fabs(double(cut[k]) - double(whole[k])) - step);
    }
    EXPECT_LT(worst, 1e-7);
  }
}

/// Mono noise at nearly full scale with a 50 Hz tone: the cut shows at any
/// frequency, and a margin that leaves out part of the converter's reach errs
/// by about the weight it leaves out.
std::vector<double> loudNoise(size_t frames, double rate) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> noise(-0.5, 0.5);
  std::vector<double> in(frames);
  for (size_t n = 0; n < frames; ++n)
    in[n] = 0.4 * std::sin(2 * 3.14159265358979323846 * 50 * static_cast<double>(n) / rate) + noise(random);
  return in;
}

/// The largest difference between two conversions of the same input, which
/// must have the same number of frames.
double worstDifference(const std::vector<float>& whole, const std::vector<float>& cut) {
  EXPECT_EQ(cut.size(), whole.size());
  double worst = 0;
  for (size_t k = 0; k < std::min(whole.size(), cut.size()); ++k)
    worst = std::max(worst, std::fabs(double(cut[k]) - double(whole[k])));
  return worst;
}

// Downsampling lengthens the converter's reach with the ratio (at 1/200 it is
// about 30000 input frames on either side, at 25/24 about 140): the margins the
// resampler chooses must cover it at every ratio, with segments longer and
// shorter than the margins. Every output frame of the cut stream is the
// continuous one to 1e-6 of full scale.
TEST(Resampler, ChosenMarginsHoldAtEveryRatio) {
  struct Case {
    double from, to;
    size_t segmentFrames;
  };
  for (const Case& c :
       {Case{200000, 1000, 200 * 30}, Case{100000, 1000, 100 * 400}, Case{48000, 1000, 48 * 20},
        Case{48000, 4800, 10 * 300}, Case{48000, 12000, 4 * 3000}, Case{48000, 24000, 2 * 50},
        Case{48000, 50000, 24 * 7}, Case{8000, 16000, 3000}, Case{8000, 32000, 40}, Case{8000, 64000, 1000}}) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    const ResamplerLayout layout = Resampler::layoutWith(c.from, c.to, c.segmentFrames);
    ASSERT_GT(layout.segmentFrames, 0U);
    // six boundaries past the first segment's margin, and a part of a period at the end
    const size_t frames = 6 * layout.segmentFrames + 2 * layout.marginFrames + 7;
    const std::vector<double> in = loudNoise(frames, c.from);
    std::vector<float> whole = convertAll(in, 1, ResamplerLayout{}, 4096, c.from, c.to);
    EXPECT_NEAR(static_cast<double>(whole.size()), static_cast<double>(frames) * c.to / c.from, 1.0);
    EXPECT_LT(worstDifference(whole, convertAll(in, 1, layout, 4099, c.from, c.to)), 1e-6);
  }
}

// The layout of an import, at its own boundaries: 192 kHz and 48 kHz to 1 kHz
// erred by up to 2e-3 around each of them with margins of 2048 frames, and
// 48 kHz to 50 kHz, the common case, must stay segmented and exact.
TEST(Resampler, DefaultLayoutEqualsOneConverterAcrossItsBoundaries) {
  for (const auto& [from, to] : {std::pair{192000.0, 1000.0}, {48000.0, 1000.0}, {48000.0, 50000.0}}) {
    SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
    const ResamplerLayout layout = Resampler::defaultLayout(from, to);
    ASSERT_GT(layout.segmentFrames, 0U);
    const size_t frames = 3 * layout.segmentFrames + layout.segmentFrames / 2;
    const std::vector<double> in = loudNoise(frames, from);
    std::vector<float> whole = convertAll(in, 1, ResamplerLayout{}, 65536, from, to);
    EXPECT_LT(worstDifference(whole, convertAll(in, 1, layout, 65536, from, to)), 1e-6);
  }
}

}  // namespace
