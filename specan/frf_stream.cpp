// The frequency-response estimator behind the stream of chunk_stream.h: a
// partial accumulator per chunk, copied from an empty one (the plan made
// once), merged in the series' order.
#include "frf_stream.h"

#include <algorithm>
#include <optional>

#include "stream.h"

namespace specan {
namespace {

namespace engine = spectrum::engine;

constexpr size_t kTokenBytes = size_t(48) << 20;
constexpr size_t kMostTakeParts = 8;

/// Segments per partial: those of stream.h for two channels, fewer for more channels (at least
/// 2, an even count), so that a chunk holds about as many samples whatever the channels.
size_t frfChunkSegments(size_t segment, size_t channels) {
  const size_t two = chunkSegments(segment) * 2 / std::max<size_t>(2, channels);
  return std::max<size_t>(2, two - two % 2);
}

/// Frames per block: a chunk's steps, 4096 to 65536.
size_t frfBlockFrames(const StreamSettings& s, size_t channels) {
  return std::clamp(frfChunkSegments(s.segment, channels) * s.step, size_t(4096), size_t(65536));
}

/// Blocks in flight: two per thread, as many as about 48 MB hold with a chunk
/// each ((K - 1) step + N frames of every channel) and its partial, at least two.
size_t frfTokens(const StreamSettings& s, size_t channels) {
  const size_t span = (frfChunkSegments(s.segment, channels) - 1) * s.step + s.segment;
  const size_t chunkBytes = span * channels * sizeof(float) + (24 * channels + 8) * s.segment;
  const size_t tokenBytes = frfBlockFrames(s, channels) * channels * sizeof(float) + chunkBytes;
  return std::max<size_t>(2, std::min(kTokenBytes / tokenBytes, 2 * static_cast<size_t>(std::max(1, s.threads))));
}

struct FrfPartial : ChunkPartial {
  std::optional<engine::FrfAccumulator> accumulator;
  std::vector<float> scratch;
};

class FrfEstimator : public ChunkEstimator {
 public:
  FrfEstimator(engine::Detrend detrend, engine::FrfAccumulator& total)
      : detrend_(detrend), empty_(total.setup()), total_(total) {}

  std::unique_ptr<ChunkPartial> makePartial() const override { return std::make_unique<FrfPartial>(); }

  void estimate(ChunkPartial& partial, const ChunkSegments& chunk) const override {
    auto& p = static_cast<FrfPartial&>(partial);
    p.accumulator = empty_;
    writeDetrended(chunk, detrend_, p.scratch, *p.accumulator);
  }

  void take(ChunkPartial& partial, size_t part) override {
    auto& p = static_cast<FrfPartial&>(partial);
    // Kept: the next chunk's copy of the empty one reuses its room.
    total_.mergePart(*p.accumulator, part, takeParts());
  }

  size_t takeParts() const override { return std::min<size_t>(kMostTakeParts, total_.setup().responses + 1); }

 private:
  engine::Detrend detrend_;
  const engine::FrfAccumulator empty_;  ///< copied for each chunk: the plan made once
  engine::FrfAccumulator& total_;
};

}  // namespace

StreamTotals streamFrfSeries(const StreamSettings& s, const StreamInput& in, engine::FrfAccumulator& total) {
  const size_t channels = in.picks.size();
  FrfEstimator estimator(s.detrend, total);
  const ChunkPlan plan{frfChunkSegments(s.segment, channels), frfBlockFrames(s, channels), frfTokens(s, channels)};
  return streamChunks(s, in, plan, estimator);
}

}  // namespace specan
