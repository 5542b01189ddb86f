// PREP1 and PREP2: every record of the data file converted, measured,
// filtered, freed of its mean or trend and appended to its channel's
// prepared-record file, through the ordered record pipeline.
#include "prep.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "coeffile.h"
#include "console.h"
#include "datafile.h"
#include "ending.h"
#include "overflow.h"
#include "fields.h"
#include "filter.h"
#include "ioerror.h"
#include "progress.h"
#include "record_pipeline.h"
#include "stats.h"

namespace spectrum {
namespace {

using fields::Line;

/// Records in flight in the pipeline at most, whatever the thread count.
constexpr int kRecordsInFlight = 48;

/// One channel of one record in the pipeline.
struct ChannelRecord {
  std::vector<float> values;   ///< the converted record, then filtered and freed of its mean or trend
  std::vector<float> squares;  ///< values², for the sum of squares
  RecordStats stats{};         ///< of the converted record, before filtering
  bool finite = true;          ///< values, squares and both sums are finite
  bool preparedFinite = true;  ///< the values after filter and mean or trend removal are finite
};

/// One record of the data file in the pipeline: its bytes and its channels.
struct RecordSlot {
  std::vector<uint8_t> bytes;
  ChannelRecord channel[2];
};

/// Why a record pass stopped early.
enum class Stop { none, dataEnded, notFinite, preparedNotFinite, writeFailed };

/// What one channel needs to prepare its records: its options, conversion and filter.
struct ChannelWork {
  const ChannelOptions* options;
  float factor;
  coeffile::CoefSet coefficients;
  filter::Design design;
  std::vector<filter::Cascade> cascades;  ///< one per worker thread
};

/// The value of one count: volts, then the polynomial in mode O.
inline float convert(int16_t count, const ChannelWork& ch) {
  float v = static_cast<float>(count) * ch.factor;
  if (ch.options->conversion != 'O') return v;
  return coeffile::apply(ch.coefficients, v);
}

/// Sample i of channel c of a record of `channels` interleaved channels.
inline float sampleValue(const RecordSlot& slot, bool realSamples, int channels, int c, size_t i,
                         const ChannelWork& ch) {
  const size_t at = static_cast<size_t>(channels) * i + static_cast<size_t>(c);
  if (realSamples) return datafile::getFloat(&slot.bytes[4 * at]);
  return convert(datafile::getInt16(&slot.bytes[2 * at]), ch);
}

/// Converts channel c of the record's bytes into values and squares.
void convertChannel(RecordSlot& slot, bool realSamples, int channels, int c, const ChannelWork& ch, int32_t n) {
  ChannelRecord& rec = slot.channel[c];
  float* x = rec.values.data();
  if (realSamples && channels == 1 && datafile::kLittleEndianHost) {
    std::memcpy(x, slot.bytes.data(), 4 * static_cast<size_t>(n));
  } else {
    for (int32_t i = 0; i < n; ++i) x[i] = sampleValue(slot, realSamples, channels, c, static_cast<size_t>(i), ch);
  }
  fillSquares(x, rec.squares.data(), n);
}

/// Statistics, then filter and mean or trend removal, of one channel of a record.
void prepareChannel(ChannelRecord& rec, ChannelWork& ch, const RecordPassInput& in, int worker) {
  const int32_t n = in.points;
  rec.stats = recordStats(rec.values.data(), rec.squares.data(), n, in.recordLength);
  rec.finite = std::isfinite(rec.stats.s1) && std::isfinite(rec.stats.s2);
  if (!rec.finite) return;
  float* x = rec.values.data();
  if (ch.design.letter != 'N') {
    filter::Cascade& cascade = ch.cascades[static_cast<size_t>(worker)];
    cascade.reset();
    cascade.process(x, n);
  }
  if (ch.options->trend == 'M') removeMean(x, n, rec.stats.ave);
  if (ch.options->trend == 'D') DETRND(x, n, in.dt);
  rec.preparedFinite = allFinite(x, n);
}

/// The record pass of one or two channels.
class RecordPass {
 public:
  RecordPass(const RunOptions& opts, const RecordPassInput& in, int threads, const coeffile::CoefSet sets[2])
      : opts_(opts), in_(in), channels_(opts.channels), shape_(pipelineShape(threads, kRecordsInFlight)) {
    const size_t n = static_cast<size_t>(in.points);
    const size_t bytes = n * static_cast<size_t>(channels_) * (opts.realSamples() ? 4 : 2);
    slots_.resize(static_cast<size_t>(shape_.slots));
    for (RecordSlot& slot : slots_) {
      slot.bytes.resize(bytes);
      for (int c = 0; c < channels_; ++c) {
        slot.channel[c].values.resize(n);
        slot.channel[c].squares.resize(n);
      }
    }
    for (int c = 0; c < channels_; ++c) {
      const ChannelOptions& o = opts.channel[c];
      ChannelWork& ch = work_[c];
      ch.options = &o;
      ch.factor = in.factor[c];
      ch.coefficients = sets[c];
      ch.design = o.filter == 'N' ? filter::Design() : filter::design(o.filter, o.cutoff, o.low, o.high, o.sections, in.dt);
      ch.cascades.assign(static_cast<size_t>(shape_.threads), filter::Cascade(ch.design));
    }
  }

  /// Runs every record; returns the pass status after printing any failure's lines.
  int32_t run(std::FILE* data, ScratchFile* out[2]) {
    auto read = [&](int32_t r, int s) {
      std::vector<uint8_t>& bytes = slots_[static_cast<size_t>(s)].bytes;
      (void)r;
      return std::fread(bytes.data(), 1, bytes.size(), data) == bytes.size();
    };
    auto work = [&](int32_t, int s, int worker) {
      RecordSlot& slot = slots_[static_cast<size_t>(s)];
      for (int c = 0; c < channels_; ++c) convertChannel(slot, opts_.realSamples(), channels_, c, work_[c], in_.points);
      for (int c = 0; c < channels_; ++c) prepareChannel(slot.channel[c], work_[c], in_, worker);
    };
    auto handOn = [&](int32_t r, int s) { return handOnRecord(r + 1, slots_[static_cast<size_t>(s)], out); };
    PipelineEnd end = runPipeline(shape_, in_.NUMREC, read, work, handOn);
    if (end.readFailed) stop_ = Stop::dataEnded;
    stopRecord_ = end.handedOn + 1;
    return finish();
  }

 private:
  /// The ordered step of one record: the finite check, the progress line, the file sums, the writes.
  bool handOnRecord(int record, const RecordSlot& slot, ScratchFile* out[2]) {
    for (int c = 0; c < channels_; ++c)
      if (!slot.channel[c].finite) {
        stop_ = Stop::notFinite;
        stopChannel_ = c + 1;
        return false;
      }
    for (int c = 0; c < channels_; ++c)
      if (!slot.channel[c].preparedFinite) {
        stop_ = Stop::preparedNotFinite;
        stopChannel_ = c + 1;
        return false;
      }
    console::out().write(progressLine(record, slot));
    for (int c = 0; c < channels_; ++c) sums_[c].add(slot.channel[c].stats);
    for (int c = 0; c < channels_; ++c)
      if (!out[c]->append(slot.channel[c].values.data(), in_.points)) {
        stop_ = Stop::writeFailed;
        return false;
      }
    return true;
  }

  Line progressLine(int record, const RecordSlot& slot) const {
    const RecordStats& x = slot.channel[0].stats;
    if (channels_ == 1)
      return progressStart(record == 1, 16).t("Record ").i(record, 4, 4).x(4).t("Ave = ").g(x.ave, 11, 5).x(2)
          .t("Rms = ").g(x.rms, 11, 5);
    const RecordStats& y = slot.channel[1].stats;
    return progressStart(record == 1, 1).t("Rec ").i(record, 4, 4).x(2).t("Ave= ").g(x.ave, 11, 5).x(1)
        .t("Rms= ").g(x.rms, 11, 5).x(1).t("Ave2= ").g(y.ave, 11, 5).x(1).t("Rms2= ").g(y.rms, 11, 5);
  }

  /// The file line after the last record, or the lines of the failure.
  int32_t finish() {
    console::Console& con = console::out();
    if (stop_ == Stop::writeFailed) return ioErrorLines();
    if (stop_ == Stop::dataEnded) {
      con.write(Line().slash().x(13).t("Data file ends inside record ").i(stopRecord_, 4, 4).t(".").slash());
      ending::failure(ending::kSpectrumFailureBlanks);
    }
    if (stop_ == Stop::notFinite) {
      con.write(Line()
                    .slash()
                    .x(13).t("Record ").i(stopRecord_, 4, 4).t(" of channel ").i(stopChannel_, 1)
                    .t(" holds a value that is not finite,")
                    .slash()
                    .x(13).t("or whose square or sum overflows single precision.")
                    .slash());
      ending::failure(ending::kSpectrumFailureBlanks);
    }
    if (stop_ == Stop::preparedNotFinite) return preparedOverflowLines(in_.DNAME, stopRecord_, stopChannel_);
    FileStats x = fileStats(sums_[0], in_.NUMREC, in_.points);
    if (channels_ == 1) {
      con.write(Line().slash().x(16).t("File Totals : ").x(1).t("Ave = ").g(x.ave, 11, 5).x(2).t("Rms = ")
                    .g(x.rms, 11, 5).slash());
      return 0;
    }
    FileStats y = fileStats(sums_[1], in_.NUMREC, in_.points);
    con.write(Line().slash().x(1).t("File :    ").t("Ave= ").g(x.ave, 11, 5).x(1).t("Rms= ").g(x.rms, 11, 5)
                  .x(1).t("Ave2= ").g(y.ave, 11, 5).x(1).t("Rms2= ").g(y.rms, 11, 5).x(1).slash());
    return 0;
  }

  const RunOptions& opts_;
  const RecordPassInput& in_;
  const int channels_;
  const PipelineShape shape_;
  std::vector<RecordSlot> slots_;
  ChannelWork work_[2];
  FileSums sums_[2];
  Stop stop_ = Stop::none;
  int stopRecord_ = 0;
  int stopChannel_ = 0;
};

/// Builds the pass (its slots are the pass's storage) and runs it.
int32_t runPass(const RunOptions& opts, const RecordPassInput& in, int threads, const coeffile::CoefSet sets[2],
                std::FILE* data, ScratchFile* files[2]) {
  std::unique_ptr<RecordPass> pass;
  try {
    pass = std::make_unique<RecordPass>(opts, in, threads, sets);
  } catch (const std::bad_alloc&) {
    // Fewer records in flight need less: the sequential path holds one.
    if (threads == 1) ending::aborting("Not enough storage for data.  Aborting ...");
    std::fprintf(stderr, "spectrum: warning: not enough storage for %d threads; the record pass runs sequentially\n",
                 threads);
    return runPass(opts, in, 1, sets, data, files);
  }
  return pass->run(data, files);
}

}  // namespace

int32_t PREP1(const RunOptions& opts, const RecordPassInput& in, int threads, std::FILE* data, ScratchFile& out,
              const coeffile::CoefSet& set1) {
  const coeffile::CoefSet sets[2] = {set1, coeffile::CoefSet{}};
  ScratchFile* files[2] = {&out, nullptr};
  return runPass(opts, in, threads, sets, data, files);
}

int32_t PREP2(const RunOptions& opts, const RecordPassInput& in, int threads, std::FILE* data, ScratchFile& out1,
              ScratchFile& out2, const coeffile::CoefSet& set1, const coeffile::CoefSet& set2) {
  const coeffile::CoefSet sets[2] = {set1, set2};
  ScratchFile* files[2] = {&out1, &out2};
  return runPass(opts, in, threads, sets, data, files);
}

}  // namespace spectrum
