// The segments of a continuous series, cut as its blocks arrive.
#include "engine/segmenter.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace spectrum::engine {

size_t overlapPoints(size_t length, int percent) {
  if (percent < 0 || percent > 100) throw std::invalid_argument("overlap percent outside 0 ... 100");
  return length * static_cast<size_t>(percent) / 100;
}

size_t segmentStep(size_t length, int percent) { return length - overlapPoints(length, percent); }

Segmenter::Segmenter(const SegmenterSetup& setup, Sink sink) : setup_(setup), sink_(std::move(sink)) {
  if (setup.length < 1) throw std::invalid_argument("segment length below 1");
  if (setup.step < 1 || setup.step > setup.length) throw std::invalid_argument("segment step outside 1 ... length");
  if (setup.channels < 1) throw std::invalid_argument("no channel to segment");
  if (!sink_) throw std::invalid_argument("no sink for the segments");
  buffers_.assign(setup.channels, std::vector<float>(setup.length, 0.0f));
  for (const std::vector<float>& buffer : buffers_) views_.push_back(buffer.data());
}

// The buffers always start at the next segment's first sample. Each block
// fills them up to a whole segment, which is handed on; the samples the next
// segment shares with it (length - step) then move to the front.
template <class Read>
void Segmenter::write(size_t frames, Read read) {
  if (finished_) throw std::logic_error("segmenter written after finish");
  const size_t length = setup_.length;
  const size_t kept = length - setup_.step;
  size_t done = 0;
  while (done < frames) {
    const size_t take = std::min(frames - done, length - filled_);
    for (size_t c = 0; c < setup_.channels; ++c) {
      float* to = buffers_[c].data() + filled_;
      for (size_t j = 0; j < take; ++j) to[j] = read(c, done + j);
    }
    filled_ += take;
    done += take;
    if (filled_ < length) break;
    handOn(0);
    for (std::vector<float>& buffer : buffers_)
      std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(setup_.step), buffer.end(), buffer.begin());
    filled_ = kept;
  }
  totals_.samples += frames;
}

void Segmenter::writeInterleaved(const float* frameData, size_t frames) {
  const size_t channels = setup_.channels;
  write(frames, [frameData, channels](size_t c, size_t f) { return frameData[f * channels + c]; });
}

void Segmenter::writeChannels(const float* const* channelData, size_t frames) {
  write(frames, [channelData](size_t c, size_t f) { return channelData[c][f]; });
}

void Segmenter::handOn(size_t padding) {
  Segment segment;
  segment.index = totals_.segments;
  segment.start = totals_.segments * static_cast<uint64_t>(setup_.step);
  segment.length = setup_.length;
  segment.padding = padding;
  segment.channels = setup_.channels;
  segment.samples = views_.data();
  sink_(segment);
  ++totals_.segments;
}

SegmenterTotals Segmenter::finish() {
  if (finished_) return totals_;
  finished_ = true;
  // After a segment the buffers hold the samples it shares with the next;
  // the rest belong to no segment yet.
  const size_t shared = totals_.segments > 0 ? setup_.length - setup_.step : 0;
  const size_t fresh = filled_ - shared;
  if (fresh == 0) return totals_;
  if (setup_.tail == TailMode::drop) {
    totals_.dropped = fresh;
    return totals_;
  }
  for (std::vector<float>& buffer : buffers_)
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(filled_), buffer.end(), 0.0f);
  totals_.padding = setup_.length - filled_;
  handOn(totals_.padding);
  return totals_;
}

}  // namespace spectrum::engine
