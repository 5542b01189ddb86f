// The inputs opened, their channels picked and their rates chosen.
#include "inputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dat_source.h"
#include "engine/frf.h"

namespace specan {
namespace {

namespace engine = spectrum::engine;
using readers::SourceInfo;

// Run before a reader opens the path, so that a missing file, a folder and a file without read
// permission each get their own message. errno is read at once after the failing call, before
// another call can change it.
void checkInputReadable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throw Refusal("cannot be opened: " + std::string(std::strerror(errno)));
  if (S_ISDIR(st.st_mode)) throw Refusal("is a folder, not a file");
  if (::access(path.c_str(), R_OK) != 0) throw Refusal("cannot be opened: " + std::string(std::strerror(errno)));
}

/// A channel by its name or its number from 1; refused for `option` when there is none.
int namedChannel(const std::string& option, const std::string& name, const SourceInfo& info) {
  // A negative result means not found; anything else is a channel index from 0, though messages
  // count from 1.
  const int found = readers::channelByName(name, info);
  if (found >= 0) return found;
  throw Refusal(option + ": there is no input channel " + name + " (the input has " + std::to_string(info.channels) +
                "); name channels from 1 to " + std::to_string(info.channels));
}

// Keeps the order of --channels, and keeps a channel named twice; without the option it takes
// every channel of the input.
std::vector<int> pickChannels(const SpecanOptions& o, const SourceInfo& info) {
  std::vector<int> picks;
  for (const std::string& name : o.channels) picks.push_back(namedChannel("--channels", name, info));
  if (picks.empty())
    for (int c = 0; c < info.channels; ++c) picks.push_back(c);
  if (picks.empty()) throw Refusal("no samples: the input has no channels");
  // Checked after the default is filled in, so a two-channel input needs no --channels, while one
  // of three channels is refused until two are named.
  if (o.type == SpectrumKind::cross && picks.size() != 2)
    throw Refusal("--type cross needs two channels, and the input has " + std::to_string(info.channels) +
                  ": give --channels A,B");
  return picks;
}

/// The reference first, then the responses; for a psd every channel asked for.
std::vector<int> pickReference(const SpecanOptions& o, const SourceInfo& info) {
  std::vector<int> picks;
  if (o.frf.ref) picks.push_back(namedChannel("--ref", *o.frf.ref, info));
  for (const std::string& name : o.channels) {
    const int c = namedChannel("--channels", name, info);
    // Compares indices, not text, so the reference is recognised whether it was given by name in
    // one option and by number in the other. Without --ref the first pick is an ordinary channel
    // and may be repeated.
    if (!picks.empty() && o.frf.ref && c == picks.front())
      throw Refusal("--ref " + *o.frf.ref + " is also among --channels: give the responses apart from the reference");
    picks.push_back(c);
  }
  // Without --channels every channel is taken, except the reference, which is already at the
  // front: with four channels and the reference at index 2, the picks are 2, 0, 1, 3.
  if (o.channels.empty())
    for (int c = 0; c < info.channels; ++c)
      if (picks.empty() || !o.frf.ref || c != picks.front()) picks.push_back(c);
  // The first pick goes to the engine as the reference even for a psd, so the limit on channels is
  // one more than that on responses.
  const size_t most = engine::kMostResponses + 1;
  if (picks.size() < 2) throw Refusal("--ref " + o.frf.ref.value_or("") + " leaves no response: give --channels B");
  if (picks.size() > most)
    throw Refusal("at most " + std::to_string(engine::kMostResponses) + " responses against one reference, and " +
                  std::to_string(picks.size() - 1) + " are asked for: give fewer --channels");
  return picks;
}

double chooseRate(const SpecanOptions& o, const SourceInfo& info, Format format) {
  // Allows a relative difference of 1e-9, so rounding in the option's text is no conflict: at
  // 48000 Hz that is 0.000048 Hz.
  if (info.rate > 0 && o.rate && std::fabs(*o.rate - info.rate) > 1e-9 * info.rate)
    throw Refusal("--rate " + std::to_string(*o.rate) + " conflicts with the file's own rate of " +
                  std::to_string(info.rate));
  if (info.rate > 0) return info.rate;
  if (o.rate) {
    // Written as a negated comparison so that NaN is refused too; infinity passes it and is caught
    // by isfinite.
    if (!(*o.rate > 0) || !std::isfinite(*o.rate)) throw Refusal("--rate must be a number of Hz above zero");
    return *o.rate;
  }
  // Reached only when neither the file nor --rate gave a rate; what follows picks the advice that
  // suits the format.
  if (o.rateVar) throw Refusal("the rate variable '" + *o.rateVar + "' holds no rate above zero");
  if (format == Format::text) throw Refusal("the rate is missing: give --rate HZ or --time-column NAME|N");
  if (format == Format::mat) throw Refusal("the rate is missing: give --rate HZ or --rate-var NAME");
  if (format == Format::audio) throw Refusal("the file gives no rate above zero");
  throw Refusal("the rate is missing: give --rate HZ");
}

// A format given by the user turns this off, and the path then goes to the general readers.
bool isDat(const SpecanOptions& o, const std::string& path) {
  return isDataFile(path) && o.format == Format::automatic;
}

}  // namespace

std::unique_ptr<readers::SampleSource> openInputSource(const SpecanOptions& o, const std::string& path) {
  checkInputReadable(path);
  if (isDat(o, path)) return openDatSource(path, o.samples);
  return readers::openSource(readerOptions(o, path));
}

// Opens, then picks, then settles the rate, so a bad channel is reported before a missing rate.
// `info` refers into the source that `in` owns, and is used only while that source is held here.
OpenInput openInput(const SpecanOptions& o, const std::string& path, PickRule rule) {
  OpenInput in;
  in.path = path;
  in.source = aboutInput(path, [&] { return openInputSource(o, path); });
  const SourceInfo& info = in.source->info();
  in.picks =
      aboutInput(path, [&] { return rule == PickRule::reference ? pickReference(o, info) : pickChannels(o, info); });
  // Used only to word the refusal of a missing rate; automatic leads to the general advice.
  const Format format = isDat(o, path) ? Format::automatic : readers::resolveFormat(readerOptions(o, path));
  in.report.path = path;
  in.report.format = info.format;
  in.report.rate = aboutInput(path, [&] { return chooseRate(o, info, format); });
  // A channel beyond the names the file gives is called by its number from 1: index 2 becomes
  // "channel 3".
  for (int p : in.picks)
    in.report.channelNames.push_back(p < static_cast<int>(info.channelNames.size())
                                         ? info.channelNames[static_cast<size_t>(p)]
                                         : "channel " + std::to_string(p + 1));
  return in;
}

void checkSegmentFits(const OpenInput& in, size_t segment) {
  // A negative count means the length is not known beforehand; such an input passes here, and
  // checkSegmentsHeld judges it once it has been streamed.
  const int64_t frames = in.source->info().frames;
  if (frames >= 0 && static_cast<uint64_t>(frames) < segment)
    throw Refusal(readers::fileLead(in.path) + "--segment " + std::to_string(segment) +
                  " is longer than the recording of " + std::to_string(frames) +
                  " samples: give a shorter --segment or a coarser --resolution");
}

// Turns the options into the engine's terms; a missing scale becomes 1, which leaves the samples
// as they are.
StreamSettings streamSettings(const SpecanOptions& o, size_t segment, size_t step, int threads) {
  StreamSettings s;
  s.segment = segment;
  s.step = step;
  s.tail = o.tail == TailName::drop ? engine::TailMode::drop : engine::TailMode::pad;
  s.detrend = o.detrend == DetrendName::none   ? engine::Detrend::none
              : o.detrend == DetrendName::mean ? engine::Detrend::mean
                                               : engine::Detrend::linear;
  s.scale = o.scale.value_or(1.0);
  s.threads = threads;
  return s;
}

void checkStreamed(const SpecanOptions& o, const StreamInput& in, const StreamTotals& got) {
  const int64_t declared = in.source->info().frames;
  // Refuses only a shortfall against a length the input itself declares; reading more than
  // declared passes, and acceptTruncated lets a shorter input through.
  if (in.source->info().lengthDeclared && declared >= 0 && got.framesRead < declared && !o.acceptTruncated)
    throw Refusal(readers::fileLead(in.path) + readers::cutShortText(got.framesRead, declared));
}

void checkSegmentsHeld(const StreamInput& in, const StreamTotals& got, size_t segment) {
  if (got.segments.segments == 0)
    throw Refusal(readers::fileLead(in.path) + "holds " + std::to_string(got.segments.samples) +
                  " samples per channel, fewer than the segment of " + std::to_string(segment) +
                  " points: give a shorter --segment or a coarser --resolution");
}

// Copies the counts known only after streaming into the report that openInput began.
void keepStreamed(InputReport& report, const StreamTotals& got) {
  report.samples = got.segments.samples;
  report.dropped = got.segments.dropped;
  report.padding = got.segments.padding;
  report.segments = got.segments.segments;
}

// Equal text is enough even if no such file exists. Otherwise both must exist and share device and
// inode, which also matches hard links, symbolic links and different spellings of one path.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return a == b || (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
                    sa.st_ino == sb.st_ino);
}

}  // namespace specan
