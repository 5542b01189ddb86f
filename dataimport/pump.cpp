// The pump of an import: source, blocks, sink.
#include "pump.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace dataimport {
namespace {

using readers::SampleSource;

/// Refuses the first value of the block that is not finite or beyond single precision.
template <typename In>
[[noreturn]] void refuseValue(const SampleSource& source, const In* block, size_t frames, int64_t firstFrame,
                              const Picking& picking, double scale) {
  for (size_t n = 0; n < frames; ++n) {
    for (size_t k = 0; k < picking.positions.size(); ++k) {
      double raw = static_cast<double>(block[n * picking.width + static_cast<size_t>(picking.positions[k])]);
      double v = raw * scale;
      if (std::fabs(v) <= static_cast<double>(FLT_MAX)) continue;
      char value[40];
      std::snprintf(value, sizeof value, "%.9g", v);
      std::string what = std::isnan(raw)   ? "the value is NaN"
                         : std::isinf(raw) ? "the value is infinite"
                                           : std::string("the value ") + value + " is beyond single precision";
      throw Refusal(source.where(firstFrame + static_cast<int64_t>(n), picking.inputChannels[k]) + ": " + what);
    }
  }
  throw Refusal("a value beyond single precision");
}

/// to[n * toStep] = from[n * fromStep] * scale for n < frames; nonzero when a
/// value does not fit single precision (NaN fails the comparison too; one
/// test per block keeps the loop branch-free).
template <typename In, typename T>
inline unsigned scaleChecked(const In* from, size_t fromStep, T* to, size_t toStep, size_t frames, double scale) {
  unsigned unfit = 0;
  const double limit = static_cast<double>(FLT_MAX);
  for (size_t n = 0; n < frames; ++n) {
    double v = static_cast<double>(from[n * fromStep]) * scale;
    unfit |= std::fabs(v) <= limit ? 0u : 1u;
    to[n * toStep] = static_cast<T>(v);
  }
  return unfit;
}

/// scaleChecked with steps the compiler knows, so that the common layouts get loops of their own.
template <size_t FromStep, size_t ToStep, typename In, typename T>
unsigned scaleCheckedBy(const In* from, T* to, size_t frames, double scale) {
  return scaleChecked(from, FromStep, to, ToStep, frames, scale);
}

/// How picked values are laid out: frame after frame, or channel after channel.
enum class Layout { interleaved, planar };

/// The values of the picked channels, scaled, checked to fit single precision.
template <typename In, typename Out>
void pickAndCheck(const SampleSource& source, const In* block, size_t frames, int64_t firstFrame,
                  const Picking& picking, double scale, Out& out, Layout layout) {
  const std::vector<int>& positions = picking.positions;
  const size_t width = picking.width;
  const size_t picked = positions.size();
  out.resize(frames * picked);
  unsigned unfit = 0;
  if (layout == Layout::interleaved && picked == width && (picked == 1 || (positions[0] == 0 && positions[1] == 1))) {
    unfit = scaleCheckedBy<1, 1>(block, out.data(), frames * picked, scale);
  } else {
    // Position of frame n, channel k: n * step + k * stride.
    const size_t step = layout == Layout::planar ? 1 : picked;
    const size_t stride = layout == Layout::planar ? frames : 1;
    for (size_t k = 0; k < picked; ++k) {
      const In* from = block + positions[k];
      auto* to = out.data() + k * stride;
      unfit |= width == 2 && step == 1 ? scaleCheckedBy<2, 1>(from, to, frames, scale)
                                       : scaleChecked(from, width, to, step, frames, scale);
    }
  }
  if (unfit != 0) refuseValue(source, block, frames, firstFrame, picking, scale);
}

/// Checks single-precision values read as they are stored: none may be NaN or infinite.
void checkFloats(const SampleSource& source, const PlacedBuffer<float>& block, int64_t firstFrame,
                 const Picking& picking) {
  // NaN fails the comparison too; one test per block keeps the loop branch-free.
  unsigned unfit = 0;
  for (float v : block) unfit |= std::fabs(v) <= FLT_MAX ? 0u : 1u;
  if (unfit != 0) refuseValue(source, block.data(), block.size() / picking.width, firstFrame, picking, 1.0);
}

/// Fills the blocks of a pump, on the reading thread.
class BlockReader {
 public:
  BlockReader(SampleSource& source, const ImportPlan& plan) : source_(source), plan_(plan) {}

  /// The next block, read, picked and checked; false at the end of the input.
  bool read(Block& b) {
    const size_t width = plan_.picking.width;
    switch (plan_.reading) {
      case Reading::storedFloats:
        b.floats.resize(plan_.blockFrames * width);
        b.frames = source_.readFloats(b.floats.data(), plan_.blockFrames);
        b.floats.resize(b.frames * width);
        if (b.frames == 0) return false;
        checkFloats(source_, b.floats, frames_, plan_.picking);
        break;
      case Reading::floats:
        b.rawFloats.resize(plan_.blockFrames * width);
        b.frames = source_.readFloats(b.rawFloats.data(), plan_.blockFrames);
        if (b.frames == 0) return false;
        pick(b, b.rawFloats.data());
        break;
      case Reading::doubles:
        b.frames = source_.read(b.raw, plan_.blockFrames);
        if (b.frames == 0) return false;
        pick(b, b.raw.data());
        break;
    }
    frames_ += static_cast<int64_t>(b.frames);
    b.progress = source_.progress();
    return true;
  }

 private:
  template <typename In>
  void pick(Block& b, const In* raw) {
    const Layout layout = plan_.delivery == Delivery::resampled ? Layout::planar : Layout::interleaved;
    if (plan_.delivery == Delivery::floats)
      pickAndCheck(source_, raw, b.frames, frames_, plan_.picking, plan_.scale, b.floats, layout);
    else
      pickAndCheck(source_, raw, b.frames, frames_, plan_.picking, plan_.scale, b.values, layout);
  }

  SampleSource& source_;
  const ImportPlan& plan_;
  int64_t frames_ = 0;  ///< the frames read before the block being filled
};

}  // namespace

int64_t pumpBlocks(SampleSource& source, const ImportPlan& plan, const std::string& inputPath, const BlockSink& sink) {
  BlockReader reader(source, plan);
  ReadAhead ahead([&](Block& b) { return aboutInput(inputPath, [&] { return reader.read(b); }); });
  int64_t frames = 0;
  while (const Block* b = ahead.next()) {
    frames += static_cast<int64_t>(b->frames);
    sink(*b);
  }
  return frames;
}

}  // namespace dataimport
