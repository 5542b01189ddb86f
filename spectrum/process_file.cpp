#include "process_file.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "console.h"
#include "ending.h"
#include "fields.h"
#include "ioerror.h"
#include "interrupts.h"
#include "names.h"
#include "prep.h"
#include "scratch.h"
#include "scratch_lock.h"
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

/// Ends the run after a refused data file: its two message lines at column 15, an empty line, 19 blanks.
[[noreturn]] void refuseFile(const Line& lines) {
  con().write(lines);
  ending::failure(kCheckBlanks);
}

/// Bytes of one sample of every chosen channel: 2 per count or 4 per real, times the channels.
int32_t sampleBytes(const RunOptions& opts) { return (opts.realSamples() ? 4 : 2) * opts.channels; }

/// A record must hold whole samples of every channel, and at least two values per channel.
void checkRecordLayout(const RunOptions& opts, const FileState& fs) {
  const int32_t unit = sampleBytes(opts);
  if (fs.header.recordSize % unit != 0)
    refuseFile(Line().x(15).t("This data file has records of ").i(fs.header.recordSize, 11).t(" bytes.")
                   .slash().x(15).t("The record size must be a multiple of ").i(unit, 1).t(" bytes.").slash());
  const int32_t perChannel = fs.NPTS / opts.channels;
  if (perChannel < 2)
    refuseFile(Line().x(15).t("This data file contains ").i(perChannel, 5).t(" data points per channel.")
                   .slash().x(15).t("# data points per channel must be at least 2.").slash());
}

/// The checks of a data file's values that the header checks leave open.
void checkFileValues(const RunOptions& opts, const FileState& fs) {
  checkRecordLayout(opts, fs);
  if (fs.header.NUMREC < 1)
    refuseFile(Line().x(15).t("This data file contains ").i(fs.header.NUMREC, 5).t(" records.")
                   .slash().x(15).t("# records must be at least 1.").slash());
  if (fs.header.intervalMicros <= 0)
    refuseFile(Line().x(15).t("This data file has a sampling interval of ").i(fs.header.intervalMicros, 11)
                   .t(" microseconds.").slash().x(15).t("The sampling interval must be greater than 0.").slash());
  for (int c = 0; c < opts.channels; ++c) {
    const ChannelOptions& ch = opts.channel[c];
    float top = ch.filter == 'L' || ch.filter == 'H' ? ch.cutoff : ch.high;
    if (ch.filter != 'N' && top * fs.dt >= 0.5f)
      refuseFile(Line().x(15).t("The filter cutoff of channel ").i(c + 1, 1).t(" is at or above half")
                     .slash().x(15).t("the sampling rate of this data file.").slash());
  }
  if (opts.taper && opts.overlap && fs.header.NUMREC > 16383)
    refuseFile(Line().x(15).t("This data file contains ").i(fs.header.NUMREC, 5).t(" records.")
                   .slash().x(15).t("# records must be <= 16383 with overlap.").slash());
  for (int c = 0; c < opts.channels; ++c) {
    const ChannelOptions& ch = opts.channel[c];
    int16_t gain = fs.header.gains[static_cast<size_t>(c)];
    if (ch.conversion != 'R' && ch.alternate == 'N' && (gain < 0 || gain > 3))
      refuseFile(Line().x(15).t("The gain code of channel ").i(c + 1, 1).t(" is ").i(gain, 6).t(".")
                     .slash().x(15).t("Gain codes must be 0 to 3.").slash());
  }
}

/// The two mismatch lines, and a line with the header's count when it is neither 1 nor 2; then the end.
[[noreturn]] void refuseChannels(Line lines, int16_t channels) {
  if (channels != 1 && channels != 2)
    lines.slash().x(13).t("(The header gives a channel count of ").i(channels, 6).t(".)");
  con().write(lines);
  ending::failure(kChannelBlanks);
}

void checkChannels(const RunOptions& opts, const FileState& fs) {
  if (opts.channels == 1 && fs.header.channels != 1)
    refuseChannels(Line().x(13).t("The header of this data file indicates two channels.")
                       .slash().x(13).t("You have specified one channel.  Please correct problem."),
                   fs.header.channels);
  if (opts.channels == 2 && fs.header.channels != 2)
    refuseChannels(Line().x(13).t("The header of this data file indicates only one channel.")
                       .slash().x(13).t("You have specified two channels.  Please correct problem."),
                   fs.header.channels);
}

/// Claims the scratch set of the data file for this run, or ends the run
/// untouched when another run holds it. A lock file that cannot be made (no
/// such folder, no right to write there) is left to the space check, which
/// reports it.
void claimScratch(const FileState& fs, ScratchLock& lock) {
  if (lock.acquire(names::hostPath(fs.names.lock)) != ScratchLock::Result::busy) return;
  con().write(Line().slash().x(13).t("Another run is using the scratch files of ").t(names::shown(fs.names.DNAME))
                  .t(".").slash().x(13).t("Wait until it has finished, or give this run its own scratch directory.")
                  .slash());
  ending::failure(kPassBlanks);
}

/// Free bytes of the file system holding the host path's directory; -1 when unknown.
int64_t freeBytes(const std::string& hostPath) {
  size_t slash = hostPath.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : hostPath.substr(0, slash));
  struct statvfs st;
  if (::statvfs(dir.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

/// The space line and the probe write of 255 at bytes total + 55 … total + 58.
void checkSpace(const RunOptions& opts, const FileState& fs) {
  int64_t total = scratchBytes(fs.header.recordSize, fs.header.NUMREC, opts.realSamples(), opts.taper,
                               opts.overlap);
  float megabytes = static_cast<float>(total) / 1048576.0f;
  con().write(Line().x(13).t("Temporary space required = ").i(total, 8).t(" bytes (").f(megabytes, 6, 2)
                  .t(" Mb).").slash());
  std::string path = names::hostPath(fs.names.prepared[0]);
  bool ok = false;
  interrupts::SignalHold hold;  // the probe is created, tracked, written and removed under one hold
  int probe = createExclusive(path, O_WRONLY);
  int reason = errno;
  if (probe >= 0) {
    int slot = interrupts::track(path);
    uint8_t bytes[4];
    datafile::putInt32(bytes, 255);
    ok = ::pwrite(probe, bytes, 4, static_cast<off_t>(total + 54)) == 4;
    reason = errno;
    if (::close(probe) != 0 && ok) {
      ok = false;
      reason = errno;
    }
    int64_t free = freeBytes(path);
    if (ok && free >= 0 && free < total + 58) {
      ok = false;
      reason = ENOSPC;
    }
    if (ok) {
      ::unlink(path.c_str());
      interrupts::untrack(slot);
    }
  }
  if (!ok) {
    con().write(Line().slash().x(17).t("Not enough space available for temporary files.")
                    .slash().x(17).t("(").t(std::strerror(reason)).t(".)").slash());
    ending::failure(kPassBlanks);
  }
}

void report(const RunOptions& opts, bool& modified) {
  const bool two = opts.channels == 2;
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

/// Reads the header of the stage back into the per-file values. Each file
/// must give back the header this run wrote; anything else is an I/O error.
void readBack(ScratchFile files[2], int channels, const ScratchHeader& written, FileState& fs) {
  for (int c = 0; c < channels; ++c) {
    ScratchHeader header;
    if (!files[c].rewindAndReadHeader(header) || !sameHeader(header, written)) ioErrorPath();
  }
  fs.header.channels = written.channels;
  fs.preparedBytes = written.recordBytes;
  fs.NUMREC = written.NUMREC;
  fs.header.intervalMicros = written.intervalMicros;
  fs.NPTS = fs.preparedBytes / 4;
}

/// The tapering report, WINDOW, the tapered files and TAPER.
void runTaper(const Run& run, FileState& fs, ScratchFile prepared[2], ScratchFile tapered[2],
              std::vector<float> work[5], bool modified) {
  const RunOptions& opts = run.options;
  if (WINDOW(opts, run.constants, fs, work[4].data()) != 0) ending::failure(kPassBlanks);
  ScratchHeader header{fs.header.channels, fs.preparedBytes,
                       opts.overlap ? fs.doubledRecords : fs.NUMREC, fs.header.intervalMicros};
  createScratch(tapered, fs.names.tapered, opts.channels, header);
  Line lines;
  if (modified) lines.slash();
  lines.x(25).t("Taper applied = ").t(window_name(opts.window)).t(".").slash();
  if (opts.overlap)
    lines.x(25).t("50% overlap used.").slash().x(25).i(fs.doubledRecords, 4, 4).t(" records will be written.");
  else
    lines.x(25).t("No overlap used.").slash().x(25).i(fs.NUMREC, 4, 4).t(" records will be written.");
  con().write(lines.slash());
  if (TAPER(opts, fs, prepared, tapered, work[0].data(), work[2].data(), work[1].data(), work[3].data(),
            work[4].data()) != 0)
    ending::failure(kPassBlanks);
  for (int c = 0; c < opts.channels; ++c)
    if (!prepared[c].closeAndDelete()) ioErrorPath();
  readBack(tapered, opts.channels, header, fs);
}

/// The values the transform pass expects, in the order they are set.
void prepareTransform(const RunOptions& opts, FileState& fs, std::vector<float> work[5]) {
  fs.odd = std::fmod(static_cast<float>(fs.NUMREC), 2.0f) != 0.0f;
  fs.NPTS = fs.preparedBytes / 4;
  fs.half = fs.NPTS / 2;
  fs.NPTS1 = fs.NPTS + 1;
  fs.m = static_cast<int32_t>(datafile::pointsExponent(fs.NPTS) + 0.5f);
  fs.pairs = static_cast<int16_t>(fs.odd ? (fs.NUMREC + 1) / 2 : fs.NUMREC / 2);
  if (opts.overlap) fs.NUMREC = static_cast<int16_t>(fs.NUMREC - 1);
  fs.meanSum1 = fs.meanSum2 = 0.0f;
  for (int a = 2; a < 5; ++a) std::fill(work[a].begin(), work[a].begin() + fs.NPTS, 0.0f);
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

int64_t scratchBytes(int32_t recordSize, int16_t NUMREC, bool realSamples, bool taper, bool overlap) {
  int64_t base = static_cast<int64_t>(recordSize) * NUMREC;
  int64_t prepared = realSamples ? base : 2 * base;
  int64_t tapered = !taper ? 0 : overlap ? 2 * prepared : prepared;
  return prepared + tapered;
}

void processFile(const Run& run, const std::string& DNAME, int16_t IFNUM, bool firstFile) {
  const RunOptions& opts = run.options;
  FileState fs;
  fs.IFNUM = IFNUM;
  fs.names = buildNames(DNAME, run);
  Line lines;
  if (firstFile) {
    for (int k = 0; k < 25; ++k) lines.slash();
    lines.x(13).t("S P E C T R U M   C A L C U L A T I O N   R O U T I N E").slash();
  }
  con().write(lines.slash().x(25).t("Processing ").t(names::shown(DNAME)).t(" now.").slash());

  std::FILE* data = std::fopen(names::hostPath(DNAME).c_str(), "rb");
  if (!data) ioErrorPath();
  std::vector<char> dataBuffer(kDataBuffer);
  std::setvbuf(data, dataBuffer.data(), _IOFBF, dataBuffer.size());
  if (!datafile::readHeader(data, fs.header)) ioErrorPath();
  fs.NPTS = datafile::pointsPerRecord(fs.header.recordSize, opts.realSamples());
  fs.dt = datafile::intervalSeconds(fs.header.intervalMicros);
  fs.recordLength = static_cast<float>(fs.NPTS);
  fs.NUMREC = fs.header.NUMREC;
  if (!datafile::checkPoints(fs.NPTS, opts.channels == 2)) ending::failure(kCheckBlanks);
  checkFileValues(opts, fs);
  fs.preparedBytes = 4 * fs.NPTS / opts.channels;  // at most 4 x 16384 after the checks

  std::vector<float> work[5];
  try {
    for (auto& w : work) w.assign(static_cast<size_t>(fs.NPTS), 0.0f);
  } catch (const std::bad_alloc&) {
    ending::aborting("Not enough storage for data.  Aborting ...");
  }
  checkChannels(opts, fs);
  ScratchLock lock;
  claimScratch(fs, lock);
  checkSpace(opts, fs);
  for (int c = 0; c < opts.channels; ++c)
    if (opts.channel[c].conversion != 'R')
      fs.factor[c] = opts.channel[c].alternate == 'Y' ? opts.channel[c].factor
                                                       : datafile::voltsPerCount(fs.header.gains[static_cast<size_t>(c)]);

  ScratchFile prepared[2], tapered[2];
  const ScratchHeader preparedHeader{fs.header.channels, fs.preparedBytes, fs.NUMREC, fs.header.intervalMicros};
  createScratch(prepared, fs.names.prepared, opts.channels, preparedHeader);
  coeffile::CoefSet set1 = run.tables.setFor(0, IFNUM), set2 = run.tables.setFor(1, IFNUM);
  int32_t status = opts.channels == 1 ? PREP1(opts, fs, run.threads, data, prepared[0], set1)
                                      : PREP2(opts, fs, run.threads, data, prepared[0], prepared[1], set1, set2);
  if (status != 0) ending::failure(kPassBlanks);
  if (std::fclose(data) != 0) ioErrorPath();
  bool modified = false;
  report(opts, modified);

  readBack(prepared, opts.channels, preparedHeader, fs);
  fs.half = fs.NPTS / 2;
  fs.dataRecords = fs.NUMREC;
  fs.doubledRecords = static_cast<int16_t>(2 * fs.NUMREC);
  fs.tukeyM = tukey_length(fs.NPTS);
  ScratchFile* input = prepared;
  if (!opts.taper) {
    Line lines;
    if (modified) lines.slash();
    con().write(lines.x(25).t("No tapering applied.  ").slash().x(25).i(fs.NUMREC, 4, 4)
                    .t(" records will be used."));
  } else {
    runTaper(run, fs, prepared, tapered, work, modified);
    input = tapered;
  }
  prepareTransform(opts, fs, work);
  status = opts.channels == 1
               ? SPEC1(run, fs, input[0], work[0].data(), work[1].data(), work[2].data(), work[3].data())
               : SPEC2(run, fs, input[0], input[1], work[0].data(), work[1].data(), work[2].data(),
                       work[3].data(), work[4].data());
  if (status != 0) ending::failure(kPassBlanks);
}

}  // namespace spectrum
