// The run: plan every input, stream each, write the tables.
#include "run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "common/file_handle.h"
#include "common/replace_file.h"
#include "dat_source.h"
#include "frf_run.h"
#include "plot.h"
#include "engine/continuous_filter.h"
#include "engine/segmenter.h"
#include "partial.h"
#include "readers/sample_source.h"
#include "stream.h"
#include "table.h"

namespace specan {
namespace {

using readers::fileLead;
using readers::SampleSource;
using readers::SourceInfo;

/// One input, opened, before its first sample.
struct OpenInput {
  std::string path;
  std::unique_ptr<SampleSource> source;
  std::vector<int> picks;
  InputReport report;
};

template <typename F>
auto aboutInput(const std::string& path, F f) -> decltype(f()) {
  try {
    return f();
  } catch (const Refusal& e) {
    const std::string lead = fileLead(path);
    const std::string text = e.what();
    throw Refusal(text.compare(0, lead.size(), lead) == 0 ? text : lead + text);
  }
}

void checkInputReadable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throw Refusal("cannot be opened: " + std::string(std::strerror(errno)));
  if (S_ISDIR(st.st_mode)) throw Refusal("is a folder, not a file");
  if (::access(path.c_str(), R_OK) != 0) throw Refusal("cannot be opened: " + std::string(std::strerror(errno)));
}

int namedChannel(const std::string& name, const SourceInfo& info) {
  for (size_t k = 0; k < info.channelNames.size(); ++k)
    if (info.channelNames[k] == name) return static_cast<int>(k);
  if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
    const long number = std::strtol(name.c_str(), nullptr, 10);
    if (number >= 1 && number <= info.channels) return static_cast<int>(number - 1);
  }
  return -1;
}

std::vector<int> pickChannels(const SpecanOptions& o, const SourceInfo& info) {
  std::vector<int> picks;
  for (const std::string& name : o.channels) {
    const int found = namedChannel(name, info);
    if (found < 0)
      throw Refusal("--channels: there is no input channel " + name + " (the input has " +
                    std::to_string(info.channels) + "); name channels from 1 to " + std::to_string(info.channels));
    picks.push_back(found);
  }
  if (picks.empty())
    for (int c = 0; c < info.channels; ++c) picks.push_back(c);
  if (picks.empty()) throw Refusal("no samples: the input has no channels");
  if (o.type == SpectrumKind::cross && picks.size() != 2)
    throw Refusal("--type cross needs two channels, and the input has " + std::to_string(info.channels) +
                  ": give --channels A,B");
  return picks;
}

double chooseRate(const SpecanOptions& o, const SourceInfo& info, Format format) {
  if (info.rate > 0 && o.rate && std::fabs(*o.rate - info.rate) > 1e-9 * info.rate)
    throw Refusal("--rate " + std::to_string(*o.rate) + " conflicts with the file's own rate of " +
                  std::to_string(info.rate));
  if (info.rate > 0) return info.rate;
  if (o.rate) {
    if (!(*o.rate > 0) || !std::isfinite(*o.rate)) throw Refusal("--rate must be a number of Hz above zero");
    return *o.rate;
  }
  if (o.rateVar) throw Refusal("the rate variable '" + *o.rateVar + "' holds no rate above zero");
  if (format == Format::text) throw Refusal("the rate is missing: give --rate HZ or --time-column NAME|N");
  if (format == Format::mat) throw Refusal("the rate is missing: give --rate HZ or --rate-var NAME");
  if (format == Format::audio) throw Refusal("the file gives no rate above zero");
  throw Refusal("the rate is missing: give --rate HZ");
}

OpenInput openInput(const SpecanOptions& o, const std::string& path) {
  OpenInput in;
  in.path = path;
  aboutInput(path, [&] { checkInputReadable(path); });
  const bool dat = isDataFile(path) && o.format == Format::automatic;
  in.source = aboutInput(
      path, [&] { return dat ? openDatSource(path, o.samples) : readers::openSource(readerOptions(o, path)); });
  const SourceInfo& info = in.source->info();
  in.picks = aboutInput(path, [&] { return pickChannels(o, info); });
  const Format format = dat ? Format::automatic : readers::resolveFormat(readerOptions(o, path));
  in.report.path = path;
  in.report.format = info.format;
  in.report.rate = aboutInput(path, [&] { return chooseRate(o, info, format); });
  for (int p : in.picks)
    in.report.channelNames.push_back(p < static_cast<int>(info.channelNames.size())
                                         ? info.channelNames[static_cast<size_t>(p)]
                                         : "channel " + std::to_string(p + 1));
  return in;
}

/// The checks of an opened input against the run's segment and filter.
void checkInput(const SpecanOptions& o, const OpenInput& in, size_t segment) {
  const int64_t frames = in.source->info().frames;
  if (frames >= 0 && static_cast<uint64_t>(frames) < segment)
    throw Refusal(fileLead(in.path) + "--segment " + std::to_string(segment) + " is longer than the recording of " +
                  std::to_string(frames) + " samples: give a shorter --segment or a coarser --resolution");
  if (o.averageInputs && o.type == SpectrumKind::cross && in.picks.size() != 2)
    throw Refusal(fileLead(in.path) + "--type cross needs two channels");
}

int threadCount(const SpecanOptions& o) {
  if (o.threads) return *o.threads;
  if (const char* env = std::getenv("SPECTRUM_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(env, &end, 10);
    if (*env != '\0' && *end == '\0' && n >= 1) return static_cast<int>(n);
  }
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

StreamSettings streamSettings(const SpecanOptions& o, size_t segment, size_t step, int threads) {
  namespace engine = spectrum::engine;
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

/// Streams one input into the accumulator, as its own series.
void streamInput(const SpecanOptions& o, OpenInput& in, const filter::Design& design, const StreamSettings& settings,
                 spectrum::engine::WelchAccumulator& total) {
  const StreamInput input{in.path, in.source.get(), in.picks, design};
  const StreamTotals got = streamSeries(settings, input, total);
  const int64_t declared = in.source->info().frames;
  if (in.source->info().lengthDeclared && declared >= 0 && got.framesRead < declared && !o.acceptTruncated)
    throw Refusal(fileLead(in.path) + readers::cutShortText(got.framesRead, declared));
  const spectrum::engine::SegmenterTotals& totals = got.segments;
  if (totals.segments == 0)
    throw Refusal(fileLead(in.path) + "holds " + std::to_string(totals.samples) +
                  " samples per channel, fewer than the segment of " + std::to_string(settings.segment) +
                  " points: give a shorter --segment or a coarser --resolution");
  in.report.samples = totals.samples;
  in.report.dropped = totals.dropped;
  in.report.padding = totals.padding;
  in.report.segments = totals.segments;
}

AnalysisSettings analysisSettings(const SpecanOptions& o, double rate, size_t segment, size_t step, size_t channels) {
  AnalysisSettings s;
  s.rate = rate;
  s.segment = segment;
  s.step = step;
  s.channels = channels;
  s.window = o.window;
  s.type = o.type;
  s.average = o.average;
  s.confidence = o.confidence;
  return s;
}

void checkOutputs(const SpecanOptions& o, const std::vector<std::string>& outputs) {
  for (size_t k = 0; k < outputs.size(); ++k) {
    for (size_t j = 0; j < k; ++j)
      if (outputs[j] == outputs[k])
        throw Refusal(fileLead(outputs[k]) +
                      "two inputs would write the same table: give --average-inputs, or "
                      "inputs of different names");
    for (const std::string& input : o.inputs)
      if (input == outputs[k]) throw Refusal(fileLead(outputs[k]) + "is an input: give another -o");
  }
}

/// The text of a finished replacement file, read back from its temporary file.
std::string textOf(const replacefile::ReplacementFile& file, const std::string& target) {
  const filehandle::FileHandle in = filehandle::openFile(file.tempPath(), "rb");
  if (!in) throw Refusal(fileLead(target) + "cannot be read back for --plot: " + std::strerror(errno));
  std::string text;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;) text.append(buffer, n);
  return text;
}

/// Every table and the picture written, then all put in place together: a
/// failure at any of them leaves every target as it was.
void writeOutputs(const SpecanOptions& o, const RunReport& report) {
  std::vector<std::unique_ptr<replacefile::ReplacementFile>> files;
  std::vector<std::string> targets;
  for (const TableReport& table : report.tables) {
    files.push_back(std::make_unique<replacefile::ReplacementFile>());
    targets.push_back(table.output);
    if (!files.back()->open(table.output))
      throw Refusal(fileLead(table.output) + "cannot be written: " + std::strerror(files.back()->error()));
    writeTable(files.back()->file(), o, report, table);
    if (!files.back()->finish())
      throw Refusal(fileLead(table.output) + "cannot be written: " + std::strerror(files.back()->error()));
  }
  if (o.plot) {
    const std::string text = textOf(*files.front(), targets.front());
    files.push_back(std::make_unique<replacefile::ReplacementFile>());
    targets.push_back(*o.plot);
    drawPlotInto(o, targets.front(), text, *files.back());
  }
  std::vector<replacefile::ReplacementFile*> all;
  all.reserve(files.size());
  for (const auto& file : files) all.push_back(file.get());
  if (replacefile::commitTogether(all)) return;
  for (size_t k = 0; k < files.size(); ++k)
    if (files[k]->error() != 0)
      throw Refusal(fileLead(targets[k]) + "cannot be put in place: " + std::strerror(files[k]->error()));
  throw Refusal(fileLead(targets.front()) + "cannot be put in place");
}

}  // namespace

void writeRunOutputs(const SpecanOptions& options, const RunReport& report) { writeOutputs(options, report); }

std::string defaultOutput(const std::string& input, SpectrumKind type) {
  const size_t slash = input.find_last_of('/');
  const size_t dot = input.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (hasExtension ? input.substr(0, dot) : input) + "_" + nameOf(type) + ".csv";
}

RunReport runSpecan(const SpecanOptions& o) {
  if (checkPartialRun(o)) return mergePartials(o);
  if (frfRun(o)) return runFrfSpecan(o);
  checkOptions(o);
  RunReport report;
  report.options = o;
  report.threads = threadCount(o);
  report.filter = o.filter ? parseFilter(*o.filter) : FilterRequest{filter::Kind::none, 0, 0, 0, 0, "none"};
  std::vector<OpenInput> inputs;
  for (const std::string& path : o.inputs) inputs.push_back(openInput(o, path));
  const double rate = inputs.front().report.rate;
  report.segment = aboutInput(inputs.front().path, [&] { return segmentLength(o, rate); });
  report.step = spectrum::engine::segmentStep(report.segment, o.overlap);
  std::vector<filter::Design> designs;
  for (OpenInput& in : inputs) {
    if (o.averageInputs && (in.report.rate != rate || in.picks.size() != inputs.front().picks.size()))
      throw Refusal(fileLead(in.path) + "--average-inputs needs the same rate and channels in every input, and " +
                    in.path + " differs from " + inputs.front().path);
    if (segmentLength(o, in.report.rate) != report.segment && o.resolution)
      throw Refusal(fileLead(in.path) + "--resolution gives another segment at this input's rate: give --segment N");
    checkInput(o, in, report.segment);
    designs.push_back(aboutInput(in.path, [&] { return designFilter(report.filter, in.report.rate); }));
  }
  const spectrum::engine::Settling settling = spectrum::engine::settlingEstimate(designs.front());
  report.filterSettles = settling.settles;
  report.settlingSamples = settling.samples;
  report.unit = unitName(o, o.samples == DatSamples::counts);

  std::vector<std::string> outputs;
  if (o.averageInputs)
    outputs.push_back(o.output.value_or(defaultOutput(o.inputs.front(), o.type)));
  else
    for (const std::string& path : o.inputs) outputs.push_back(o.output.value_or(defaultOutput(path, o.type)));
  checkOutputs(o, outputs);
  checkPlot(o, outputs);

  const StreamSettings settings = streamSettings(o, report.segment, report.step, report.threads);
  // Each input into an accumulator of its own, added to the analysis in the canonical order (partial.h).
  const std::vector<size_t> order = inputOrder(o);
  std::vector<PartEntry> parts;
  std::optional<spectrum::engine::WelchAccumulator> analysis;
  for (size_t n = 0; n < order.size(); ++n) {
    const size_t k = order[n];
    OpenInput& in = inputs[k];
    spectrum::engine::WelchAccumulator own(
        welchSetup(analysisSettings(o, in.report.rate, report.segment, report.step, in.picks.size())));
    streamInput(o, in, designs[k], settings, own);
    in.source.reset();
    if (o.parts.partial) parts.push_back(partEntry(in.report, own));
    if (!analysis) analysis.emplace(own.setup());
    analysis->merge(std::move(own));
    if (o.averageInputs && n + 1 < order.size()) continue;
    TableReport table;
    table.output = outputs[o.averageInputs ? 0 : k];
    for (size_t j = o.averageInputs ? 0 : n; j <= n; ++j) table.inputs.push_back(inputs[order[j]].report);
    table.result = analysisResult(*analysis, o.window);
    report.tables.push_back(std::move(table));
    analysis.reset();
  }
  if (o.parts.partial) {
    writePart(o, report, parts);
  } else {
    writeOutputs(o, report);
    writePeakTables(o, report);
  }
  return report;
}

}  // namespace specan
