// The segmented conversion equals one converter over the whole stream: the
// cuts, their margins and the batches leave no trace above the converter's
// own precision, whatever the block sizes fed in.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "resampler.h"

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
        Case{44100, 50000, {441 * 20, 441 * 5, 4}, 777}, Case{8000, 5000, {8 * 1000, 8 * 300, 2}, 4096}}) {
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

}  // namespace
