// --partial and --merge: the parts written, read, compared, added in the
// canonical order and finished.
#include "partial.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <tuple>
#include <utility>

#include "analysis.h"
#include "common/replace_file.h"
#include "plot.h"
#include "readers/sample_source.h"
#include "run.h"
#include "table.h"

namespace specan {
namespace {

namespace engine = spectrum::engine;
using readers::fileLead;

// Runs from checkPartialRun, before any input is opened.
void checkPartialOptions(const SpecanOptions& o) {
  if (o.average == Averaging::median)
    throw Refusal(
        "--partial takes --average mean or max: the median needs every segment's values, which a part does not keep");
  if (o.confidence)
    throw Refusal("--confidence belongs to --merge, which finishes the parts: leave it out of --partial");
  if (o.plot) throw Refusal("--plot draws a table: give it to --merge, which writes the table");
}

// A plain option counts as given when it differs from a default-constructed SpecanOptions, an
// optional one as soon as it holds a value. One typed with its default value therefore passes;
// mergedOptions overwrites the analysis settings with those of the parts.
void checkMergeOptions(const SpecanOptions& o) {
  const SpecanOptions d;
  const std::pair<bool, const char*> given[] = {
      {o.segment.has_value(), "--segment"},  {o.resolution.has_value(), "--resolution"},
      {o.overlap != d.overlap, "--overlap"}, {o.window != d.window, "--window"},
      {o.detrend != d.detrend, "--detrend"}, {o.filter.has_value(), "--filter"},
      {o.tail != d.tail, "--tail"},          {o.average != d.average, "--average"},
      {o.type != d.type, "--type"},          {!o.channels.empty(), "--channels"},
      {o.scale.has_value(), "--scale"},      {o.unit.has_value(), "--unit"},
      {o.rate.has_value(), "--rate"},        {o.format != d.format, "--format"},
      {o.samples != d.samples, "--samples"}, {o.averageInputs, "--average-inputs"}};
  for (const auto& [isGiven, name] : given)
    if (isGiven)
      throw Refusal(std::string("--merge takes the settings of its parts: leave out ") + name +
                    " (give it to --partial)");
}

/// Refuses the second part when any setting differs from the first's, naming the first that does.
void compareSettings(const PartSettings& first, const std::string& firstPath, const PartSettings& other,
                     const std::string& otherPath) {
  // One index serves both lists because readPartSettings refuses a line out of place. The values
  // are compared as the recorded text, not as parsed numbers.
  for (size_t k = 0; k < first.lines.size(); ++k)
    if (first.lines[k].second != other.lines[k].second)
      throw Refusal(fileLead(otherPath) + "the parts differ in " + first.lines[k].first + ": " + other.lines[k].second +
                    " here, " + first.lines[k].second + " in " + firstPath);
}

/// The options of the merge's table: its own command line's, with the analysis settings of the parts.
SpecanOptions mergedOptions(const SpecanOptions& o, const PartSettings& s) {
  // Starts from the merge's own options, so the inputs, --plot and --confidence given to the merge
  // survive; the fields below are replaced by what the parts recorded.
  SpecanOptions m = o;
  m.type = s.type;
  m.window = s.window;
  m.overlap = s.overlap;
  m.detrend = s.detrend;
  // A recorded filter of kind none becomes an empty option, as if --filter had not been given;
  // otherwise its text is passed on.
  m.filter = s.filter.kind == filter::Kind::none ? std::nullopt : std::optional<std::string>(s.filter.text);
  m.tail = s.tail;
  m.average = s.average;
  m.scale = s.scale;
  m.unit = s.unit;
  m.channels = s.channels;
  // The parts' inputs end in one table, so the checks and the table writer must see an averaging
  // run.
  m.averageInputs = true;
  return m;
}

/// One entry of a part, where it is and how it sorts.
struct EntryKey {
  std::string path;
  uint64_t hash = 0;
  size_t part = 0;
  uint64_t offset = 0;
  bool operator<(const EntryKey& k) const {
    // Path and hash decide the canonical order. Part and offset only break the tie between entries
    // equal in both, such as the same recording in two parts, so that the sort has one definite
    // result.
    return std::tie(path, hash, part, offset) < std::tie(k.path, k.hash, k.part, k.offset);
  }
};

}  // namespace

// Works in two passes. The first reads every part to its end but keeps only a sort key per entry,
// so the per-bin sums of all inputs are never in memory together. The second reopens the part of
// each key in sorted order and adds one entry at a time. At least one input is required, as the
// settings come from the first part.
RunReport mergePartials(const SpecanOptions& o) {
  const std::string& out = *o.parts.merge;
  for (const std::string& part : o.inputs)
    if (part == out) throw Refusal(fileLead(out) + "is one of the parts: give another OUT.csv");
  std::optional<PartSettings> first;
  std::vector<EntryKey> keys;
  for (size_t p = 0; p < o.inputs.size(); ++p) {
    PartReader reader(o.inputs[p]);
    if (first)
      compareSettings(*first, o.inputs.front(), reader.settings(), o.inputs[p]);
    else
      first = reader.settings();
    for (uint32_t e = 0; e < reader.entries(); ++e) {
      // The offset is taken before next() reads on, so that seek() can return to the start of this
      // entry.
      EntryKey key{"", 0, p, reader.offset()};
      key.path = reader.next(false, key.hash).input.path;
      keys.push_back(key);
    }
    // Verifies the checksum over the whole part, which is possible only after its last entry has
    // been read.
    reader.finish();
  }
  std::sort(keys.begin(), keys.end());

  const PartSettings& s = *first;
  const SpecanOptions m = mergedOptions(o, s);
  // The merged options get the checks of an ordinary run here, before the second pass and before
  // anything is written.
  checkOptions(m);
  checkPlot(m, {out});
  RunReport report;
  report.options = m;
  // The segment, step, unit and filter settling come from the parts rather than being worked out
  // again; compareSettings has made sure that all parts agree on them.
  report.unit = s.unit;
  report.segment = s.segment;
  report.step = s.step;
  report.filter = s.filter;
  report.filterSettles = s.filterSettles;
  report.settlingSamples = s.settlingSamples;
  report.threads = 1;
  // One setup serves the total and every entry's accumulator, so their bins match when they are
  // merged.
  const engine::WelchSetup setup = welchSetup(analysisSettings(m, s.rate, s.segment, s.step, s.channelCount));
  engine::WelchAccumulator total(setup);
  TableReport table;
  table.output = out;
  for (const EntryKey& key : keys) {
    PartReader reader(o.inputs[key.part]);
    // The part is opened anew and may have been replaced since the first pass, so its settings are
    // compared again.
    compareSettings(s, o.inputs.front(), reader.settings(), o.inputs[key.part]);
    reader.seek(key.offset);
    uint64_t hash = 0;
    PartEntry entry = reader.next(true, hash);
    // After a seek the file's checksum is not checked, so the entry's own hash has to show that
    // these are the bytes the first pass verified.
    if (hash != key.hash) throw Refusal(fileLead(o.inputs[key.part]) + "changed while the merge read it");
    engine::WelchAccumulator one(setup);
    one.restore(std::move(entry.sums), std::move(entry.series));
    // Floating-point sums depend on the order of addition. Adding whole inputs one by one, as
    // runSpecan does, is what makes the table equal byte for byte.
    total.merge(std::move(one));
    // Only the sums and series were moved out of the entry; its input report is still whole.
    table.inputs.push_back(entry.input);
  }
  table.result = analysisResult(total, m.window);
  report.tables.push_back(std::move(table));

  writeRunOutputs(m, report);
  return report;
}

std::vector<size_t> inputOrder(const SpecanOptions& o) {
  std::vector<size_t> order(o.inputs.size());
  std::iota(order.begin(), order.end(), size_t{0});
  if (o.averageInputs)
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return o.inputs[a] < o.inputs[b]; });
  return order;
}

bool checkPartialRun(const SpecanOptions& o) {
  if (o.parts.partial) checkPartialOptions(o);
  if (o.parts.merge) checkMergeOptions(o);
  return o.parts.merge.has_value();
}

// Call it before the accumulator is moved into the analysis, while it still holds this input's
// sums.
PartEntry partEntry(const InputReport& input, engine::WelchAccumulator& accumulator) {
  return {input, accumulator.sums(), accumulator.seriesCounts()};
}

void writePart(const SpecanOptions& o, const RunReport& report, const std::vector<PartEntry>& entries) {
  // The first entry stands for all: runSpecan has refused inputs that differ in rate or channel
  // count. The entries must not be empty.
  const InputReport& in = entries.front().input;
  // The bytes are complete before the file is opened, so a setting that cannot be recorded is
  // refused without touching the target.
  const std::string bytes = partBytes(partSettings(o, report, in.rate, in.channelNames.size()), entries);
  const std::string& path = *o.parts.partial;
  replacefile::ReplacementFile file;
  if (!file.open(path)) throw Refusal(fileLead(path) + "cannot be written: " + std::strerror(file.error()));
  std::fwrite(bytes.data(), 1, bytes.size(), file.file());
  if (!file.finish()) throw Refusal(fileLead(path) + "cannot be written: " + std::strerror(file.error()));
  // Only the commit puts the part in place; a failure before it leaves an earlier file of that
  // name as it was.
  if (!file.commit()) throw Refusal(fileLead(path) + "cannot be put in place: " + std::strerror(file.error()));
}

}  // namespace specan
