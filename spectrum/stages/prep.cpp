// The record pass (PREP1, PREP2) on one record at a time: every record of the
// data file converted, measured, filtered and freed of its mean or trend, and
// its ordered step (the finite checks, the progress line, the file sums).
#include "prep.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "common/coeffile.h"
#include "common/datafile.h"
#include "common/fields.h"
#include "common/filter.h"
#include "engine/stats.h"
#include "engine/vector_clones.h"
#include "record_pipeline.h"

namespace spectrum {

using fields::Line;

/// What one channel needs to prepare its records: its options, conversion and filter.
struct RecordPreparer::ChannelWork {
  // Points into the caller's RecordPassInput, as in_ does, so that input must outlive the
  // preparer.
  const ChannelOptions* options;
  float factor;
  // Read by convert in mode O alone.
  coeffile::CoefSet coefficients;
  filter::Design design;
  // Filtering changes a cascade's state, so threads working at the same time must each have their
  // own; prepareChannel picks it by worker number.
  std::vector<filter::Cascade> cascades;  ///< one per worker thread
  std::vector<RecordValues> squares;      ///< one per worker thread: the squares of the record it prepares
};

namespace {

using ChannelWork = RecordPreparer::ChannelWork;

/// The value of one count: volts, then the polynomial in mode O.
inline float convert(int16_t count, const ChannelWork& ch) {
  float v = static_cast<float>(count) * ch.factor;
  if (ch.options->conversion != Conversion::other) return v;
  return coeffile::apply(ch.coefficients, v);
}

/// Sample i of channel c of a record of `channels` interleaved channels.
inline float sampleValue(const uint8_t* bytes, bool realSamples, int channels, int c, size_t i, const ChannelWork& ch) {
  // Channels alternate sample by sample: with 2 channels, sample 3 of channel 1 is element 7,
  // which starts at byte 14 for counts and at byte 28 for reals.
  const size_t at = static_cast<size_t>(channels) * i + static_cast<size_t>(c);
  // Real samples are taken as they stand; neither the factor nor the polynomial is applied to
  // them.
  if (realSamples) return datafile::getFloat(&bytes[4 * at]);
  return convert(datafile::getInt16(&bytes[2 * at]), ch);
}

/// Counts of channel c times volts per count, for a little-endian host: the
/// same product as convert, in a loop without branches.
VECTOR_CLONES void countsToVolts(const uint8_t* bytes, int channels, int c, float factor, float* x, int32_t n) {
  const size_t stride = static_cast<size_t>(channels);
  for (int32_t i = 0; i < n; ++i) {
    int16_t count;
    // Copying the two bytes avoids a misaligned read, since the buffer is only known to be bytes.
    // It keeps the host's byte order, so convertChannel calls this on little-endian hosts only.
    std::memcpy(&count, &bytes[2 * (stride * static_cast<size_t>(i) + static_cast<size_t>(c))], sizeof count);
    x[i] = static_cast<float>(count) * factor;
  }
}

/// Converts channel c of the record's bytes into values.
void convertChannel(const uint8_t* bytes, ChannelRecord& rec, bool realSamples, int channels, int c,
                    const ChannelWork& ch, int32_t n) {
  float* x = rec.values.data();
  if (realSamples && channels == 1 && datafile::kLittleEndianHost) {
    std::memcpy(x, bytes, 4 * static_cast<size_t>(n));
  } else if (!realSamples && ch.options->conversion != Conversion::other && datafile::kLittleEndianHost) {
    countsToVolts(bytes, channels, c, ch.factor, x, n);
  } else {
    for (int32_t i = 0; i < n; ++i) x[i] = sampleValue(bytes, realSamples, channels, c, static_cast<size_t>(i), ch);
  }
}

/// Statistics, then filter and mean or trend removal, of one channel of a record.
void prepareChannel(ChannelRecord& rec, ChannelWork& ch, const RecordPassInput& in, int worker) {
  const int32_t n = in.points;
  float* squares = ch.squares[static_cast<size_t>(worker)].data();
  fillSquares(rec.values.data(), squares, n);
  rec.stats = recordStats(rec.values.data(), squares, n, in.recordLength);
  rec.finite = std::isfinite(rec.stats.s1) && std::isfinite(rec.stats.s2);
  if (!rec.finite) return;
  float* x = rec.values.data();
  if (ch.design.kind != filter::Kind::none) {
    filter::Cascade& cascade = ch.cascades[static_cast<size_t>(worker)];
    cascade.reset();
    cascade.process(x, n);
  }
  if (ch.options->trend == Trend::mean) removeMean(x, n, rec.stats.ave);
  if (ch.options->trend == Trend::detrend) DETRND(x, n, in.dt);
  rec.preparedFinite = allFinite(x, n);
}

}  // namespace

RecordPreparer::RecordPreparer(const RecordPassInput& in, int workers, RecordReport& report)
    : in_(in), channels_(in.channels), report_(report), works_(2) {
  work_ = works_.data();
  for (int c = 0; c < channels_; ++c) {
    const ChannelOptions& o = in.channel[c];
    ChannelWork& ch = work_[c];
    ch.options = &o;
    ch.factor = in.factor[c];
    ch.coefficients = in.sets[c];
    ch.design = o.filter == filter::Kind::none ? filter::Design()
                                               : filter::design(o.filter, o.cutoff, o.low, o.high, o.sections, in.dt);
    ch.cascades.assign(static_cast<size_t>(std::max(1, workers)), filter::Cascade(ch.design));
    ch.squares.assign(static_cast<size_t>(std::max(1, workers)), RecordValues(static_cast<size_t>(in.points)));
  }
}

// Defined here because destroying the vector of ChannelWork needs the complete type, which the
// header only declares.
RecordPreparer::~RecordPreparer() = default;

size_t RecordPreparer::recordBytes() const {
  // For example, 1024 points of two channels take 4096 bytes as counts and 8192 as reals.
  return static_cast<size_t>(in_.points) * static_cast<size_t>(channels_) * (in_.realSamples ? 4 : 2);
}

void RecordPreparer::size(ChannelRecord rec[2]) const {
  for (int c = 0; c < channels_; ++c) {
    // Must happen before prepare, which writes through the data pointer and does not resize.
    rec[c].values.resize(static_cast<size_t>(in_.points));
  }
}

// Calls running at the same time need different worker numbers and different records, since the
// worker number selects the filter state and squares buffer that are overwritten.
void RecordPreparer::prepare(const uint8_t* bytes, ChannelRecord rec[2], int worker) {
  for (int c = 0; c < channels_; ++c)
    convertChannel(bytes, rec[c], in_.realSamples, channels_, c, work_[c], in_.points);
  for (int c = 0; c < channels_; ++c) prepareChannel(rec[c], work_[c], in_, worker);
}

bool RecordPreparer::passes(const ChannelRecord rec[2]) const {
  for (int c = 0; c < channels_; ++c)
    if (!rec[c].finite || !rec[c].preparedFinite) return false;
  return true;
}

void RecordPreparer::refuse(int record, const ChannelRecord rec[2]) {
  stopRecord_ = record;
  // Both channels are searched for bad input before either is searched for overflow after
  // preparation. If channel 1 overflowed in the filter and channel 2 holds a NaN, the NaN in
  // channel 2 is reported.
  for (int c = 0; c < channels_; ++c)
    if (!rec[c].finite) {
      stop_ = Stop::notFinite;
      stopChannel_ = c + 1;
      return;
    }
  for (int c = 0; c < channels_; ++c)
    if (!rec[c].preparedFinite) {
      stop_ = Stop::preparedNotFinite;
      stopChannel_ = c + 1;
      return;
    }
}

void RecordPreparer::handOn(const Line& line, const ChannelRecord rec[2]) {
  report_.record(line);
  for (int c = 0; c < channels_; ++c) sums_[c].add(rec[c].stats);
}

void RecordPreparer::dataEnded(int record) {
  // The stop is only noted here; finish reports it once the pipeline has drained, because a
  // pipeline step may not end the program.
  stop_ = Stop::dataEnded;
  stopRecord_ = record;
}

void RecordPreparer::writeFailed(int record) {
  stop_ = Stop::writeFailed;
  stopRecord_ = record;
}

PassLine RecordPreparer::line(int record, const ChannelRecord rec[2]) const {
  PassLine v;
  v.record = record;
  for (int c = 0; c < channels_; ++c) {
    v.ave[c] = rec[c].stats.ave;
    v.rms[c] = rec[c].stats.rms;
  }
  return v;
}

RecordPassStop RecordPreparer::finish() {
  if (stop_ != Stop::none) return RecordPassStop{stop_, stopRecord_, stopChannel_};
  PassLine totals;
  for (int c = 0; c < channels_; ++c) {
    const FileStats x = fileStats(sums_[c], in_.NUMREC, in_.points);
    totals.ave[c] = x.ave;
    totals.rms[c] = x.rms;
  }
  report_.totals(totals);
  return RecordPassStop{};
}

}  // namespace spectrum
