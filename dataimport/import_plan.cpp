// The plan of an import, from its options and its source's description.
#include "import_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "common/datafile.h"
#include "interval.h"
#include "output_name.h"

namespace dataimport {
namespace {

using readers::everyChannelInPlace;
using readers::fileLead;
using readers::SourceInfo;
using readers::transposeHint;

/// A block holds at most this many frames, and at most about kBlockBytes of
/// values however wide the input is.
constexpr size_t kMostBlockFrames = size_t(1) << 16;
// Decides the block size for frames of more than 64 bytes; below that the limit of 65536 frames is
// reached first.
constexpr size_t kBlockBytes = size_t(4) << 20;

// Divides the byte budget by the frame size and clamps the result: 16 bytes give 262144, cut to
// 65536, and 1024 bytes give 4096. A size of zero counts as 1 to keep the division defined, and a
// frame larger than the whole budget still gets a block of one frame.
size_t blockFramesFor(size_t frameBytes) {
  return std::clamp<size_t>(kBlockBytes / std::max<size_t>(frameBytes, 1), 1, kMostBlockFrames);
}

// Adds each problem to the list instead of throwing at the first, so one run can name several. It
// asks nothing of the source, which lets it run before the input is opened.
void checkOutputOptions(const ImportOptions& o, Problems& problems) {
  if (!isDataFileName(o.output)) problems.add(dataFileNameRule(o.output));
  // Only the overall limit is tested here; the limit for the number of channels picked waits for
  // planChannels, which knows that number.
  if (!datafile::isPowerOfTwo(o.points) || o.points > datafile::kMaxRecordPoints)
    problems.add(fileLead(o.output) + "--points " + std::to_string(o.points) +
                 " must be a power of two, at most 16384 for one channel and 8192 for two");
  // The negated comparison also catches NaN, which a plain test for zero or less would let
  // through.
  if (o.rate && !(*o.rate > 0))
    problems.add(fileLead(o.input) + "the rate " + rateText(*o.rate) + " must be above zero");
  if (o.resample) {
    // Rates not above zero are sorted out first because the tests after this divide by the rate.
    // 44100 passes the range test but fails the last one, since 10^6 / 44100 is about 22.68 us.
    if (!(*o.resample > 0))
      problems.add(fileLead(o.input) + "the rate --resample " + rateText(*o.resample) + " must be above zero");
    else if (std::optional<std::string> range = intervalOutOfRange(*o.resample))
      problems.add(fileLead(o.input) + "--resample " + rateText(*o.resample) + ": " + *range);
    else if (!wholeInterval(*o.resample))
      problems.add(fileLead(o.input) + "--resample " + rateText(*o.resample) +
                   " has no whole-microsecond interval; 10^6 / HZ must be a whole number, as for 50000 (20 us)");
  }
  if (o.scale && !std::isfinite(*o.scale)) problems.add(fileLead(o.input) + "--scale must be a finite number");
  if (o.recordsPerFile) {
    if (!o.split)
      problems.add(fileLead(o.output) + "--records-per-file needs --split");
    else if (*o.recordsPerFile < 1 || *o.recordsPerFile > kMaxRecords)
      problems.add(fileLead(o.output) + "--records-per-file " + std::to_string(*o.recordsPerFile) +
                   " must be from 1 to " + std::to_string(kMaxRecords));
  }
}

/// The input channels (from 0) that become channel 1 and 2.
std::vector<int> pickChannels(const ImportOptions& o, const SourceInfo& info) {
  std::vector<int> picks;
  if (o.channels.empty()) {
    if (info.channels > 2)
      throw Refusal("has " + std::to_string(info.channels) +
                    " channels and a data file holds one or two: --channels picks them, e.g. --channels 1,2" +
                    transposeHint(info));
    // One or two channels are taken in the input's order. An input with none gives an empty list,
    // which planChannels turns into a problem.
    for (int c = 0; c < info.channels; ++c) picks.push_back(c);
    return picks;
  }
  if (o.channels.size() > 2)
    throw Refusal("--channels names " + std::to_string(o.channels.size()) + " channels; a data file holds one or two");
  for (const std::string& name : o.channels) {
    const int found = readers::channelByName(name, info);
    if (found < 0)
      throw Refusal("there is no input channel " + name + " (the input has " + std::to_string(info.channels) + ")");
    // The order given is kept, so --channels 3,1 puts input channel 3 first, and a channel named
    // twice is picked twice.
    picks.push_back(found);
  }
  return picks;
}

// A rate from the source comes first and --rate may only repeat it; --rate decides when the source
// gives none. When neither helps, the refusal names the options that fit the format.
double chooseRate(const ImportOptions& o, const SourceInfo& info, Format format) {
  // The tolerance is relative: for a file at 48000 Hz, a --rate within 0.000048 Hz counts as the
  // same.
  if (info.rate > 0 && o.rate && std::fabs(*o.rate - info.rate) > 1e-9 * info.rate)
    throw Refusal("--rate " + rateText(*o.rate) + " conflicts with the file's own rate of " + rateText(info.rate));
  if (info.rate > 0) return info.rate;
  if (o.rate) return *o.rate;
  if (o.reader.rateVar)
    throw Refusal("the rate variable '" + *o.reader.rateVar + "' holds " + rateText(info.rate) +
                  ", not a rate above zero");
  if (format == Format::text) throw Refusal("the rate is missing: give --rate HZ or --time-column NAME|N");
  if (format == Format::mat) throw Refusal("the rate is missing: give --rate HZ or --rate-var NAME");
  if (format == Format::audio) throw Refusal("the file gives no rate above zero");
  throw Refusal("the rate is missing: give --rate HZ");
}

/// Refuses, from the frames the header declares, a file of more records than one data file holds.
void checkRecordsFit(const ImportOptions& o, const SourceInfo& info, int channels) {
  // The declared frames tell nothing certain when resampling changes their number, when a short
  // recording is accepted, or when the length is unknown and therefore negative.
  if (o.resample || o.reader.acceptTruncated || info.frames < 0) return;
  // Whole records only: 10000 frames at 1024 points make 9. The caller comes here only with a
  // power of two, so the divisor is not zero.
  const int64_t records = info.frames / o.points;
  if (o.split) {
    const int64_t perFile = o.recordsPerFile.value_or(kMaxRecords);
    // Rounds up, so 70000 records at 32767 a file need 3 files. A --records-per-file of 0 has only
    // been noted as a problem so far and can still arrive here, hence the guard against dividing
    // by it.
    const int64_t files = perFile > 0 ? (records + perFile - 1) / perFile : 0;
    // Asks for the name of the last file needed, counted from 0; an empty name means that the
    // numbers run out. The cap at 1000 keeps the cast to int in range for huge counts.
    if (files > 1 && splitName(o.output, static_cast<int>(std::min<int64_t>(files, 1000)) - 1).empty())
      throw Refusal(fileLead(o.output) + "--split needs more files than the numbers up to 999 of this stem leave (" +
                    std::to_string(files) + " files of " + std::to_string(perFile) + " records)");
    return;
  }
  if (records <= kMaxRecords) return;
  throw Refusal(fileLead(o.output) + std::to_string(records) + " records of " + std::to_string(o.points) +
                " points are more than the " + std::to_string(kMaxRecords) + " a data file holds (" +
                std::to_string(kMaxOverlapRecords) + " for spectrum's overlap); " + waysToFit(info.frames, channels));
}

/// The interval to store for the output rate, or a noted problem.
void planInterval(const ImportOptions& o, ImportPlan& plan, Problems& problems) {
  if (std::optional<std::string> range = intervalOutOfRange(plan.outputRate)) {
    problems.add(fileLead(o.input) + *range);
    return;
  }
  std::optional<int32_t> micros = wholeInterval(plan.outputRate);
  if (!micros) {
    // Only a rate that is not resampled gets here, because planRates lets a --resample rate
    // through only when its interval is whole. Input and output rate are therefore equal, and the
    // lines below may use the input rate.
    if (!o.roundInterval) {
      problems.add(fileLead(o.input) + nonWholeIntervalMessage(plan.inputRate));
      return;
    }
    // 44100 Hz gives 23 us and an error of about -1.41 percent. The range test above leaves at
    // least 0.5 us, which lround takes to 1, so zero is never stored.
    micros = static_cast<int32_t>(std::lround(1e6 / plan.inputRate));
    plan.intervalRounded = true;
    plan.frequencyErrorPercent = frequencyErrorPercent(plan.inputRate, *micros);
  }
  plan.layout.intervalMicros = *micros;
}

// Returns an empty string when the type is acceptable, else one line with the first reason that
// applies. The kind of input samples is looked at before --resample and --scale. The presence of
// --scale is what counts, so even --scale 1 is refused.
std::string int16Refusal(const ImportOptions& o, const SourceInfo& info) {
  if (o.type != ValueType::int16) return "";
  std::string why;
  if (!info.smallIntegers)
    why = "the input's samples are not integers of at most 16 bits";
  else if (o.resample)
    why = "resampled values are no longer counts";
  else if (o.scale)
    why = "scaled values are no longer counts";
  return why.empty() ? "" : fileLead(o.input) + "--type int16 refused: " + why + "; use --type float32";
}

/// The channels, their names and the records per file, or the problems they have.
void planChannels(const ImportOptions& o, const SourceInfo& info, ImportPlan& plan, Problems& problems) {
  bool picked = problems.note([&] { plan.picks = aboutInput(o.input, [&] { return pickChannels(o, info); }); });
  if (picked && plan.picks.empty()) {
    problems.add(fileLead(o.input) + "no samples: the input has no channels");
    picked = false;
  }
  // Names, point limit and record count all depend on the picks. planRates still runs after this
  // return, so problems of the rate join the same refusal.
  if (!picked) return;
  const int channels = static_cast<int>(plan.picks.size());
  // A source may name fewer channels than it has; a pick beyond the names is called by its number,
  // counted from 1.
  for (int p : plan.picks)
    plan.channelNames.push_back(p < static_cast<int>(info.channelNames.size())
                                    ? info.channelNames[static_cast<size_t>(p)]
                                    : "input channel " + std::to_string(p + 1));
  // A point count that is not a power of two was noted by checkOutputOptions, so no records are
  // counted from it.
  if (o.points > datafile::maxPointsPerChannel(channels))
    problems.add(fileLead(o.output) + "--points " + std::to_string(o.points) + " is more than the " +
                 std::to_string(datafile::maxPointsPerChannel(channels)) + " points per channel of a file of " +
                 std::to_string(channels) + (channels == 1 ? " channel" : " channels"));
  else if (datafile::isPowerOfTwo(o.points))
    problems.note([&] { checkRecordsFit(o, info, channels); });
}

/// The rates and the interval stored, or the problems they have.
void planRates(const ImportOptions& o, const SourceInfo& info, ImportPlan& plan, Problems& problems) {
  if (!problems.note([&] { plan.inputRate = aboutInput(o.input, [&] { return chooseRate(o, info, plan.format); }); }))
    return;
  plan.outputRate = o.resample ? *o.resample : plan.inputRate;
  // A --resample rate that checkOutputOptions already noted skips planInterval, which keeps the
  // same problem from being listed twice.
  if (plan.inputRate > 0 && (!o.resample || (*o.resample > 0 && wholeInterval(*o.resample))))
    planInterval(o, plan, problems);
}

/// How the blocks are read and handed on, once the channels are settled.
void planStream(const ImportOptions& o, const SourceInfo& info, ImportPlan& plan) {
  const size_t inputWidth = static_cast<size_t>(info.channels);
  // A source that can yields only the picked channels, in their order.
  plan.narrowSource = info.picksChannels && !everyChannelInPlace(plan.picks, inputWidth);
  // In a block of full width each channel sits at its own number, so the picks serve as positions
  // too.
  plan.picking = Picking{plan.picks, inputWidth, plan.picks};
  if (plan.narrowSource) {
    // A narrowed block holds just the picks: for picks 2 and 0 the positions become 0 and 1 and
    // the width 2, while inputChannels keeps 2 and 0.
    for (size_t k = 0; k < plan.picks.size(); ++k) plan.picking.positions[k] = static_cast<int>(k);
    plan.picking.width = plan.picks.size();
  }
  // Uses the width after narrowing, so leaving out channels can make room for more frames in a
  // block.
  plan.blockFrames = blockFramesFor(readers::frameBytes(info, plan.picking.width));
  plan.scale = o.scale.value_or(1.0);
  plan.delivery = plan.resampled                 ? Delivery::resampled
                  : o.type == ValueType::float32 ? Delivery::floats
                                                 : Delivery::values;
  // Sources of single-precision values are read as such, the values the same;
  // stored as they are, they skip the doubles.
  const bool asStored = plan.delivery == Delivery::floats && !o.scale && info.singlePrecision &&
                        everyChannelInPlace(plan.picking.positions, plan.picking.width);
  plan.reading = asStored ? Reading::storedFloats : info.singlePrecision ? Reading::floats : Reading::doubles;
}

}  // namespace

Problems optionProblems(const ImportOptions& options) {
  Problems problems(fileLead(options.input));
  checkOutputOptions(options, problems);
  return problems;
}

// Channels, rates and type are checked in turn, each adding to `found`, before one call refuses
// them all. The format is set first because chooseRate words its refusal by it. planStream comes
// last, as it needs settled picks and reads plan.resampled.
ImportPlan planImport(const ImportOptions& o, const SourceInfo& input, Problems found) {
  ImportPlan plan;
  plan.format = resolveFormat(o);
  planChannels(o, input, plan, found);
  planRates(o, input, plan, found);
  std::string int16 = int16Refusal(o, input);
  if (!int16.empty()) found.add(int16);
  // Past this call the picks are one or two channels and the layout has its interval; the lines
  // below rely on both.
  found.refuseIfAny();
  plan.resampled = o.resample.has_value();
  plan.layout.channels = static_cast<int>(plan.picks.size());
  plan.layout.points = o.points;
  plan.layout.type = o.type;
  plan.split = o.split;
  plan.recordsPerFile = o.recordsPerFile.value_or(kMaxRecords);
  planStream(o, input, plan);
  return plan;
}

}  // namespace dataimport
