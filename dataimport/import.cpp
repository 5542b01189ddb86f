// The import run.
#include "import.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cfloat>
#include <cstdio>

#include "datafile.h"
#include "interval.h"
#include "output_name.h"
#include "progress_bar.h"
#include "read_ahead.h"
#include "resampler.h"

namespace dataimport {
namespace {

using readers::cutShortText;
using readers::fileLead;
using readers::transposeHint;

/// A block holds at most this many frames, and at most about kBlockBytes of
/// values however wide the input is.
constexpr size_t kMostBlockFrames = size_t(1) << 16;
constexpr size_t kBlockBytes = size_t(4) << 20;

size_t blockFramesFor(size_t frameBytes) {
  return std::clamp<size_t>(kBlockBytes / std::max<size_t>(frameBytes, 1), 1, kMostBlockFrames);
}

/// The problems found before any sample is read, named together in one refusal.
class Problems {
 public:
  explicit Problems(std::string inputLead) : inputLead_(std::move(inputLead)) {}
  /// Runs check; a Refusal from it is noted (its text already led by a file name, or by the input's).
  template <typename F>
  bool note(F check) {
    try {
      check();
      return true;
    } catch (const Refusal& e) {
      texts_.emplace_back(e.what());
      return false;
    }
  }
  void add(const std::string& text) { texts_.push_back(text); }
  bool any() const { return !texts_.empty(); }
  /// Throws the refusal naming every problem noted, when there is one.
  void refuseIfAny() const {
    if (texts_.empty()) return;
    if (texts_.size() == 1) throw Refusal(texts_[0]);
    std::string text = inputLead_ + std::to_string(texts_.size()) + " problems: ";
    for (size_t k = 0; k < texts_.size(); ++k) {
      const std::string& t = texts_[k];
      text += (k > 0 ? "; " : "") + std::to_string(k + 1) + ") " +
              (t.compare(0, inputLead_.size(), inputLead_) == 0 ? t.substr(inputLead_.size()) : t);
    }
    throw Refusal(text);
  }

 private:
  std::string inputLead_;
  std::vector<std::string> texts_;
};

/// Runs f; a Refusal from it gets the input's name in front.
template <typename F>
auto aboutInput(const std::string& path, F f) -> decltype(f()) {
  try {
    return f();
  } catch (const Refusal& e) {
    throw Refusal(fileLead(path) + e.what());
  }
}

void checkOutputOptions(const ImportOptions& o, Problems& problems) {
  if (!isDataFileName(o.output)) problems.add(dataFileNameRule(o.output));
  if (!datafile::isPowerOfTwo(o.points) || o.points > datafile::kMaxRecordPoints)
    problems.add(fileLead(o.output) + "--points " + std::to_string(o.points) +
                 " must be a power of two, at most 16384 for one channel and 8192 for two");
  if (o.rate && !(*o.rate > 0))
    problems.add(fileLead(o.input) + "the rate " + rateText(*o.rate) + " must be above zero");
  if (o.resample) {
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

void checkInputReadable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throw Refusal(fileLead(path) + "cannot be opened: " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw Refusal(fileLead(path) + "is a folder, not a file");
  // A pipe or FIFO opened and closed here would lose what its writer sent meanwhile.
  if (!S_ISREG(st.st_mode)) {
    if (::access(path.c_str(), R_OK) != 0) throw Refusal(fileLead(path) + "cannot be opened: " + std::strerror(errno));
    return;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw Refusal(fileLead(path) + "cannot be opened: " + std::strerror(errno));
  std::fclose(file);
}

/// The input channels (from 0) that become channel 1 and 2.
std::vector<int> pickChannels(const ImportOptions& o, const SourceInfo& info) {
  std::vector<int> picks;
  if (o.channels.empty()) {
    if (info.channels > 2)
      throw Refusal("has " + std::to_string(info.channels) +
                    " channels and a data file holds one or two: --channels picks them, e.g. --channels 1,2" +
                    transposeHint(info));
    for (int c = 0; c < info.channels; ++c) picks.push_back(c);
    return picks;
  }
  if (o.channels.size() > 2)
    throw Refusal("--channels names " + std::to_string(o.channels.size()) + " channels; a data file holds one or two");
  for (const std::string& name : o.channels) {
    int found = -1;
    for (size_t k = 0; k < info.channelNames.size(); ++k)
      if (info.channelNames[k] == name) found = static_cast<int>(k);
    if (found < 0 && !name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
      long number = std::strtol(name.c_str(), nullptr, 10);
      if (number >= 1 && number <= info.channels) found = static_cast<int>(number - 1);
    }
    if (found < 0)
      throw Refusal("there is no input channel " + name + " (the input has " + std::to_string(info.channels) + ")");
    picks.push_back(found);
  }
  return picks;
}

double chooseRate(const ImportOptions& o, const SourceInfo& info, Format format) {
  if (info.rate > 0 && o.rate && std::fabs(*o.rate - info.rate) > 1e-9 * info.rate)
    throw Refusal("--rate " + rateText(*o.rate) + " conflicts with the file's own rate of " + rateText(info.rate));
  if (info.rate > 0) return info.rate;
  if (o.rate) return *o.rate;
  if (o.rateVar)
    throw Refusal("the rate variable '" + *o.rateVar + "' holds " + rateText(info.rate) + ", not a rate above zero");
  if (format == Format::text) throw Refusal("the rate is missing: give --rate HZ or --time-column NAME|N");
  if (format == Format::mat) throw Refusal("the rate is missing: give --rate HZ or --rate-var NAME");
  if (format == Format::audio) throw Refusal("the file gives no rate above zero");
  throw Refusal("the rate is missing: give --rate HZ");
}

/// Which values of a block are kept: a block holds `width` values per frame,
/// and picks[k] is the place of output channel k, which is input channel inputChannels[k].
struct Picking {
  std::vector<int> picks;
  size_t width = 1;
  std::vector<int> inputChannels;
};

/// Refuses the first value of the block that is not finite or beyond single precision.
template <typename In>
[[noreturn]] void refuseValue(const SampleSource& source, const In* block, size_t frames, int64_t firstFrame,
                              const Picking& picking, double scale) {
  for (size_t n = 0; n < frames; ++n) {
    for (size_t k = 0; k < picking.picks.size(); ++k) {
      double raw = static_cast<double>(block[n * picking.width + static_cast<size_t>(picking.picks[k])]);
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

/// How picked values are laid out: frame after frame, or channel after channel.
enum class Layout { interleaved, planar };

/// to[n * Step] = from[n * Width] * scale for n < frames, strides known to the
/// compiler; nonzero when a value does not fit single precision.
template <size_t Width, size_t Step, typename In, typename T>
unsigned scaleStrided(const In* from, T* to, size_t frames, double scale) {
  unsigned unfit = 0;
  const double limit = static_cast<double>(FLT_MAX);
  for (size_t n = 0; n < frames; ++n) {
    double v = static_cast<double>(from[n * Width]) * scale;
    unfit |= std::fabs(v) <= limit ? 0u : 1u;
    to[n * Step] = static_cast<T>(v);
  }
  return unfit;
}

/// The values of the picked channels, scaled, checked to fit single precision.
template <typename In, typename Out>
void pickAndCheck(const SampleSource& source, const In* block, size_t frames, int64_t firstFrame,
                  const Picking& picking, double scale, Out& out, Layout layout) {
  using T = typename Out::value_type;
  const std::vector<int>& picks = picking.picks;
  const size_t width = picking.width;
  const size_t picked = picks.size();
  out.resize(frames * picked);
  // NaN fails the comparison too; one test per block keeps the loops branch-free.
  unsigned unfit = 0;
  const double limit = static_cast<double>(FLT_MAX);
  if (layout == Layout::interleaved && picked == width && (picked == 1 || (picks[0] == 0 && picks[1] == 1))) {
    for (size_t k = 0; k < frames * picked; ++k) {
      double v = static_cast<double>(block[k]) * scale;
      unfit |= std::fabs(v) <= limit ? 0u : 1u;
      out[k] = static_cast<T>(v);
    }
  } else {
    // Position of frame n, channel k: n * step + k * stride.
    const size_t step = layout == Layout::planar ? 1 : picked;
    const size_t stride = layout == Layout::planar ? frames : 1;
    for (size_t k = 0; k < picked; ++k) {
      const In* from = block + picks[k];
      T* to = out.data() + k * stride;
      if (width == 2 && step == 1) {
        unfit |= scaleStrided<2, 1>(from, to, frames, scale);
      } else {
        for (size_t n = 0; n < frames; ++n) {
          double v = static_cast<double>(from[n * width]) * scale;
          unfit |= std::fabs(v) <= limit ? 0u : 1u;
          to[n * step] = static_cast<T>(v);
        }
      }
    }
  }
  if (unfit != 0) refuseValue(source, block, frames, firstFrame, picking, scale);
}

/// True when the picks are every input channel in their order.
bool picksAll(const std::vector<int>& picks, int width) {
  if (static_cast<int>(picks.size()) != width) return false;
  for (size_t k = 0; k < picks.size(); ++k)
    if (picks[k] != static_cast<int>(k)) return false;
  return true;
}

/// Checks single-precision values read as they are stored: none may be NaN or infinite.
void checkFloats(const SampleSource& source, const PlacedBuffer<float>& block, int64_t firstFrame,
                 const Picking& picking) {
  // NaN fails the comparison too; one test per block keeps the loop branch-free.
  unsigned unfit = 0;
  for (float v : block) unfit |= std::fabs(v) <= FLT_MAX ? 0u : 1u;
  if (unfit != 0) refuseValue(source, block.data(), block.size() / picking.width, firstFrame, picking, 1.0);
}

/// What the checks before the first sample settle.
struct ImportPlan {
  std::vector<int> picks;
  double rate = 0;
  int32_t micros = 0;
};

/// Refuses, from the frames the header declares, a file of more records than one data file holds.
void checkRecordsFit(const ImportOptions& o, const SourceInfo& info, int channels) {
  if (o.resample || o.acceptTruncated || info.frames < 0) return;
  const int64_t records = info.frames / o.points;
  if (o.split) {
    const int64_t perFile = o.recordsPerFile.value_or(kMaxRecords);
    const int64_t files = perFile > 0 ? (records + perFile - 1) / perFile : 0;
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
void planInterval(const ImportOptions& o, ImportReport& report, ImportPlan& plan, Problems& problems) {
  if (std::optional<std::string> range = intervalOutOfRange(report.outputRate)) {
    problems.add(fileLead(o.input) + *range);
    return;
  }
  std::optional<int32_t> micros = wholeInterval(report.outputRate);
  if (!micros) {
    if (!o.roundInterval) {
      problems.add(fileLead(o.input) + nonWholeIntervalMessage(plan.rate));
      return;
    }
    micros = static_cast<int32_t>(std::lround(1e6 / plan.rate));
    report.intervalRounded = true;
    report.frequencyErrorPercent = frequencyErrorPercent(plan.rate, *micros);
  }
  plan.micros = *micros;
}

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

/// Every check that the options and the input's header allow before a sample is read.
ImportPlan planImport(const ImportOptions& o, Format format, ImportReport& report, Problems& problems) {
  ImportPlan plan;
  const SourceInfo& info = report.input;
  bool picked = problems.note([&] { plan.picks = aboutInput(o.input, [&] { return pickChannels(o, info); }); });
  if (picked && plan.picks.empty()) {
    problems.add(fileLead(o.input) + "no samples: the input has no channels");
    picked = false;
  }
  const int channels = static_cast<int>(plan.picks.size());
  if (picked) {
    for (int p : plan.picks)
      report.channelNames.push_back(p < static_cast<int>(info.channelNames.size())
                                        ? info.channelNames[static_cast<size_t>(p)]
                                        : "input channel " + std::to_string(p + 1));
    if (o.points > datafile::maxPointsPerChannel(channels))
      problems.add(fileLead(o.output) + "--points " + std::to_string(o.points) + " is more than the " +
                   std::to_string(datafile::maxPointsPerChannel(channels)) + " points per channel of a file of " +
                   std::to_string(channels) + (channels == 1 ? " channel" : " channels"));
    else if (datafile::isPowerOfTwo(o.points))
      problems.note([&] { checkRecordsFit(o, info, channels); });
  }
  if (problems.note([&] { plan.rate = aboutInput(o.input, [&] { return chooseRate(o, info, format); }); })) {
    report.inputRate = plan.rate;
    report.outputRate = o.resample ? *o.resample : plan.rate;
    if (plan.rate > 0 && (!o.resample || (*o.resample > 0 && wholeInterval(*o.resample))))
      planInterval(o, report, plan, problems);
  }
  std::string int16 = int16Refusal(o, info);
  if (!int16.empty()) problems.add(int16);
  return plan;
}

/// The refusal of a recording that ends before the frames its header declares.
void checkComplete(const ImportOptions& o, ImportReport& report, int64_t framesRead) {
  const int64_t declared = report.input.frames;
  if (!report.input.lengthDeclared || declared < 0 || framesRead >= declared) return;
  report.declaredFrames = declared;
  report.heldFrames = framesRead;
  if (o.acceptTruncated) return;
  throw Refusal(fileLead(o.input) + cutShortText(framesRead, declared));
}

/// Reads the input block by block (on a thread of its own, a few blocks
/// ahead), checks, scales and resamples the picked channels into the writer,
/// and finishes the data files.
void streamSamples(const ImportOptions& o, SampleSource& source, const Picking& picking, double rate,
                   size_t blockFrames, DataWriter& writer, ImportReport& report) {
  const std::vector<int>& picks = picking.picks;
  std::unique_ptr<Resampler> resampler;
  if (o.resample) resampler = std::make_unique<Resampler>(rate, *o.resample, static_cast<unsigned>(picks.size()));
  ProgressBar progress;
  const double scale = o.scale.value_or(1.0);
  // Values stored as they are read go to the writer as floats; others (counts,
  // the resampler's input) as doubles. Floats stored as they are skip the doubles.
  const bool direct = o.type == ValueType::float32 && !resampler;
  const int width = static_cast<int>(picking.width);
  const bool floatsAsRead = direct && !o.scale && source.info().singlePrecision && picksAll(picks, width);
  int64_t readFrames = 0;  // the reading thread's count
  // Sources of single-precision values are read as such, the values the same.
  const bool readAsFloats = source.info().singlePrecision;
  const Layout layout = resampler ? Layout::planar : Layout::interleaved;
  auto pickInto = [&](Block& b, const auto* raw, int64_t firstFrame) {
    if (direct) {
      pickAndCheck(source, raw, b.frames, firstFrame, picking, scale, b.floats, layout);
    } else {
      pickAndCheck(source, raw, b.frames, firstFrame, picking, scale, b.values, layout);
    }
  };
  auto readBlock = [&](Block& b) {
    return aboutInput(o.input, [&] {
      if (floatsAsRead) {
        b.floats.resize(blockFrames * picking.width);
        b.frames = source.readFloats(b.floats.data(), blockFrames);
        b.floats.resize(b.frames * picking.width);
      } else if (readAsFloats) {
        b.rawFloats.resize(blockFrames * picking.width);
        b.frames = source.readFloats(b.rawFloats.data(), blockFrames);
      } else {
        b.frames = source.read(b.raw, blockFrames);
      }
      if (b.frames == 0) return false;
      if (floatsAsRead) {
        checkFloats(source, b.floats, readFrames, picking);
      } else if (readAsFloats) {
        pickInto(b, b.rawFloats.data(), readFrames);
      } else {
        pickInto(b, b.raw.data(), readFrames);
      }
      readFrames += static_cast<int64_t>(b.frames);
      b.progress = source.progress();
      return true;
    });
  };
  const PlaneSink toWriter = [&writer](const float* const* planes, size_t frames) { writer.add(planes, frames); };
  int64_t frame = 0;
  auto storeBlock = [&](const Block& b) {
    frame += static_cast<int64_t>(b.frames);
    if (direct) {
      writer.add(b.floats.data(), b.frames);
    } else if (resampler) {
      std::vector<const double*> planes;
      for (size_t c = 0; c < picks.size(); ++c) planes.push_back(b.values.data() + c * b.frames);
      resampler->process(planes.data(), b.frames, toWriter);
    } else {
      writer.add(b.values.data(), b.frames);
    }
    progress.show(b.progress);
  };
  {
    ReadAhead reader(readBlock);
    while (const Block* b = reader.next()) storeBlock(*b);
  }
  if (frame == 0) {
    progress.done();
    throw Refusal(fileLead(o.input) + "no samples");
  }
  checkComplete(o, report, frame);
  if (resampler) resampler->flush(toWriter);
  progress.done();
  report.readingNote = source.readingNote();
  report.written = writer.finish();
}

}  // namespace

ImportReport runImport(const ImportOptions& o) {
  auto started = std::chrono::steady_clock::now();
  Problems problems(fileLead(o.input));
  checkOutputOptions(o, problems);
  const Format format = resolveFormat(o);
  std::unique_ptr<SampleSource> source;
  if (problems.note([&] { checkInputReadable(o.input); }))
    problems.note([&] { source = aboutInput(o.input, [&] { return readers::openSource(readerOptions(o)); }); });
  if (!source) problems.refuseIfAny();
  ImportReport report;
  report.input = source->info();
  const ImportPlan plan = planImport(o, format, report, problems);
  problems.refuseIfAny();
  const std::vector<int>& inputPicks = plan.picks;
  const int channels = static_cast<int>(inputPicks.size());
  report.resampled = o.resample.has_value();
  report.layout = RecordLayout{channels, o.points, o.type, plan.micros};
  // A source that can yields only the picked channels, in their order.
  Picking picking{inputPicks, static_cast<size_t>(report.input.channels), inputPicks};
  if (!picksAll(inputPicks, report.input.channels) && source->keepOnly(inputPicks)) {
    for (int k = 0; k < channels; ++k) picking.picks[static_cast<size_t>(k)] = k;
    picking.width = static_cast<size_t>(channels);
  }
  const size_t blockFrames = blockFramesFor(readers::frameBytes(source->info(), picking.width));

  DataWriter writer(o.output, report.layout, o.split, o.recordsPerFile.value_or(kMaxRecords));
  try {
    streamSamples(o, *source, picking, plan.rate, blockFrames, writer, report);
  } catch (const Refusal& e) {
    std::vector<std::string> done = writer.committedFiles();
    if (done.empty()) throw;
    throw Refusal(std::string(e.what()) + " (" + done.front() + (done.size() > 1 ? " ... " + done.back() : "") +
                  ", full, " + (done.size() > 1 ? "were" : "was") + " written before)");
  }
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return report;
}

}  // namespace dataimport
