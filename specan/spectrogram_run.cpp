// The spectrogram's stream (chunk_stream.h): the chunks' transforms and
// text in parallel; a table written in the series' order, the .npy arrays'
// rows by each chunk's transform at their own offsets.
#include "spectrogram_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "analysis.h"
#include "common/program_info.h"
#include "common/replace_file.h"
#include "engine/spectrogram.h"
#include "inputs.h"
#include "json_text.h"
#include "npy_writer.h"
#include "plot.h"
#include "spectrogram_arrays.h"
#include "table.h"

namespace specan {
namespace {

namespace engine = spectrum::engine;
using readers::fileLead;

/// Points per chunk: at half overlap a block then completes about one chunk,
/// so that about as many chunks are transformed at once as blocks are in flight.
constexpr size_t kChunkPoints = size_t(1) << 17;
// Frames read per block. flightTokens charges 12 bytes for each, 786,432 bytes a block.
constexpr size_t kBlockFrames = size_t(1) << 16;
// The memory that flightTokens shares out among the blocks in flight. It is a target and no hard
// cap, since two tokens are granted however large a chunk is.
constexpr size_t kFlightBytes = size_t(48) << 20;
// Little-endian float32 for the values and float64 for the two axes. These must agree with the
// element types that keepRow and frequencyBytes store and with the sizeof in writeRowsAt's
// offsets.
constexpr const char* kValuesDescr = "<f4";
constexpr const char* kAxisDescr = "<f8";

/// A chunk's rows and the rows' bytes.
struct RowsPartial : ChunkPartial {
  std::optional<engine::Spectrogram> spectrogram;  ///< made once, restarted for each chunk
  uint64_t firstRow = 0;                           ///< the series' row of the chunk's first
  std::vector<double> values;                      ///< table: the rows' spectra, one after another
  std::vector<float> floats;                       ///< npy: the rows' spectra as written
  // One centre time per row, in seconds, so its size is also the chunk's row count, which take()
  // adds up.
  std::vector<double> times;
  std::string bytes;   ///< table: the rows as written, CSV lines
  int writeError = 0;  ///< npy: the errno of a failed write of the rows, 0 when written
  // Tells which file writeError belongs to: the times' when true, else the values'.
  bool timesFailed = false;
};

// Copies the value's bytes as they lie in memory, so T must be trivially copyable, and the order
// fits kAxisDescr on a little-endian machine only.
template <class T>
void appendBytes(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

/// What every chunk of one input is made with.
struct ChunkWork {
  engine::SpectrogramSetup setup;
  // Values per row, N/2 + 1. It is the stride in chunk.values and in the values' array alike.
  size_t bins = 0;
  bool npy = false;
  int valuesFile = -1;  ///< npy: the descriptors the rows are written to at their offsets
  int timesFile = -1;
};

/// npy: the chunk's rows written where they lie in the arrays, row `chunk.firstRow` on.
void writeRowsAt(RowsPartial& chunk, const ChunkWork& work) {
  // Rows have a fixed size, so chunks on different threads write separate ranges and need no order
  // or lock. With 1025 bins, row 32 starts 32 * 1025 * 4 = 131,200 bytes after the header.
  const uint64_t firstRow = chunk.firstRow;
  chunk.writeError = npy::writeAt(work.valuesFile, chunk.floats.data(), chunk.floats.size() * sizeof(float),
                                  npy::kHeaderBytes + firstRow * work.bins * sizeof(float));
  // The times are left unwritten and timesFailed stays false, so take() names the values' file in
  // its message.
  if (chunk.writeError != 0) return;
  // Little-endian machines only, as the suite's files: the times' bytes as they lie in memory.
  chunk.writeError = npy::writeAt(work.timesFile, chunk.times.data(), chunk.times.size() * sizeof(double),
                                  npy::kHeaderBytes + firstRow * sizeof(double));
  chunk.timesFailed = chunk.writeError != 0;
}

/// A row of the chunk's spectrogram into the chunk: its time in the whole
/// series (rather than in the chunk), its values as the output holds them.
void keepRow(RowsPartial& chunk, const ChunkWork& work, const engine::SpectrogramRow& row) {
  chunk.times.push_back(seriesRowTime(work.setup, chunk.firstRow + row.index));
  if (!work.npy) {
    // Only channel 0 exists, as setupOf asks for one channel. Rows lie end to end, so row r starts
    // at r * bins.
    chunk.values.insert(chunk.values.end(), row.spectrum[0].begin(), row.spectrum[0].end());
    return;
  }
  // The values as float32, as the array holds them (little-endian machines only, as the suite's files).
  const auto& spectrum = row.spectrum[0];
  // The old end of the floats, where this row goes. The reserve in transformChunk has already made
  // room for the chunk's rows.
  const size_t at = chunk.floats.size();
  chunk.floats.resize(at + spectrum.size());
  float* to = chunk.floats.data() + at;
  for (size_t b = 0; b < spectrum.size(); ++b) to[b] = static_cast<float>(spectrum[b]);
}

/// The parallel step: a chunk's segments through its spectrogram, its rows as bytes.
void transformChunk(RowsPartial& chunk, const ChunkSegments& segments, const ChunkWork& work) {
  const engine::SpectrogramSetup& s = work.setup;
  // A partial serves one chunk after another, so whatever the last chunk left must go first. A
  // stale writeError or time would otherwise reach take() as this chunk's.
  chunk.values.clear();
  chunk.floats.clear();
  chunk.times.clear();
  chunk.writeError = 0;
  chunk.timesFailed = false;
  // Exact only because a chunk starts at a multiple of the group. With a group of 4, the chunk
  // whose first segment is 256 starts at row 64.
  chunk.firstRow = segments.first / s.group;
  if (work.npy) chunk.floats.reserve(segments.count / s.group * work.bins);
  // The callback keeps references to this chunk and to the work, so the partial must stay at its
  // address and the work must outlive it. A restart keeps the callback and begins the rows anew.
  if (chunk.spectrogram)
    chunk.spectrogram->restart();
  else
    chunk.spectrogram.emplace(s, [&chunk, &work](const engine::SpectrogramRow& row) { keepRow(chunk, work, row); });
  engine::Spectrogram& spectrogram = *chunk.spectrogram;
  for (size_t k = 0; k < segments.count; ++k) {
    // write() takes an array of channel pointers. With a single channel, the address of this one
    // pointer is that array.
    const float* segment = segments.segment(k, 0);
    spectrogram.write(&segment);
  }
  // Must come before times and values are read, as segments are transformed in pairs and keepRow
  // may still be called from here.
  spectrogram.finish();
  chunk.bytes.clear();
  if (work.npy) {
    // A failure on this thread is only noted in the chunk. The throw is left to take(), which sees
    // the chunks in the series' order.
    writeRowsAt(chunk, work);
    return;
  }
  // Each line is the time, then a comma and a value for each bin, so it has bins + 1 fields and no
  // trailing comma, matching the header line of tableHead.
  for (size_t r = 0; r < chunk.times.size(); ++r) {
    const double* row = chunk.values.data() + r * work.bins;
    appendNumber(chunk.bytes, chunk.times[r]);
    for (size_t b = 0; b < work.bins; ++b) {
      chunk.bytes += ',';
      appendNumber(chunk.bytes, row[b]);
    }
    chunk.bytes += '\n';
  }
}

/// The files of one spectrogram, open until every input is done.
struct Outputs {
  std::string path;
  bool npy = false;
  // Only the values' file is opened for a table. The other two stay unopened, and the commit loop
  // of runSpectrograms has to skip them.
  replacefile::ReplacementFile values, times, frequencies;
  // Added up by take() and final once the stream ends. finishOutputs puts it in the array headers.
  uint64_t rows = 0;
};

// The errno value comes in as an argument, read by the caller at once, before building the message
// can change it.
[[noreturn]] void refuseWrite(const std::string& path, int error) {
  throw Refusal(fileLead(path) + "cannot be written: " + std::strerror(error));
}

// Opens the file or throws Refusal with the name and the reason.
void openFile(replacefile::ReplacementFile& file, const std::string& path) {
  if (!file.open(path)) refuseWrite(path, file.error());
}

// Goes through the stdio buffer, unlike writeRowsAt, which uses the descriptor. That is why
// streamSpectrogram flushes the headers before any row is written.
void put(replacefile::ReplacementFile& file, const std::string& bytes) {
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file.file());
}

/// The comment lines of the table, each without its "# ".
std::vector<std::string> commentLines(const SpecanOptions& o, const RunReport& report, const InputReport& in,
                                      const engine::SpectrogramSetup& s) {
  const WindowFigures w = windowFigures(o.window, s.length, s.sampleRate);
  const std::string u = report.unit;
  const std::string lowerUnit = lowerCase(u);
  std::vector<std::string> lines;
  lines.push_back("input: " + in.path);
  lines.push_back("format: " + in.format);
  lines.push_back("channels: " + joined(in.channelNames));
  lines.push_back("unit: " + u + (o.scale ? " (samples times " + numberText(*o.scale) + ")" : ""));
  lines.push_back("rate_hz: " + numberText(s.sampleRate));
  lines.push_back("type: spectrogram");
  lines.push_back("segment_points: " + std::to_string(s.length));
  lines.push_back("delta_f_hz: " + numberText(s.sampleRate / static_cast<double>(s.length)));
  lines.push_back("overlap_percent: " + std::to_string(o.overlap) + " (step " + std::to_string(s.step) + " points)");
  lines.push_back("window: " + std::string(nameOf(o.window)));
  lines.push_back("enbw_bins: " + numberText(w.enbwBins));
  lines.push_back("detrend: " + std::string(nameOf(o.detrend)));
  lines.push_back(filterLine(report));
  lines.push_back("tail: " + std::string(nameOf(o.tail)));
  lines.push_back("group_segments: " + std::to_string(s.group));
  // The unit follows the scaling: for V this gives psd_v2_per_hz for density and power_v2 for
  // spectrum.
  lines.push_back(s.scaling == engine::SpectrogramScaling::density ? "values: psd_" + lowerUnit + "2_per_hz"
                                                                   : "values: power_" + lowerUnit + "2");
  lines.push_back(
      "time: seconds of the centre of each row's samples, from the first segment's start to the last one's end");
  lines.push_back("layout: the header line holds time_s and the frequencies in Hz; each row a time and its values");
  return lines;
}

// The text before the first row: the count line, the comment lines and the column names.
std::string tableHead(const SpecanOptions& o, const RunReport& report, const InputReport& in,
                      const engine::SpectrogramSetup& s) {
  const std::vector<std::string> lines = commentLines(o, report, in, s);
  // The count includes this line itself, so the 18 lines of commentLines give 19, and a reader can
  // skip that many to reach the header line.
  std::string head = "# specan " + std::string(programinfo::version()) + ": " + std::to_string(lines.size() + 1) +
                     " comment lines, then the header line\n";
  for (const std::string& line : lines) head += "# " + line + "\n";
  head += "time_s";
  const double df = s.sampleRate / static_cast<double>(s.length);
  // Runs to N/2 inclusive, giving as many frequencies as a row has values: 1025 for N = 2048.
  for (size_t k = 0; k <= s.length / 2; ++k) {
    head += ',';
    appendNumber(head, static_cast<double>(k) * df);
  }
  return head + "\n";
}

// Blocks in flight: two per thread, fewer when memory is short, never below two. For an array with
// 128 segments of 1024 points and 513 bins, the samples take 524,288 bytes, the rows 262,656 and
// the block 786,432, so 31 fit. Then 8 threads get 16 and 32 threads get 31.
size_t flightTokens(const StreamSettings& s, size_t perChunk, size_t bins, bool npy) {
  const size_t rows = perChunk;  // at most one row per segment
  // An array value counts as 4 bytes. A table's counts as a double plus 17 bytes of text, which
  // covers the 16 characters of the longest number appendNumber writes and its comma.
  const size_t chunkBytes = perChunk * s.segment * sizeof(float) + rows * bins * (npy ? 4 : sizeof(double) + 17);
  const size_t byMemory = kFlightBytes / std::max<size_t>(1, chunkBytes + kBlockFrames * 12);
  return std::max<size_t>(2, std::min(byMemory, 2 * static_cast<size_t>(std::max(1, s.threads))));
}

/// The rows of each chunk made on its thread; a table's written in the
/// series' order, the arrays' already written by then, counted in order.
class RowsEstimator : public ChunkEstimator {
 public:
  // Keeps references only, so the work and the outputs must outlive the streaming.
  RowsEstimator(const ChunkWork& work, Outputs& out) : work_(work), out_(out) {}

  std::unique_ptr<ChunkPartial> makePartial() const override { return std::make_unique<RowsPartial>(); }

  // Runs on several threads at once. It changes only its own partial and reads the shared work,
  // which must not change while the stream runs.
  void estimate(ChunkPartial& partial, const ChunkSegments& chunk) const override {
    transformChunk(static_cast<RowsPartial&>(partial), chunk, work_);
  }

  // Called in the series' order, so the table's lines join up correctly, the plain row counter
  // needs no lock, and of several failed writes the earliest in the series is reported.
  void take(ChunkPartial& partial, size_t) override {
    const auto& rows = static_cast<const RowsPartial&>(partial);
    if (rows.writeError != 0)
      refuseWrite(rows.timesFailed ? npyCompanion(out_.path, "times") : out_.path, rows.writeError);
    if (!out_.npy) put(out_.values, rows.bytes);
    // Counts rows and not segments. Those left over after the last full group add nothing.
    out_.rows += rows.times.size();
  }

 private:
  const ChunkWork& work_;
  Outputs& out_;
};

/// Streams one input into its files; gives the counts of its series.
void streamSpectrogram(const SpecanOptions& o, const StreamSettings& settings, const SpectrogramJob& job,
                       const engine::SpectrogramSetup& setup, Outputs& out) {
  // The descriptors keep their default of -1 for a table, which never uses them.
  ChunkWork work{setup, setup.length / 2 + 1, out.npy};
  if (out.npy) {
    // The headers go first through the files' buffers; the rows then straight to the descriptors.
    if (std::fflush(out.values.file()) != 0) refuseWrite(out.path, errno);
    if (std::fflush(out.times.file()) != 0) refuseWrite(npyCompanion(out.path, "times"), errno);
    // Borrowed from the open files, which still own and close them. They must stay open until the
    // last chunk is written.
    work.valuesFile = fileno(out.values.file());
    work.timesFile = fileno(out.times.file());
  }
  // Takes no account of the thread count, so the cut into chunks, and with it the output, is the
  // same at any number of threads.
  const size_t perChunk = spectrogramChunkSegments(setup.length, setup.group, kChunkPoints);
  RowsEstimator estimator(work, out);
  const ChunkPlan plan{perChunk, kBlockFrames, flightTokens(settings, perChunk, work.bins, out.npy)};
  // out.rows is complete only when this returns, and finishOutputs relies on that.
  const StreamTotals got = streamChunks(settings, job.input, plan, estimator);
  checkStreamed(o, job.input, got);
  checkGroupHeld(job.input.path, got.segments, setup.group);
  // Fills the caller's InputReport after both checks have passed. runSpectrograms copies that
  // report into the table's afterwards, so the order matters.
  keepStreamed(*job.report, got);
}

/// The frequencies as float64, k df for k = 0 ... N/2.
std::string frequencyBytes(const engine::SpectrogramSetup& s) {
  // Holds N/2 + 1 doubles, 8200 bytes for N = 2048.
  std::string bytes;
  const double df = s.sampleRate / static_cast<double>(s.length);
  for (size_t k = 0; k <= s.length / 2; ++k) appendBytes(bytes, static_cast<double>(k) * df);
  return bytes;
}

// Completes the files without putting them in place. The row counts must go into the headers
// before finish(), and a failure here throws while no output has been committed yet.
void finishOutputs(Outputs& out, const engine::SpectrogramSetup& s) {
  const uint64_t bins = s.length / 2 + 1;
  if (out.npy) {
    // The number of frequencies is known from the setup, so this header is right at once and needs
    // no patch. The 0 stands where the values' header has its column count, as the axis has none.
    put(out.frequencies, npy::header(kAxisDescr, bins, 0) + frequencyBytes(s));
    // The header was written with 0 rows, as the count was unknown then. The new one must fill the
    // same kHeaderBytes, since the rows already lie behind it.
    if (!npy::patchHeader(out.values.file(), kValuesDescr, out.rows, bins)) refuseWrite(out.path, errno);
    if (!npy::patchHeader(out.times.file(), kAxisDescr, out.rows, 0))
      refuseWrite(npyCompanion(out.path, "times"), errno);
  }
  if (!out.values.finish()) refuseWrite(out.path, out.values.error());
  if (out.npy && !out.times.finish()) refuseWrite(npyCompanion(out.path, "times"), out.times.error());
  if (out.npy && !out.frequencies.finish()) refuseWrite(npyCompanion(out.path, "frequencies"), out.frequencies.error());
}

// The rate comes from each input's own report, so inputs of different rates get their own
// frequency axis. The group must be at least 1 by now, as transformChunk divides by it.
engine::SpectrogramSetup setupOf(const SpecanOptions& o, const StreamSettings& settings, double rate) {
  engine::SpectrogramSetup s;
  s.length = settings.segment;
  s.step = settings.step;
  s.sampleRate = rate;
  s.window = spectralWindowOf(o.window);
  s.detrend = settings.detrend;
  s.channels = 1;
  s.group = static_cast<size_t>(o.spectrogram.group);
  s.scaling =
      o.spectrogram.spectrumScaling ? engine::SpectrogramScaling::spectrum : engine::SpectrogramScaling::density;
  return s;
}

/// The outputs' names checked: none an input, none another's.
void checkNames(const SpecanOptions& o, const std::vector<std::string>& names) {
  // Names are compared as text, each pair once. For arrays the list holds three names per job, so
  // a companion that meets another output or an input is refused as well.
  for (size_t k = 0; k < names.size(); ++k) {
    for (size_t j = 0; j < k; ++j)
      if (names[j] == names[k])
        throw Refusal(fileLead(names[k]) +
                      "two inputs would write the same spectrogram: give inputs of different names");
    for (const std::string& input : o.inputs)
      if (input == names[k]) throw Refusal(fileLead(names[k]) + "is an input: give another -o");
  }
}

}  // namespace

// Both run.npy and run.NPY give run_times.npy, and so does run. A name of just .npy is not cut,
// because the stem would be empty.
std::string npyCompanion(const std::string& output, const std::string& what) {
  std::string stem = output;
  if (stem.size() > 4) {
    if (lowerCase(stem.substr(stem.size() - 4)) == ".npy") stem.resize(stem.size() - 4);
  }
  return stem + "_" + what + ".npy";
}

// An -o name is used as it stands for any input, so two inputs would share it and checkNames
// refuses them. Otherwise the last four characters of the default name, its .csv, are swapped for
// .npy when arrays are asked for.
std::string spectrogramOutput(const SpecanOptions& o, const std::string& input) {
  if (o.output) return *o.output;
  std::string name = defaultOutput(input, SpectrumKind::spectrogram);
  if (o.spectrogram.outputFormat == SpectrogramFormat::npy) name.replace(name.size() - 4, 4, ".npy");
  return name;
}

// Works in stages: all names are checked, then all files opened, then the inputs streamed, then
// everything committed. A bad name or an unwritable file is thus refused before any long
// computation.
RunReport runSpectrograms(const SpecanOptions& o, const StreamSettings& settings,
                          const std::vector<SpectrogramJob>& jobs, RunReport report) {
  const bool npy = o.spectrogram.outputFormat == SpectrogramFormat::npy;
  std::vector<std::string> names;
  for (const SpectrogramJob& job : jobs) {
    // setupOf and transformChunk handle one channel only, so any other number of picks must stop
    // here.
    if (job.input.picks.size() != 1)
      throw Refusal(fileLead(job.input.path) + "--type spectrogram analyses one channel, and " +
                    std::to_string(job.input.picks.size()) + " are picked: give --channels N");
    names.push_back(job.output);
    if (npy) {
      names.push_back(npyCompanion(job.output, "times"));
      names.push_back(npyCompanion(job.output, "frequencies"));
    }
  }
  checkNames(o, names);
  std::vector<std::unique_ptr<Outputs>> outputs;
  for (const SpectrogramJob& job : jobs) {
    auto out = std::make_unique<Outputs>();
    out->path = job.output;
    out->npy = npy;
    openFile(out->values, job.output);
    if (npy) {
      openFile(out->times, npyCompanion(job.output, "times"));
      openFile(out->frequencies, npyCompanion(job.output, "frequencies"));
    }
    outputs.push_back(std::move(out));
  }
  // The inputs go one after another. The threads share the chunks within one input.
  for (size_t k = 0; k < jobs.size(); ++k) {
    const SpectrogramJob& job = jobs[k];
    Outputs& out = *outputs[k];
    const engine::SpectrogramSetup setup = setupOf(o, settings, job.report->rate);
    const uint64_t bins = setup.length / 2 + 1;
    // Must precede the rows. The table's head is written before anything is streamed, so it can
    // hold settings but no counts of segments or rows.
    put(out.values, npy ? npy::header(kValuesDescr, 0, bins) : tableHead(o, report, *job.report, setup));
    if (npy) put(out.times, npy::header(kAxisDescr, 0, 0));
    streamSpectrogram(o, settings, job, setup, out);
    finishOutputs(out, setup);
    TableReport table;
    table.output = job.output;
    table.inputs.push_back(*job.report);
    table.result.estimate.df = setup.sampleRate / static_cast<double>(setup.length);
    // The field holds the number of rows here, not of segments. Both spectrogram summaries read it
    // as rows and take the segments from the input's report.
    table.result.estimate.segments = out.rows;
    table.result.window = windowFigures(o.window, setup.length, setup.sampleRate);
    report.tables.push_back(std::move(table));
  }
  {
    // Held over the whole loop, since an interrupt between two commits would leave only some of
    // the outputs in place.
    const interrupts::SignalHold hold;
    for (const auto& out : outputs) {
      // A file with neither a stream nor a temporary path was never opened, as with the two axis
      // files of a table, and is passed over.
      for (replacefile::ReplacementFile* file : {&out->values, &out->times, &out->frequencies})
        if (file->file() != nullptr || !file->tempPath().empty())
          if (!file->commit())
            throw Refusal(fileLead(out->path) + "cannot be put in place: " + std::strerror(file->error()));
    }
  }
  // Comes after the commits, outside the signal hold, since the first output must be in place
  // under its final name. The jobs must not be empty.
  drawPlot(o, jobs.front().output);
  return report;
}

std::string spectrogramSummaryText(const SpecanOptions& o, const RunReport& report) {
  std::string text;
  for (const TableReport& table : report.tables) {
    // runSpectrograms gives each table exactly one input.
    const InputReport& in = table.inputs.front();
    // Unsigned like the segment count, for the remainder below.
    const uint64_t group = static_cast<uint64_t>(o.spectrogram.group);
    text += "input: " + in.path + " (" + in.format + ", " + numberText(in.rate) + " Hz, " + std::to_string(in.samples) +
            " samples, " + std::to_string(in.segments) + " segments, " + std::to_string(in.dropped) +
            " samples dropped)\n";
    text +=
        "spectrogram: " + table.output +
        (o.spectrogram.outputFormat == SpectrogramFormat::npy
             ? " (with " + npyCompanion(table.output, "times") + ", " + npyCompanion(table.output, "frequencies") + ")"
             : "") +
        "\n";
    // With a group of 4, 130 segments give 32 rows and 2 segments left out.
    text += "rows: " + std::to_string(table.result.estimate.segments) + " of " + std::to_string(group) + " segment" +
            (group == 1 ? "" : "s") + ", " + std::to_string(in.segments % group) + " segments left out\n";
    text += "segment: " + std::to_string(report.segment) + " points, delta f " + numberText(table.result.estimate.df) +
            " Hz, overlap " + std::to_string(o.overlap) + "%, window " + nameOf(o.window) + " (ENBW " +
            numberText(table.result.window.enbwBins) + " bins)\n";
    text += "filter: " + report.filter.text + "\n";
  }
  text += "threads: " + std::to_string(report.threads) + "\n";
  return text;
}

// One object per input, with the settings shared by all inputs given once after the array.
std::string spectrogramSummaryJson(const SpecanOptions& o, const RunReport& report) {
  std::string text = "{\"spectrograms\":[";
  for (size_t t = 0; t < report.tables.size(); ++t) {
    const TableReport& table = report.tables[t];
    const InputReport& in = table.inputs.front();
    // The comma goes before each object but the first, so an empty list still gives a valid array.
    text += std::string(t ? "," : "") + "{\"output\":" + jsonString(table.output) +
            ",\"input\":" + jsonString(in.path) + ",\"rate_hz\":" + numberText(in.rate) +
            ",\"samples\":" + std::to_string(in.samples) + ",\"segments\":" + std::to_string(in.segments) +
            ",\"rows\":" + std::to_string(table.result.estimate.segments) +
            ",\"delta_f_hz\":" + numberText(table.result.estimate.df) + "}";
  }
  text += "],\"type\":\"spectrogram\",\"group\":" + std::to_string(o.spectrogram.group) +
          ",\"segment\":" + std::to_string(report.segment) + ",\"overlap_percent\":" + std::to_string(o.overlap) +
          ",\"threads\":" + std::to_string(report.threads) + "}\n";
  return text;
}

}  // namespace specan
