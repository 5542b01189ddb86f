// The import run.
#include "import.h"

#include <sys/stat.h>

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

// Carries one import from its options to the finished data file. runImport() settles the options,
// the source, the picked channels, the rate and the interval before it creates the DataWriter.
// Samples then flow in blocks of up to 65536 frames: readBlock fetches, scales and checks a block,
// ReadAhead hands it on, and storeBlock passes it to the writer, by way of the Resampler when the
// rate is converted. Failures travel as Refusal. While blocks flow, the source and readFrames
// belong to the reading side, the writer and frame to the storing side.
constexpr size_t kBlockFrames = size_t(1) << 16;

/// Runs f; a Refusal from it gets the input's name in front.
template <typename F>
auto aboutInput(const std::string& path, F f) -> decltype(f()) {
  try {
    return f();
  } catch (const Refusal& e) {
    // Other exception types pass through unchanged. pickChannels() and chooseRate() leave the file
    // name out of their messages and get it here; checks that call fileLead() themselves run
    // outside aboutInput(), or the name would appear twice.
    throw Refusal(fileLead(path) + e.what());
  }
}

// Needs nothing but the options, so it runs before the input is touched. The channel count is not
// known yet, so --points is held to the one-channel limit here and tested again in runImport().
void checkOutputOptions(const ImportOptions& o) {
  if (!isDataFileName(o.output)) throw Refusal(dataFileNameRule(o.output));
  if (!datafile::isPowerOfTwo(o.points) || o.points > datafile::kMaxRecordPoints)
    throw Refusal(fileLead(o.output) + "--points " + std::to_string(o.points) +
                  " must be a power of two, at most 16384 for one channel and 8192 for two");
  // Written as !(x > 0) so that NaN is refused together with zero and negative rates.
  if (o.rate && !(*o.rate > 0))
    throw Refusal(fileLead(o.input) + "the rate " + rateText(*o.rate) + " must be above zero");
  if (o.resample) {
    if (!(*o.resample > 0))
      throw Refusal(fileLead(o.input) + "the rate --resample " + rateText(*o.resample) + " must be above zero");
    // 50000 Hz gives 20 us and passes; 44100 Hz gives about 22.68 us and is refused. runImport()
    // relies on this: with --resample the output interval is whole, so its rounding branch
    // concerns the input rate alone.
    if (!wholeInterval(*o.resample))
      throw Refusal(fileLead(o.input) + "--resample " + rateText(*o.resample) +
                    " has no whole-microsecond interval; 10^6 / HZ must be a whole number, as for 50000 (20 us)");
  }
  if (o.scale && !std::isfinite(*o.scale)) throw Refusal(fileLead(o.input) + "--scale must be a finite number");
}

void checkInputReadable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throw Refusal(fileLead(path) + "cannot be opened: " + std::strerror(errno));
  // Opening a folder for reading can succeed on POSIX systems and fail only at the first read, so
  // the type is tested before fopen().
  if (S_ISDIR(st.st_mode)) throw Refusal(fileLead(path) + "is a folder, not a file");
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw Refusal(fileLead(path) + "cannot be opened: " + std::strerror(errno));
  // The open was only a test of access; the source opens the input by itself later.
  std::fclose(file);
}

/// The input channels (from 0) that become channel 1 and 2.
std::vector<int> pickChannels(const ImportOptions& o, const SourceInfo& info) {
  std::vector<int> picks;
  // Without --channels the input's one or two channels are taken in order. An input of 0 channels
  // gives an empty list, which runImport() refuses.
  if (o.channels.empty()) {
    if (info.channels > 2)
      throw Refusal("has " + std::to_string(info.channels) +
                    " channels and a data file holds one or two: --channels picks them, e.g. --channels 1,2");
    for (int c = 0; c < info.channels; ++c) picks.push_back(c);
    return picks;
  }
  if (o.channels.size() > 2)
    throw Refusal("--channels names " + std::to_string(o.channels.size()) + " channels; a data file holds one or two");
  for (const std::string& name : o.channels) {
    int found = -1;
    // Names go before numbers: if a channel is itself called "2", --channels 2 means that one,
    // wherever it stands. Among equal names the last one wins, as the loop does not stop at a
    // match.
    for (size_t k = 0; k < info.channelNames.size(); ++k)
      if (info.channelNames[k] == name) found = static_cast<int>(k);
    // Only a name made wholly of digits counts as a channel number, so "2x" is not read as 2.
    // Numbers start at 1 and picks at 0: "2" becomes 1. A number too large for long is capped by
    // strtol() and fails the range test.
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
  // A file's own rate and --rate may differ by a part in 10^9: against 48000 Hz a given
  // 48000.00001 Hz passes, 48001 Hz does not. The file's value is then the one used.
  if (info.rate > 0 && o.rate && std::fabs(*o.rate - info.rate) > 1e-9 * info.rate)
    throw Refusal("--rate " + rateText(*o.rate) + " conflicts with the file's own rate of " + rateText(info.rate));
  if (info.rate > 0) return info.rate;
  if (o.rate) return *o.rate;
  // Reached when neither the file nor --rate gave a rate above zero, so a named rate variable must
  // have held zero, a negative number or NaN.
  if (o.rateVar)
    throw Refusal("the rate variable '" + *o.rateVar + "' holds " + rateText(info.rate) + ", not a rate above zero");
  if (format == Format::text) throw Refusal("the rate is missing: give --rate HZ or --time-column NAME|N");
  if (format == Format::mat) throw Refusal("the rate is missing: give --rate HZ or --rate-var NAME");
  if (format == Format::audio) throw Refusal("the file gives no rate above zero");
  throw Refusal("the rate is missing: give --rate HZ");
}

/// Refuses the first value of the block that is not finite or beyond single precision.
template <typename In>
[[noreturn]] void refuseValue(const SampleSource& source, const In* block, size_t frames, int64_t firstFrame,
                              const std::vector<int>& picks, double scale) {
  const size_t width = static_cast<size_t>(source.info().channels);
  for (size_t n = 0; n < frames; ++n) {
    for (int pick : picks) {
      // Reads the untouched input block rather than the scaled output, so the message can tell a
      // stored NaN or infinity from a finite value that the scale pushed out of range.
      double raw = static_cast<double>(block[n * width + static_cast<size_t>(pick)]);
      double v = raw * scale;
      // The same test as in the fast loops, so the first value they flagged, in frame order, is
      // the one reported. NaN compares false and does not skip.
      if (std::fabs(v) <= static_cast<double>(FLT_MAX)) continue;
      char value[40];
      std::snprintf(value, sizeof value, "%.9g", v);
      std::string what = std::isnan(raw)   ? "the value is NaN"
                         : std::isinf(raw) ? "the value is infinite"
                                           : std::string("the value ") + value + " is beyond single precision";
      throw Refusal(source.where(firstFrame + static_cast<int64_t>(n), pick) + ": " + what);
    }
  }
  // Keeps the promise of [[noreturn]] should the search find no value to name.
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
                  const std::vector<int>& picks, double scale, Out& out, Layout layout) {
  using T = typename Out::value_type;
  const size_t width = static_cast<size_t>(source.info().channels);
  // Holds one or two picks, or as many as pickChannels() allowed; the same channel may stand in it
  // twice.
  const size_t picked = picks.size();
  out.resize(frames * picked);
  // NaN fails the comparison too; one test per block keeps the loops branch-free.
  unsigned unfit = 0;
  const double limit = static_cast<double>(FLT_MAX);
  // When the output has exactly the input's arrangement, the block is scaled as one flat run with
  // no strides. With one pick of a one-channel input the pick can only be 0, so it needs no test.
  if (layout == Layout::interleaved && picked == width && (picked == 1 || (picks[0] == 0 && picks[1] == 1))) {
    for (size_t k = 0; k < frames * picked; ++k) {
      double v = static_cast<double>(block[k]) * scale;
      unfit |= std::fabs(v) <= limit ? 0u : 1u;
      out[k] = static_cast<T>(v);
    }
  } else {
    // Position of frame n, channel k: n * step + k * stride.
    const size_t step = layout == Layout::planar ? 1 : picked;
    // With 3 frames and 2 channels, frame 1 of channel 1 lands at 1 * 1 + 1 * 3 = 4 when planar
    // and at 1 * 2 + 1 * 1 = 3 when interleaved.
    const size_t stride = layout == Layout::planar ? frames : 1;
    for (size_t k = 0; k < picked; ++k) {
      // Starts at the picked channel's value in frame 0; steps of width then stay on that channel.
      const In* from = block + picks[k];
      T* to = out.data() + k * stride;
      // Two input channels written to consecutive places, as for planar output or a single pick,
      // get the loop whose strides are compile-time constants.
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
  // The slow search for the culprit runs only after a block has failed; the values already written
  // to out are abandoned by the throw.
  if (unfit != 0) refuseValue(source, block, frames, firstFrame, picks, scale);
}

/// True when the picks are every input channel in their order.
bool picksAll(const std::vector<int>& picks, int width) {
  // For a two-channel input {0, 1} passes, while {1, 0} and {0} do not: those blocks need their
  // values moved and cannot be stored as read.
  if (static_cast<int>(picks.size()) != width) return false;
  for (size_t k = 0; k < picks.size(); ++k)
    if (picks[k] != static_cast<int>(k)) return false;
  return true;
}

/// Checks single-precision values read as they are stored: none may be NaN or infinite.
void checkFloats(const SampleSource& source, const PlacedBuffer<float>& block, int64_t firstFrame,
                 const std::vector<int>& picks) {
  // NaN fails the comparison too; one test per block keeps the loop branch-free.
  unsigned unfit = 0;
  for (float v : block) unfit |= std::fabs(v) <= FLT_MAX ? 0u : 1u;
  // Called only when the picks are all channels in order, so dividing by their number gives the
  // frame count, and scale 1.0 reports the values as stored.
  if (unfit != 0) refuseValue(source, block.data(), block.size() / picks.size(), firstFrame, picks, 1.0);
}

}  // namespace

ImportReport runImport(const ImportOptions& o) {
  auto started = std::chrono::steady_clock::now();
  checkOutputOptions(o);
  checkInputReadable(o.input);
  Format format = resolveFormat(o);
  std::unique_ptr<SampleSource> source = aboutInput(o.input, [&] { return openSource(o); });
  ImportReport report;
  report.input = source->info();
  std::vector<int> picks = aboutInput(o.input, [&] { return pickChannels(o, report.input); });
  if (picks.empty()) throw Refusal(fileLead(o.input) + "no samples: the input has no channels");
  int channels = static_cast<int>(picks.size());
  for (int p : picks)
    report.channelNames.push_back(p < static_cast<int>(report.input.channelNames.size())
                                      ? report.input.channelNames[static_cast<size_t>(p)]
                                      : "input channel " + std::to_string(p + 1));
  // The second test of --points, now with the channel count that decides how many points a record
  // can hold.
  if (o.points > datafile::maxPointsPerChannel(channels))
    throw Refusal(fileLead(o.output) + "--points " + std::to_string(o.points) + " is more than the " +
                  std::to_string(datafile::maxPointsPerChannel(channels)) + " points per channel of a file of " +
                  std::to_string(channels) + (channels == 1 ? " channel" : " channels"));
  double rate = aboutInput(o.input, [&] { return chooseRate(o, report.input, format); });
  report.inputRate = rate;
  report.outputRate = o.resample ? *o.resample : rate;
  std::optional<int32_t> micros = wholeInterval(report.outputRate);
  // A --resample rate has already passed wholeInterval(), so a missing interval means that the
  // input's own rate is being stored. That is why the message and the rounding use rate.
  if (!micros) {
    if (!o.roundInterval) throw Refusal(fileLead(o.input) + nonWholeIntervalMessage(rate));
    micros = static_cast<int32_t>(std::lround(1e6 / rate));
    // Rates above 2 MHz round to 0 us; 3 MHz gives 0.33 and would store no interval at all, so 1
    // us is the least.
    if (*micros < 1) micros = 1;
    report.intervalRounded = true;
    report.frequencyErrorPercent = frequencyErrorPercent(rate, *micros);
  }
  // int16 stores the input's counts unchanged, so whatever turns them into fractions or moves them
  // out of 16 bits rules it out.
  if (o.type == ValueType::int16) {
    std::string why;
    if (!report.input.smallIntegers)
      why = "the input's samples are not integers of at most 16 bits";
    else if (o.resample)
      why = "resampled values are no longer counts";
    else if (o.scale)
      why = "scaled values are no longer counts";
    if (!why.empty()) throw Refusal(fileLead(o.input) + "--type int16 refused: " + why + "; use --type float32");
  }
  report.resampled = o.resample.has_value();
  report.layout = RecordLayout{channels, o.points, o.type, *micros};

  // Created after the refusals above, so an import turned down for its options, channels or rate
  // never reaches the writer.
  DataWriter writer(o.output, report.layout, o.split);
  std::unique_ptr<Resampler> resampler;
  if (o.resample) resampler = std::make_unique<Resampler>(rate, *o.resample, static_cast<unsigned>(channels));
  ProgressBar progress;
  const double scale = o.scale.value_or(1.0);
  // Values stored as they are read go to the writer as floats; others (counts,
  // the resampler's input) as doubles. Floats stored as they are skip the doubles.
  const bool direct = o.type == ValueType::float32 && !resampler;
  // The shortest path: the source fills the very buffer the writer takes. It needs float32 output,
  // no resampling, no scale, exact floats from the source and every channel in its place;
  // otherwise the values go through pickAndCheck().
  const bool floatsAsRead =
      direct && !o.scale && source->readsFloatsExactly() && picksAll(picks, report.input.channels);
  int64_t readFrames = 0;  // the reading thread's count
  // Sources of single-precision values are read as such, the values the same.
  const bool readAsFloats = source->readsFloatsExactly();
  const size_t width = static_cast<size_t>(report.input.channels);
  const Layout layout = resampler ? Layout::planar : Layout::interleaved;
  auto pickInto = [&](Block& b, const auto* raw, int64_t firstFrame) {
    if (direct) {
      pickAndCheck(*source, raw, b.frames, firstFrame, picks, scale, b.floats, layout);
    } else {
      pickAndCheck(*source, raw, b.frames, firstFrame, picks, scale, b.values, layout);
    }
  };
  auto readBlock = [&](Block& b) {
    // Refusals from reading and from the value checks get the input's name here; those thrown
    // while storing do not pass through this wrapper.
    return aboutInput(o.input, [&] {
      if (floatsAsRead) {
        b.floats.resize(kBlockFrames * width);
        b.frames = source->readFloats(b.floats.data(), kBlockFrames);
        // The buffer is given room for a full block, then cut to what arrived, because
        // checkFloats() takes the frame count from its size. rawFloats below keeps its full size,
        // as pickAndCheck() is told the frames.
        b.floats.resize(b.frames * width);
      } else if (readAsFloats) {
        b.rawFloats.resize(kBlockFrames * width);
        b.frames = source->readFloats(b.rawFloats.data(), kBlockFrames);
      } else {
        b.frames = source->read(b.raw, kBlockFrames);
      }
      // A read of 0 frames is the end of the input; false tells the reader that no block follows.
      if (b.frames == 0) return false;
      if (floatsAsRead) {
        checkFloats(*source, b.floats, readFrames, picks);
      } else if (readAsFloats) {
        pickInto(b, b.rawFloats.data(), readFrames);
      } else {
        pickInto(b, b.raw.data(), readFrames);
      }
      // Moves on only after the checks, which need the position of the block's first frame to name
      // a bad value.
      readFrames += static_cast<int64_t>(b.frames);
      // Travels with the block, so that storeBlock can show it without calling the source while
      // the next block is being read.
      b.progress = source->progress();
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
      // The planes lie one after the other: in a block of 1000 frames channel 2 starts at value
      // 1000. This matches the planar layout chosen whenever there is a resampler.
      for (size_t c = 0; c < picks.size(); ++c) planes.push_back(b.values.data() + c * b.frames);
      resampler->process(planes.data(), b.frames, toWriter);
    } else {
      writer.add(b.values.data(), b.frames);
    }
    progress.show(b.progress);
  };
  {
    // The scope ends the reader's life before the source is asked for its reading note below.
    ReadAhead reader(readBlock);
    while (const Block* b = reader.next()) storeBlock(*b);
  }
  // Tested before flush() and finish(), so an empty input ends as a refusal and not as a finished
  // file.
  if (frame == 0) {
    progress.done();
    throw Refusal(fileLead(o.input) + "no samples");
  }
  // The samples the resampler still holds must reach the writer before finish() closes the output.
  if (resampler) resampler->flush(toWriter);
  progress.done();
  report.readingNote = source->readingNote();
  report.written = writer.finish();
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return report;
}

}  // namespace dataimport
