// The run: plan every input, stream each, write the tables.
#include "run.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "common/file_handle.h"
#include "common/replace_file.h"
#include "frf_run.h"
#include "inputs.h"
#include "plot.h"
#include "spectrogram_run.h"
#include "engine/continuous_filter.h"
#include "engine/segmenter.h"
#include "partial.h"
#include "readers/sample_source.h"
#include "stream.h"
#include "table.h"

namespace specan {
namespace {

using readers::fileLead;

/// The checks of an opened input against the run's segment and filter.
void checkInput(const SpecanOptions& o, const OpenInput& in, size_t segment) {
  // Run for every input before the first one is streamed, so an input too short for the segment
  // stops the run early.
  checkSegmentFits(in, segment);
  if (o.averageInputs && o.type == SpectrumKind::cross && in.picks.size() != 2)
    throw Refusal(fileLead(in.path) + "--type cross needs two channels");
}

/// Streams one input into the accumulator, as its own series.
void streamInput(const SpecanOptions& o, OpenInput& in, const filter::Design& design, const StreamSettings& settings,
                 spectrum::engine::WelchAccumulator& total) {
  // The source is only lent to the stream; in keeps ownership and must outlive the call.
  const StreamInput input{in.path, in.source.get(), in.picks, design};
  const StreamTotals got = streamSeries(settings, input, total);
  checkStreamed(o, input, got);
  checkSegmentsHeld(input, got, settings.segment);
  // Comes after both checks, so the report takes its counts only from a stream that passed them.
  keepStreamed(in.report, got);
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
  // The file must be finished first, so that everything written to it has reached the temporary
  // file.
  const filehandle::FileHandle in = filehandle::openFile(file.tempPath(), "rb");
  if (!in) throw Refusal(fileLead(target) + "cannot be read back for --plot: " + std::strerror(errno));
  std::string text;
  char buffer[65536];
  // Each pass appends only the bytes it read: a table of 70000 bytes arrives as 65536 and then
  // 4464.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;) text.append(buffer, n);
  return text;
}

/// Every table and the picture written, then all put in place together: a
/// failure at any of them leaves every target as it was.
void writeOutputs(const SpecanOptions& o, const RunReport& report) {
  // The two vectors run in parallel: targets[k] is the name of files[k], which the error messages
  // below depend on.
  std::vector<std::unique_ptr<replacefile::ReplacementFile>> files;
  std::vector<std::string> targets;
  for (const TableReport& table : report.tables) {
    files.push_back(std::make_unique<replacefile::ReplacementFile>());
    targets.push_back(table.output);
    if (!files.back()->open(table.output))
      throw Refusal(fileLead(table.output) + "cannot be written: " + std::strerror(files.back()->error()));
    writeTable(files.back()->file(), o, report, table);
    // Finished but not committed: the targets stay untouched until every table and the picture are
    // complete.
    if (!files.back()->finish())
      throw Refusal(fileLead(table.output) + "cannot be written: " + std::strerror(files.back()->error()));
  }
  if (o.plot) {
    // checkPlot has allowed only one table with --plot, so the front file is the one to draw. Its
    // text is read from the temporary file because the table is not in place yet.
    const std::string text = textOf(*files.front(), targets.front());
    files.push_back(std::make_unique<replacefile::ReplacementFile>());
    targets.push_back(*o.plot);
    drawPlotInto(o, targets.front(), text, *files.back());
  }
  std::vector<replacefile::ReplacementFile*> all;
  all.reserve(files.size());
  for (const auto& file : files) all.push_back(file.get());
  if (replacefile::commitTogether(all)) return;
  // Reached only when the joint commit failed. The first file that carries an error is named; if
  // none does, the refusal below names the first target.
  for (size_t k = 0; k < files.size(); ++k)
    if (files[k]->error() != 0)
      throw Refusal(fileLead(targets[k]) + "cannot be put in place: " + std::strerror(files[k]->error()));
  throw Refusal(fileLead(targets.front()) + "cannot be put in place");
}

}  // namespace

// Gives mergePartials the same all-or-nothing writing that runSpecan uses.
void writeRunOutputs(const SpecanOptions& options, const RunReport& report) { writeOutputs(options, report); }

// Replaces the extension, so data/rec.wav becomes data/rec_ followed by the type's name and .csv.
// A dot counts only after the first character of the file name: in runs.1/rec the dot (4) lies
// before the slash (6), and in data/.rec it directly follows it (5 against 4), so both names are
// kept whole.
std::string defaultOutput(const std::string& input, SpectrumKind type) {
  const size_t slash = input.find_last_of('/');
  const size_t dot = input.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (hasExtension ? input.substr(0, dot) : input) + "_" + nameOf(type) + ".csv";
}

RunReport runSpecan(const SpecanOptions& o) {
  // Comes before checkOptions because a merge's own options lack the analysis settings;
  // mergePartials checks them once they are filled in from the parts.
  if (checkPartialRun(o)) return mergePartials(o);
  if (frfRun(o)) return runFrfSpecan(o);
  checkOptions(o);
  RunReport report;
  report.options = o;
  report.threads = threadCount(o);
  report.filter = filterRequest(o.filter);
  std::vector<OpenInput> inputs;
  // All inputs are opened and checked before any is streamed, so a bad last input does not cost
  // the work on the others. inputs and designs share the index of o.inputs.
  for (const std::string& path : o.inputs) inputs.push_back(openInput(o, path, PickRule::channels));
  const double rate = inputs.front().report.rate;
  // The first input's rate fixes the one segment length of the whole run; the loop below tests the
  // other inputs against it.
  report.segment = aboutInput(inputs.front().path, [&] { return segmentLength(o, rate); });
  report.step = spectrum::engine::segmentStep(report.segment, o.overlap);
  std::vector<filter::Design> designs;
  for (OpenInput& in : inputs) {
    // Averaged inputs are merged bin by bin, which makes sense only when each bin is the same
    // frequency and channel in all of them.
    if (o.averageInputs && (in.report.rate != rate || in.picks.size() != inputs.front().picks.size()))
      throw Refusal(fileLead(in.path) + "--average-inputs needs the same rate and channels in every input, and " +
                    in.path + " differs from " + inputs.front().path);
    // Under --resolution the length follows from the rate, so separate inputs at different rates
    // may need different segments, and the run has only one.
    if (segmentLength(o, in.report.rate) != report.segment && o.resolution)
      throw Refusal(fileLead(in.path) + "--resolution gives another segment at this input's rate: give --segment N");
    checkInput(o, in, report.segment);
    // Each input gets a design of its own, since a filter's coefficients depend on the sampling
    // rate.
    designs.push_back(aboutInput(in.path, [&] { return designFilter(report.filter, in.report.rate); }));
  }
  const spectrum::engine::Settling settling = spectrum::engine::settlingEstimate(designs.front());
  report.filterSettles = settling.settles;
  report.settlingSamples = settling.samples;
  report.unit = unitName(o, o.samples == DatSamples::counts);

  std::vector<std::string> outputs;
  // Averaging has one output at index 0; otherwise outputs[k] belongs to input k. With --partial
  // the output is the part's path, set while the options were parsed.
  if (o.averageInputs)
    outputs.push_back(o.output.value_or(defaultOutput(o.inputs.front(), o.type)));
  else
    for (const std::string& path : o.inputs) outputs.push_back(o.output.value_or(defaultOutput(path, o.type)));
  checkOutputs(o, outputs);
  checkPlot(o, outputs);

  const StreamSettings settings = streamSettings(o, report.segment, report.step, report.threads);
  if (o.type == SpectrumKind::spectrogram) {
    // The jobs point into inputs, which must be neither resized nor destroyed until
    // runSpectrograms returns.
    std::vector<SpectrogramJob> jobs;
    for (size_t k = 0; k < inputs.size(); ++k)
      jobs.push_back({{inputs[k].path, inputs[k].source.get(), inputs[k].picks, designs[k]},
                      &inputs[k].report,
                      spectrogramOutput(o, inputs[k].path)});
    return runSpectrograms(o, settings, jobs, std::move(report));
  }
  // Each input into an accumulator of its own, added to the analysis in the canonical order (partial.h).
  const std::vector<size_t> order = inputOrder(o);
  std::vector<PartEntry> parts;
  // Empty between tables; the first input of a table creates it from its own setup.
  std::optional<spectrum::engine::WelchAccumulator> analysis;
  for (size_t n = 0; n < order.size(); ++n) {
    // n counts positions in the canonical order, k is the input's index on the command line, by
    // which inputs, designs and outputs are addressed.
    const size_t k = order[n];
    OpenInput& in = inputs[k];
    spectrum::engine::WelchAccumulator own(
        welchSetup(analysisSettings(o, in.report.rate, report.segment, report.step, in.picks.size())));
    streamInput(o, in, designs[k], settings, own);
    // The samples are no longer needed, so the source is released before the next input is
    // streamed; the report stays.
    in.source.reset();
    // Has to come before the merge, which moves the accumulator away.
    if (o.parts.partial) parts.push_back(partEntry(in.report, own));
    if (!analysis) analysis.emplace(own.setup());
    analysis->merge(std::move(own));
    // With averaging the table waits for the last input; without it every input falls through and
    // finishes a table of its own.
    if (o.averageInputs && n + 1 < order.size()) continue;
    TableReport table;
    table.output = outputs[o.averageInputs ? 0 : k];
    // Averaging three inputs gets here at n = 2 and lists j = 0, 1, 2 in canonical order; a
    // separate table lists only j = n.
    for (size_t j = o.averageInputs ? 0 : n; j <= n; ++j) table.inputs.push_back(inputs[order[j]].report);
    table.result = analysisResult(*analysis, o.window);
    report.tables.push_back(std::move(table));
    // Without this the next separate table would also contain the sums of this input.
    analysis.reset();
  }
  if (o.parts.partial) {
    writePart(o, report, parts);
  } else {
    writeOutputs(o, report);
    // Runs only after writeOutputs has put the tables in place, as that throws on failure.
    writePeakTables(o, report);
  }
  return report;
}

}  // namespace specan
