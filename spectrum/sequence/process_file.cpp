// The per-file sequence: names, header checks, arrays, the scratch set, then
// the record pass, the tapering pass and the transform pass, in that order.
#include "process_file.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/ending.h"
#include "common/fields.h"
#include "common/file_handle.h"
#include "common/names.h"
#include "file_checks.h"
#include "report/console_record_report.h"
#include "report/ioerror.h"
#include "report/transform_driver.h"
#include "scratch_lock.h"
#include "scratch_space.h"
#include "stages/prep.h"
#include "stages/scratch.h"
#include "stages/stream.h"
#include "stages/window.h"

namespace spectrum {
namespace {

using fields::Line;

console::Console& con() { return console::out(); }

/// The report lines after the record pass; returns whether any was printed.
bool report(const RunOptions& opts) {
  const bool two = opts.channels == 2;
  bool modified = false;
  for (int c = 0; c < opts.channels; ++c) {
    const ChannelOptions& ch = opts.channel[c];
    std::string who = two ? (c == 0 ? "Channel 1" : "Channel 2") : "File";
    std::string line;
    if (ch.trend == Trend::mean)
      line = two ? "Mean value removed from channel " + std::to_string(c + 1) + "." : "Mean value removed.";
    if (ch.trend == Trend::detrend) line = two ? who + " detrended." : "File was detrended.";
    if (!line.empty()) con().write(Line().x(25).t(line));
    const bool filtered = ch.filter != filter::Kind::none;
    if (filtered) {
      con().write(Line().x(25).t(who + " was " + nameOf(ch.filter) + " filtered."));
      con().write(Line().x(25).t("Order of filter = ").i(2 * ch.sections, 2).t("."));
    }
    modified = modified || !line.empty() || filtered;
  }
  return modified;
}

/// Creates the scratch files of one stage (at their host paths) and writes their headers.
void createScratch(ScratchFile files[2], const std::string paths[2], int channels, const ScratchHeader& header) {
  for (int c = 0; c < channels; ++c)
    if (!files[c].create(paths[c], header)) ioErrorPath();
}

bool sameHeader(const ScratchHeader& a, const ScratchHeader& b) {
  return a.channels == b.channels && a.recordBytes == b.recordBytes && a.NUMREC == b.NUMREC &&
         a.intervalMicros == b.intervalMicros;
}

/// Rewinds the files of a stage and reads their headers back: each must give
/// back the header this run wrote, anything else is an I/O error.
void readBack(ScratchFile files[2], int channels, const ScratchHeader& written) {
  for (int c = 0; c < channels; ++c) {
    ScratchHeader header;
    if (!files[c].rewindAndReadHeader(header) || !sameHeader(header, written)) ioErrorPath();
  }
}

/// What the record pass needs of the data file, the options and the coefficient tables.
RecordPassInput recordPassInput(const Run& run, const datafile::Header& header, int32_t points, int16_t IFNUM) {
  const RunOptions& opts = run.options;
  RecordPassInput in;
  in.channels = opts.channels;
  in.realSamples = opts.realSamples();
  for (int c = 0; c < 2; ++c) {
    in.channel[c] = opts.channel[c];
    in.sets[c] = run.tables.setFor(c, IFNUM);
  }
  in.NUMREC = header.NUMREC;
  in.points = points / opts.channels;
  in.recordLength = static_cast<float>(in.points);
  in.dt = datafile::intervalSeconds(header.intervalMicros);
  for (int c = 0; c < opts.channels; ++c) {
    const ChannelOptions& ch = opts.channel[c];
    if (ch.conversion != Conversion::real)
      in.factor[c] = ch.alternate ? ch.factor : datafile::voltsPerCount(header.gains[static_cast<size_t>(c)]);
  }
  return in;
}

/// The tapering lines before TAPER runs.
void reportTaper(const RunOptions& opts, int16_t records, bool modified) {
  Line lines;
  if (modified) lines.slash();
  lines.x(25).t("Taper applied = ").t(nameOf(opts.window)).t(".").slash();
  if (opts.overlap)
    lines.x(25).t("50% overlap used.").slash().x(25).i(2 * records, 4, 4).t(" records will be written.");
  else
    lines.x(25).t("No overlap used.").slash().x(25).i(records, 4, 4).t(" records will be written.");
  con().write(lines.slash());
}

/// The scratch files of one data file, its stages' headers and whether they are written at all.
struct ScratchSet {
  bool files = true;
  BackgroundCloser closer;  ///< closes the deleted files meanwhile, and waits for them when the set goes
  ScratchFile prepared[2], tapered[2];
  ScratchHeader preparedHeader, taperedHeader;
  bool taperedCreated = true;  ///< every tapered-record file was created with its header

  StreamFiles streamFiles(int channels, bool taper) {
    StreamFiles f;
    if (!files) return f;
    for (int c = 0; c < channels; ++c) {
      f.prepared[c] = &prepared[c];
      if (taper && taperedCreated) f.tapered[c] = &tapered[c];
    }
    return f;
  }
  /// Removes the tapered-record files: made ahead of their time, they must
  /// not outlive a record pass that stopped.
  void dropTapered(int channels) {
    for (int c = 0; c < channels; ++c) tapered[c].closeAndDelete();
  }
};

/// The tapered-record files, made before the stream so that it can write
/// them; a failure is reported where the tapering pass would have made them.
void createTapered(ScratchSet& set, const FileNames& names, int channels) {
  for (int c = 0; c < channels && set.taperedCreated; ++c)
    set.taperedCreated = set.tapered[c].create(names.host.tapered[c], set.taperedHeader);
}

/// The tapering pass's lines, in its turn after the record pass; the
/// prepared files are deleted and the tapered files' header is checked.
void finishTaper(const RunOptions& opts, ScratchSet& set, const StreamEnd& end, bool modified) {
  if (!set.taperedCreated) ioErrorPath();
  reportTaper(opts, set.preparedHeader.NUMREC, modified);
  printTaperLines(end.tapered);
  if (end.taperFailed) ioErrorPath();
  if (!set.files) return;
  for (int c = 0; c < opts.channels; ++c)
    if (!set.prepared[c].closeAndDelete(&set.closer)) ioErrorPath();
  readBack(set.tapered, opts.channels, set.taperedHeader);
}

/// The transform pass after the stream: its lines, the input files deleted,
/// the scaling and the listings; ends the run when it fails.
void finishTransform(TransformDriver& transform, ScratchFile input[2], BackgroundCloser& closer) {
  transform.printLines();
  for (int c = 0; c < transform.input().channels; ++c)
    if (!input[c].closeAndDelete(&closer)) ioErrorPath();
  if (transform.finish().status != 0) ending::failure(ending::kSpectrumFailureBlanks);
}

/// The title block of the first file and the "Processing" line of every file.
void announce(const std::string& DNAME, bool firstFile) {
  Line lines;
  if (firstFile) {
    for (int k = 0; k < 25; ++k) lines.slash();
    lines.x(13).t("S P E C T R U M   C A L C U L A T I O N   R O U T I N E").slash();
  }
  con().write(lines.slash().x(25).t("Processing ").t(names::shown(DNAME)).t(" now.").slash());
}

}  // namespace

FileNames buildNames(const std::string& DNAME, const Config& config, SpectrumType type) {
  FileNames n;
  n.DNAME = DNAME;
  size_t dot = DNAME.rfind('.');
  std::string base = DNAME.substr(0, dot == std::string::npos ? DNAME.find_last_not_of(' ') + 1 : dot);
  n.stem = base.size() >= 4 ? base.substr(base.size() - 4) : base;
  std::string scratch = config.scratchPrefix() + n.stem;
  const char* ext[4] = {".TRF", ".TR2", ".TAP", ".TP2"};
  for (int c = 0; c < 2; ++c) {
    n.prepared[c] = names::pad(scratch + ext[c]);
    n.tapered[c] = names::pad(scratch + ext[2 + c]);
  }
  n.lock = names::pad(scratch + ".LCK");
  std::string extension = config.listingExtension();
  n.listing = names::pad(base + spectrumLetter(type) + extension);
  n.errorListing = names::pad(base + "E" + extension);
  resolveHostPaths(n);
  return n;
}

void processFile(const Run& run, const std::string& DNAME, int16_t IFNUM, bool firstFile) {
  const RunOptions& opts = run.options;
  const FileNames names = buildNames(DNAME, run.config, opts.spectrumType);
  announce(DNAME, firstFile);

  // Only the header is read through the stream; the stream of records reads
  // the file's descriptor at the records' places (runStream).
  filehandle::FileHandle data = filehandle::openFile(names.host.data, "rb");
  if (!data) ioErrorPath();
  datafile::Header header;
  if (!datafile::readHeader(data.get(), header)) ioErrorPath();
  const int32_t points = datafile::pointsPerRecord(header.recordSize, opts.realSamples());  // both channels
  checkDataFile(opts, header, points);
  checkChannels(opts, header);
  ScratchLock lock;
  claimScratch(names, lock);
  checkSpace(opts, header, names, run.scratchFiles);

  RecordPassInput recordInput = recordPassInput(run, header, points, IFNUM);
  recordInput.DNAME = DNAME;
  ScratchSet set;
  set.files = run.scratchFiles;
  set.preparedHeader = ScratchHeader{header.channels, 4 * recordInput.points, header.NUMREC, header.intervalMicros};
  if (set.files) createScratch(set.prepared, names.host.prepared, opts.channels, set.preparedHeader);
  const RecordLayout layout = recordLayout(set.preparedHeader.recordBytes);
  const int16_t NUMREC = header.NUMREC;

  // The window and the tapered files are made ahead: the records flow from
  // pass to pass in memory, in one stream over the data file.
  StreamTaper taper;
  std::vector<float> WT;
  if (opts.taper) {
    WT.assign(static_cast<size_t>(layout.points), 0.0f);
    taper = StreamTaper{true, opts.overlap, WT.data(), WINDOW(opts.window, layout, run.constants.pi, WT.data())};
    const int16_t written = opts.overlap ? static_cast<int16_t>(2 * NUMREC) : NUMREC;
    set.taperedHeader = ScratchHeader{header.channels, set.preparedHeader.recordBytes, written, header.intervalMicros};
    if (set.files) createTapered(set, names, opts.channels);
  }
  const TransformInput in = transformInput(opts, run.constants, layout, recordInput.dt,
                                           opts.taper ? set.taperedHeader.NUMREC : NUMREC, NUMREC);
  TransformDriver transform(in, names);

  StreamEnd end;
  {
    // Storage that runs out here ends the run with the storage line and the clean-up (guarded_main).
    ConsoleRecordReport recordReport(recordInput.channels, con());
    RecordPreparer prep(recordInput, streamWorkers(run.threads), recordReport);
    end = runStream(run.threads, prep, recordInput, data.get(), set.streamFiles(opts.channels, opts.taper), taper,
                    transform.engine());
    if (prep.stopped()) set.dropTapered(opts.channels);
    const RecordPassStop stop = prep.finish();
    if (stop.kind != RecordPassStop::Kind::none) endStoppedRecordPass(stop, recordInput.DNAME);
  }
  if (!filehandle::close(data)) ioErrorPath();
  const bool modified = report(opts);

  if (set.files) readBack(set.prepared, opts.channels, set.preparedHeader);
  ScratchFile* input = set.prepared;
  if (!opts.taper) {
    Line lines;
    if (modified) lines.slash();
    con().write(lines.x(25).t("No tapering applied.  ").slash().x(25).i(NUMREC, 4, 4).t(" records will be used."));
  } else {
    finishTaper(opts, set, end, modified);
    input = set.tapered;
  }
  finishTransform(transform, input, set.closer);
}

}  // namespace spectrum
