// The Welch estimator behind the stream of chunk_stream.h: a partial
// accumulator per chunk, merged in the series' order.
#include "stream.h"

#include <algorithm>
#include <optional>

namespace specan {
namespace {

namespace engine = spectrum::engine;

constexpr size_t kLongestBlock = size_t(1) << 16;
constexpr size_t kShortestBlock = size_t(1) << 12;
constexpr size_t kChunkPoints = size_t(1) << 17;
constexpr size_t kTokenBytes = size_t(32) << 20;

/// A chunk's partial accumulator (made once, reset for every use) and its detrended segment.
struct WelchPartial : ChunkPartial {
  std::optional<engine::WelchAccumulator> accumulator;
  std::vector<float> scratch;
};

class WelchEstimator : public ChunkEstimator {
 public:
  WelchEstimator(engine::Detrend detrend, engine::WelchAccumulator& total) : detrend_(detrend), total_(total) {}

  std::unique_ptr<ChunkPartial> makePartial() const override { return std::make_unique<WelchPartial>(); }

  void estimate(ChunkPartial& partial, const ChunkSegments& chunk) const override {
    auto& p = static_cast<WelchPartial&>(partial);
    if (p.accumulator)
      p.accumulator->reset();
    else
      p.accumulator.emplace(total_.setup());
    writeDetrended(chunk, detrend_, p.scratch, *p.accumulator);
  }

  void take(ChunkPartial& partial, size_t) override {
    total_.merge(std::move(*static_cast<WelchPartial&>(partial).accumulator));
  }

 private:
  engine::Detrend detrend_;
  engine::WelchAccumulator& total_;
};

}  // namespace

size_t chunkSegments(size_t segment) { return std::max<size_t>(2, kChunkPoints / segment); }

size_t blockFrames(const StreamSettings& s) {
  return std::clamp(chunkSegments(s.segment) * s.step, kShortestBlock, kLongestBlock);
}

size_t streamTokens(const StreamSettings& s, size_t channels) {
  // A token's block, the chunks it completes (at most two, a block being no
  // longer than a chunk's steps) and their partials (about 8 N doubles each).
  const size_t chunkBytes = chunkSegments(s.segment) * channels * s.segment * sizeof(float) + 64 * s.segment;
  const size_t tokenBytes = blockFrames(s) * channels * sizeof(float) + 2 * chunkBytes;
  const size_t byMemory = kTokenBytes / tokenBytes;
  return std::max<size_t>(2, std::min(byMemory, 2 * static_cast<size_t>(std::max(1, s.threads))));
}

StreamTotals streamSeries(const StreamSettings& s, const StreamInput& in, engine::WelchAccumulator& total) {
  WelchEstimator estimator(s.detrend, total);
  const ChunkPlan plan{chunkSegments(s.segment), blockFrames(s), streamTokens(s, in.picks.size())};
  const StreamTotals totals = streamChunks(s, in, plan, estimator);
  total.endSeries();
  return totals;
}

}  // namespace specan
