// The per-file sequence: names, header checks, arrays, the scratch set, then
// the record pass, the tapering pass and the transform pass, in that order.
#include "process_file.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "console.h"
#include "ending.h"
#include "fields.h"
#include "file_checks.h"
#include "ioerror.h"
#include "names.h"
#include "prep.h"
#include "scratch.h"
#include "scratch_lock.h"
#include "scratch_space.h"
#include "spec1.h"
#include "spec2.h"
#include "taper.h"
#include "window.h"

namespace spectrum {
namespace {

using fields::Line;

console::Console& con() { return console::out(); }

/// The data file's stream buffer: records of this size and more are read
/// straight into the record pass's arrays.
constexpr size_t kDataBuffer = 4096;

/// The five work arrays of a data file, each of its points per record (both
/// channels together): what each holds is told by the pass that uses it.
struct WorkArrays {
  std::vector<float> array[5];

  /// Reserves the arrays; ends the run with the storage line when that fails.
  explicit WorkArrays(int32_t points) {
    try {
      for (auto& a : array) a.assign(static_cast<size_t>(points), 0.0f);
    } catch (const std::bad_alloc&) {
      ending::aborting("Not enough storage for data.  Aborting ...");
    }
  }
  float* operator[](int k) { return array[k].data(); }
};

/// The report lines after the record pass; returns whether any was printed.
bool report(const RunOptions& opts) {
  const bool two = opts.channels == 2;
  bool modified = false;
  for (int c = 0; c < opts.channels; ++c) {
    const ChannelOptions& ch = opts.channel[c];
    std::string who = two ? (c == 0 ? "Channel 1" : "Channel 2") : "File";
    std::string line;
    if (ch.trend == 'M') line = two ? "Mean value removed from channel " + std::to_string(c + 1) + "." : "Mean value removed.";
    if (ch.trend == 'D') line = two ? who + " detrended." : "File was detrended.";
    if (!line.empty()) con().write(Line().x(25).t(line));
    const char* kind = ch.filter == 'L' ? "lowpass" : ch.filter == 'H' ? "highpass"
                     : ch.filter == 'B' ? "bandpass" : ch.filter == 'S' ? "bandstop" : nullptr;
    if (kind) {
      con().write(Line().x(25).t(who + " was " + kind + " filtered."));
      con().write(Line().x(25).t("Order of filter = ").i(2 * ch.sections, 2).t("."));
    }
    modified = modified || !line.empty() || kind;
  }
  return modified;
}

/// Creates the scratch files of one stage and writes their headers.
void createScratch(ScratchFile files[2], const std::string names[2], int channels, const ScratchHeader& header) {
  for (int c = 0; c < channels; ++c)
    if (!files[c].create(names[c], header)) ioErrorPath();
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

/// What the record pass needs of the data file and the options.
RecordPassInput recordPassInput(const RunOptions& opts, const datafile::Header& header, int32_t points) {
  RecordPassInput in;
  in.NUMREC = header.NUMREC;
  in.points = points / opts.channels;
  in.recordLength = static_cast<float>(in.points);
  in.dt = datafile::intervalSeconds(header.intervalMicros);
  for (int c = 0; c < opts.channels; ++c) {
    const ChannelOptions& ch = opts.channel[c];
    if (ch.conversion != 'R')
      in.factor[c] = ch.alternate == 'Y' ? ch.factor : datafile::voltsPerCount(header.gains[static_cast<size_t>(c)]);
  }
  return in;
}

/// The tapering lines before TAPER runs.
void reportTaper(const RunOptions& opts, int16_t records, bool modified) {
  Line lines;
  if (modified) lines.slash();
  lines.x(25).t("Taper applied = ").t(windowName(opts.window)).t(".").slash();
  if (opts.overlap)
    lines.x(25).t("50% overlap used.").slash().x(25).i(2 * records, 4, 4).t(" records will be written.");
  else
    lines.x(25).t("No overlap used.").slash().x(25).i(records, 4, 4).t(" records will be written.");
  con().write(lines.slash());
}

/// WINDOW, the tapered files, the tapering lines and TAPER; the prepared
/// files are deleted. Returns the tapered files' header, checked by reading it back.
ScratchHeader runTaper(const Run& run, const FileNames& names, const ScratchHeader& prepared,
                       ScratchFile preparedFiles[2], ScratchFile taperedFiles[2], WorkArrays& work, bool modified) {
  const RunOptions& opts = run.options;
  const RecordLayout layout = recordLayout(prepared.recordBytes);
  float* WT = work[4];
  const float WNORM = WINDOW(opts.window, layout, run.constants.pi, WT);
  const int16_t written = opts.overlap ? static_cast<int16_t>(2 * prepared.NUMREC) : prepared.NUMREC;
  const ScratchHeader tapered{prepared.channels, prepared.recordBytes, written, prepared.intervalMicros};
  createScratch(taperedFiles, names.tapered, opts.channels, tapered);
  reportTaper(opts, prepared.NUMREC, modified);
  const TaperInput in{opts.channels, opts.overlap, layout, prepared.NUMREC, WT, WNORM, run.threads};
  if (TAPER(in, preparedFiles, taperedFiles) != 0) ending::failure(ending::kSpectrumFailureBlanks);
  for (int c = 0; c < opts.channels; ++c)
    if (!preparedFiles[c].closeAndDelete()) ioErrorPath();
  readBack(taperedFiles, opts.channels, tapered);
  return tapered;
}

/// The transform pass over the input files; ends the run when it fails.
void runTransform(const Run& run, const TransformInput& in, const FileNames& names, ScratchFile input[2],
                  WorkArrays& work) {
  for (int a = 2; a < 5; ++a) std::fill(work.array[a].begin(), work.array[a].begin() + in.layout.points, 0.0f);
  int32_t status = run.options.channels == 1
                       ? SPEC1(run, in, names, input[0], work[2], work[3]).status
                       : SPEC2(run, in, names, input[0], input[1], CrossArrays{work[0], work[1], work[2], work[3], work[4]})
                             .status;
  if (status != 0) ending::failure(ending::kSpectrumFailureBlanks);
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

FileNames buildNames(const std::string& DNAME, const Run& run) {
  FileNames n;
  n.DNAME = DNAME;
  size_t dot = DNAME.rfind('.');
  std::string base = DNAME.substr(0, dot == std::string::npos ? DNAME.find_last_not_of(' ') + 1 : dot);
  n.stem = base.size() >= 4 ? base.substr(base.size() - 4) : base;
  std::string scratch = run.config.scratchPrefix() + n.stem;
  const char* ext[4] = {".TRF", ".TR2", ".TAP", ".TP2"};
  for (int c = 0; c < 2; ++c) {
    n.prepared[c] = names::pad(scratch + ext[c]);
    n.tapered[c] = names::pad(scratch + ext[2 + c]);
  }
  n.lock = names::pad(scratch + ".LCK");
  std::string extension = run.config.listingExtension();
  n.listing = names::pad(base + run.options.spectrumType + extension);
  n.errorListing = names::pad(base + "E" + extension);
  return n;
}

void processFile(const Run& run, const std::string& DNAME, int16_t IFNUM, bool firstFile) {
  const RunOptions& opts = run.options;
  const FileNames names = buildNames(DNAME, run);
  announce(DNAME, firstFile);

  std::FILE* data = std::fopen(names::hostPath(DNAME).c_str(), "rb");
  if (!data) ioErrorPath();
  std::vector<char> dataBuffer(kDataBuffer);
  std::setvbuf(data, dataBuffer.data(), _IOFBF, dataBuffer.size());
  datafile::Header header;
  if (!datafile::readHeader(data, header)) ioErrorPath();
  const int32_t points = datafile::pointsPerRecord(header.recordSize, opts.realSamples());  // both channels
  checkDataFile(opts, header, points);
  WorkArrays work(points);
  checkChannels(opts, header);
  ScratchLock lock;
  claimScratch(names, lock);
  checkSpace(opts, header, names);

  RecordPassInput recordInput = recordPassInput(opts, header, points);
  recordInput.DNAME = DNAME;
  ScratchFile prepared[2], tapered[2];
  const ScratchHeader preparedHeader{header.channels, 4 * recordInput.points, header.NUMREC, header.intervalMicros};
  createScratch(prepared, names.prepared, opts.channels, preparedHeader);
  const coeffile::CoefSet set1 = run.tables.setFor(0, IFNUM), set2 = run.tables.setFor(1, IFNUM);
  const int32_t status = opts.channels == 1
                             ? PREP1(opts, recordInput, run.threads, data, prepared[0], set1)
                             : PREP2(opts, recordInput, run.threads, data, prepared[0], prepared[1], set1, set2);
  if (status != 0) ending::failure(ending::kSpectrumFailureBlanks);
  if (std::fclose(data) != 0) ioErrorPath();
  const bool modified = report(opts);

  readBack(prepared, opts.channels, preparedHeader);
  ScratchHeader inputHeader = preparedHeader;
  ScratchFile* input = prepared;
  if (!opts.taper) {
    Line lines;
    if (modified) lines.slash();
    con().write(lines.x(25).t("No tapering applied.  ").slash().x(25).i(preparedHeader.NUMREC, 4, 4)
                    .t(" records will be used."));
  } else {
    inputHeader = runTaper(run, names, preparedHeader, prepared, tapered, work, modified);
    input = tapered;
  }
  const TransformInput in = transformInput(recordLayout(inputHeader.recordBytes), recordInput.dt,
                                           inputHeader.NUMREC, opts.overlap, preparedHeader.NUMREC);
  runTransform(run, in, names, input, work);
}

}  // namespace spectrum
