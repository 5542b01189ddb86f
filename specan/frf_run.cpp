// The runs of several channels in one pass.
#include "frf_run.h"

#include <cctype>
#include <cstring>
#include <memory>

#include "common/replace_file.h"
#include "engine/continuous_filter.h"
#include "engine/peaks.h"
#include "engine/segmenter.h"
#include "frf_stream.h"
#include "frf_table.h"
#include "inputs.h"
#include "plot.h"
#include "readers/sample_source.h"
#include "settings.h"

namespace specan {
namespace {

namespace engine = spectrum::engine;
using readers::fileLead;

// Decides whether a run takes several channels in one pass, and carries such a run from options to
// finished tables. frfRun() checks the options and gives the verdict; runFrfSpecan() then opens
// the inputs, fixes one segment and step for them, settles and checks the output names, streams
// input after input and writes at the end. The RunReport gathers the figures on the way and is
// what the table writers read. writePeakTables() adds peak tables to a report that lists its
// tables in report.tables.
FrfKind kindOf(const SpecanOptions& o) {
  return o.type == SpectrumKind::frf ? FrfKind::frf : o.type == SpectrumKind::cross ? FrfKind::cross : FrfKind::psd;
}

/// A channel's name as a part of a file name: letters, digits, - and _ kept, anything else _.
std::string fileWord(const std::string& name) {
  // Different names can end as the same word: "A 1" and "A.1" both give A_1. checkOutputs()
  // refuses the run when that makes two tables share a name.
  std::string word = name;
  for (char& ch : word)
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '_') ch = '_';
  return word;
}

// The ending is cut only in lower case and with something before it: run.csv gives run, while
// run.CSV and a bare .csv stay as they are.
std::string withoutCsv(const std::string& path) {
  const size_t n = path.size();
  return n > 4 && path.compare(n - 4, 4, ".csv") == 0 ? path.substr(0, n - 4) : path;
}

/// The tables of an input: one of every response, or one per response with --split-outputs.
std::vector<FrfTable> tablesOf(const SpecanOptions& o, const std::string& output, const InputReport& in) {
  // Response r is named by channelNames[r + 1], the first name being no response. The list must
  // hold at least one name, or this unsigned subtraction wraps round.
  const size_t responses = in.channelNames.size() - 1;
  std::vector<FrfTable> tables;
  if (!o.frf.splitOutputs || kindOf(o) == FrfKind::psd) {
    FrfTable t{output, {}};
    for (size_t r = 0; r < responses; ++r) t.responses.push_back(r);
    tables.push_back(t);
    return tables;
  }
  // With -o out.csv and a response named "Ch 2", the table is out_Ch_2.csv.
  for (size_t r = 0; r < responses; ++r)
    tables.push_back({withoutCsv(output) + "_" + fileWord(in.channelNames[r + 1]) + ".csv", {r}});
  return tables;
}

// Runs before the streaming, so that a clash of names costs no analysis. The list holds the peak
// tables too when --peaks is given, so a response named "peaks" can clash with them under
// --split-outputs.
void checkOutputs(const SpecanOptions& o, const std::vector<std::string>& outputs) {
  for (size_t k = 0; k < outputs.size(); ++k) {
    for (size_t j = 0; j < k; ++j)
      if (outputs[j] == outputs[k])
        throw Refusal(fileLead(outputs[k]) +
                      "two tables of the run would have this name: give inputs or channels of "
                      "different names");
    for (const std::string& input : o.inputs)
      if (sameFile(input, outputs[k])) throw Refusal(fileLead(outputs[k]) + "is an input: give another -o");
  }
}

/// Streams one input, and checks what it held.
engine::FrfResult estimate(const SpecanOptions& o, const RunReport& report, OpenInput& in,
                           const filter::Design& design) {
  // Segment and step are the run's, the same for each input, while the sample rate below is the
  // input's own: inputs of different rates may share a segment given in samples.
  const StreamSettings s = streamSettings(o, report.segment, report.step, report.threads);
  engine::FrfSetup setup;
  setup.length = report.segment;
  setup.step = report.step;
  setup.sampleRate = in.report.rate;
  setup.window = spectralWindowOf(o.window);
  // The reference is one of the picks, so it is taken off the count.
  setup.responses = in.picks.size() - 1;
  setup.confidence = o.confidence.value_or(0.0);
  engine::FrfAccumulator total(setup);
  const StreamInput input{in.path, in.source.get(), in.picks, design};
  const StreamTotals got = streamFrfSeries(s, input, total);
  // These checks need the totals and so can only follow the stream. They come before the result is
  // taken, so an input that fails them yields no table.
  checkStreamed(o, input, got);
  checkSegmentsHeld(input, got, s.segment);
  keepStreamed(in.report, got);
  return total.result();
}

// Works in two rounds: each table is written and finished in its ReplacementFile first, and only
// then are they committed. A failure while writing therefore throws before any commit. The jobs
// point into report.frf, which must stay unchanged until the end.
void writeAll(const SpecanOptions& o, const RunReport& report) {
  struct Job {
    std::string path;
    const FrfInputReport* input;
    const FrfTable* table;  ///< none: the peak table
  };
  std::vector<Job> jobs;
  for (const FrfInputReport& in : report.frf->inputs) {
    for (const FrfTable& t : in.tables) jobs.push_back({t.output, &in, &t});
    if (o.frf.peaks) jobs.push_back({in.peaksOutput, &in, nullptr});
  }
  // Held by pointer until the second round, since files[k] is committed for jobs[k].
  std::vector<std::unique_ptr<replacefile::ReplacementFile>> files;
  for (const Job& job : jobs) {
    files.push_back(std::make_unique<replacefile::ReplacementFile>());
    replacefile::ReplacementFile& f = *files.back();
    if (!f.open(job.path)) throw Refusal(fileLead(job.path) + "cannot be written: " + std::strerror(f.error()));
    if (job.table)
      writeFrfTable(f.file(), o, report, *job.input, *job.table);
    else
      writeFrfPeaks(f.file(), o, report, *job.input);
    if (!f.finish()) throw Refusal(fileLead(job.path) + "cannot be written: " + std::strerror(f.error()));
  }
  for (size_t k = 0; k < files.size(); ++k)
    if (!files[k]->commit())
      throw Refusal(fileLead(jobs[k].path) + "cannot be put in place: " + std::strerror(files[k]->error()));
}

/// The checks of the options alone that a run of several channels in one pass adds.
void checkFrfOptions(const SpecanOptions& o) {
  const FrfOptions& f = o.frf;
  if (f.peaks && *f.peaks < 1) throw Refusal("--peaks " + std::to_string(*f.peaks) + " must be 1 or more");
  if (f.peaks && o.type == SpectrumKind::amplitude)
    throw Refusal("--peaks takes --type psd, cross or frf: the peaks' band RMS needs a density");
  if (o.type == SpectrumKind::frf && !f.ref)
    throw Refusal("--type frf needs --ref A, the reference (input) channel, and --channels B[,C...], its responses");
  if (f.ref && o.type != SpectrumKind::frf && o.type != SpectrumKind::cross)
    throw Refusal("--ref goes with --type frf or cross");
  if (f.splitOutputs && !f.ref) throw Refusal("--split-outputs goes with --ref: one table per response");
  if (f.ref && o.channels.size() > engine::kMostResponses)
    throw Refusal("at most " + std::to_string(engine::kMostResponses) + " responses against one reference, and " +
                  "--channels names " + std::to_string(o.channels.size()) + ": give fewer --channels");
  if (f.ref && o.average != Averaging::mean)
    throw Refusal("--ref takes --average mean: the frequency responses and their errors hold for the mean only");
  if (f.ref && o.averageInputs) throw Refusal("--ref analyses each input on its own: leave out --average-inputs");
  // No --channels is refused as well, because the number of responses is not known from the
  // options then; exactly one named channel gives one table to draw.
  if (f.splitOutputs && o.plot && o.channels.size() != 1)
    throw Refusal("--plot draws one table, and --split-outputs writes one per response: leave out one of them");
}

/// The first input's channels, 0 when it cannot be opened (the ordinary run then refuses it).
int channelsOfFirst(const SpecanOptions& o) {
  try {
    return openInputSource(o, o.inputs.front())->info().channels;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

std::string peaksOutputOf(const std::string& table) { return withoutCsv(table) + "_peaks.csv"; }

// With a reference the answer is yes at once, the type being frf or cross after the checks.
// Without one, a cross goes to the ordinary run, and a psd comes here from three channels on:
// --channels A,B gives false, A,B,C true. The first input is opened just to count channels when
// none are named.
bool frfRun(const SpecanOptions& o) {
  checkFrfOptions(o);
  if (o.frf.ref) return true;
  if (o.type != SpectrumKind::psd && o.type != SpectrumKind::amplitude) return false;
  const bool several = o.channels.size() > 2 || (o.channels.empty() && !o.inputs.empty() && channelsOfFirst(o) > 2);
  // Refused here, since true would send an amplitude spectrum into a pass that has no kind for it:
  // kindOf() would call it psd.
  if (several && o.type == SpectrumKind::amplitude)
    throw Refusal("--type amplitude takes one or two channels: give --channels A[,B], or --type psd");
  if (several && o.average != Averaging::mean) throw Refusal("the psd of more than two channels takes --average mean");
  if (several && o.averageInputs)
    throw Refusal("the psd of more than two channels analyses each input on its own: leave out --average-inputs");
  return several;
}

RunReport runFrfSpecan(const SpecanOptions& o) {
  SpecanOptions asFrf = o;  // the checks of the ordinary run, but for its two-channel cross
  asFrf.type = o.type == SpectrumKind::cross ? SpectrumKind::frf : o.type;
  checkOptions(asFrf);
  RunReport report;
  report.options = o;
  report.threads = threadCount(o);
  report.filter = filterRequest(o.filter);
  std::vector<OpenInput> inputs;
  for (const std::string& path : o.inputs) inputs.push_back(openInput(o, path, PickRule::reference));
  // The first input's rate fixes the segment for the whole run; the loop below holds the other
  // inputs to it.
  const double rate = inputs.front().report.rate;
  report.segment = aboutInput(inputs.front().path, [&] { return segmentLength(o, rate); });
  report.step = engine::segmentStep(report.segment, o.overlap);
  std::vector<filter::Design> designs;
  auto frf = std::make_shared<FrfReport>();
  frf->kind = kindOf(o);
  std::vector<std::string> outputs;
  for (OpenInput& in : inputs) {
    // A resolution turns into a segment through the rate, so inputs of different rates can
    // disagree under --resolution.
    if (segmentLength(o, in.report.rate) != report.segment && o.resolution)
      throw Refusal(fileLead(in.path) + "--resolution gives another segment at this input's rate: give --segment N");
    checkSegmentFits(in, report.segment);
    designs.push_back(aboutInput(in.path, [&] { return designFilter(report.filter, in.report.rate); }));
    FrfInputReport r;
    r.input = in.report;
    // A given -o is the same for each input, so two inputs would meet in checkOutputs(); default
    // names come from the input's path.
    const std::string output = o.output.value_or(defaultOutput(in.path, o.type));
    r.tables = tablesOf(o, output, in.report);
    r.peaksOutput = peaksOutputOf(output);
    for (const FrfTable& t : r.tables) outputs.push_back(t.output);
    if (o.frf.peaks) outputs.push_back(r.peaksOutput);
    frf->inputs.push_back(std::move(r));
  }
  // The settling figures reported are those of the first input's filter, though each input is
  // filtered with a design for its own rate.
  const engine::Settling settling = engine::settlingEstimate(designs.front());
  report.filterSettles = settling.settles;
  report.settlingSamples = settling.samples;
  report.unit = unitName(o, o.samples == DatSamples::counts);
  checkOutputs(o, outputs);
  std::vector<std::string> drawn;
  for (const FrfInputReport& r : frf->inputs)
    for (const FrfTable& t : r.tables) drawn.push_back(t.output);
  checkPlot(o, drawn);
  for (size_t k = 0; k < inputs.size(); ++k) {
    frf->inputs[k].result = estimate(o, report, inputs[k], designs[k]);
    // Copied a second time because estimate() has since put the streamed totals into the input's
    // report.
    frf->inputs[k].input = inputs[k].report;
    frf->inputs[k].window = windowFigures(o.window, report.segment, inputs[k].report.rate);
    // Each source is let go once its series is through, before any table is written.
    inputs[k].source.reset();
  }
  // Must be set before writeAll(), which finds its tables through report.frf.
  report.frf = frf;
  writeAll(o, report);
  // Follows the commits, so that the table already stands under its final name.
  drawPlot(o, drawn.front());
  return report;
}

// Keeps to the two rounds of writeAll(): all peak tables are finished before the first is
// committed. files[k] belongs to report.tables[k], from which the path is worked out again for a
// refusal.
void writePeakTables(const SpecanOptions& o, const RunReport& report) {
  if (!o.frf.peaks) return;
  std::vector<std::unique_ptr<replacefile::ReplacementFile>> files;
  for (const TableReport& table : report.tables) {
    const std::string path = peaksOutputOf(table.output);
    files.push_back(std::make_unique<replacefile::ReplacementFile>());
    replacefile::ReplacementFile& f = *files.back();
    if (!f.open(path)) throw Refusal(fileLead(path) + "cannot be written: " + std::strerror(f.error()));
    writeWelchPeaks(f.file(), o, report, table);
    if (!f.finish()) throw Refusal(fileLead(path) + "cannot be written: " + std::strerror(f.error()));
  }
  for (size_t k = 0; k < files.size(); ++k)
    if (!files[k]->commit())
      throw Refusal(fileLead(peaksOutputOf(report.tables[k].output)) +
                    "cannot be put in place: " + std::strerror(files[k]->error()));
}

}  // namespace specan
