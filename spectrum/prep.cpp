#include "prep.h"

#include <cmath>
#include <vector>

#include "console.h"
#include "datafile.h"
#include "ending.h"
#include "fields.h"
#include "ioerror.h"
#include "filter.h"
#include "stats.h"

namespace spectrum {
namespace {

using fields::Line;

/// Reads one record of `bytes` bytes; a record cut short names the record and ends the program.
void readRecord(std::FILE* data, std::vector<uint8_t>& buffer, size_t bytes, int record) {
  if (std::fread(buffer.data(), 1, bytes, data) == bytes) return;
  console::out().write(
      Line().slash().x(13).t("Data file ends inside record ").i(record, 4, 4).t(".").slash());
  ending::failure(kPassBlanks);
}

/// Ends the run when a record's values, squares or sums are not all finite:
/// such a record would turn every later sum into infinity or NaN.
void checkFinite(const RecordStats& st, int record, int channel) {
  if (std::isfinite(st.s1) && std::isfinite(st.s2)) return;
  console::out().write(Line()
                           .slash()
                           .x(13).t("Record ").i(record, 4, 4).t(" of channel ").i(channel, 1)
                           .t(" holds a value that is not finite,")
                           .slash()
                           .x(13).t("or whose square or sum overflows single precision.")
                           .slash());
  ending::failure(kPassBlanks);
}

/// The value of one count: volts, then the polynomial in mode O.
inline float convert(int16_t count, float factor, char mode, const coeffile::CoefSet& c) {
  float v = static_cast<float>(count) * factor;
  if (mode != 'O') return v;
  return c[0] + v * (c[1] + v * (c[2] + v * (c[3] + v * c[4])));
}

/// Filter, mean or trend removal, then the write of one channel's record.
bool finishChannel(const ChannelOptions& ch, const FileState& fs, float* x, float ave, ScratchFile& out) {
  if (ch.filter != 'N') filter::FILTER(ch.filter, ch.cutoff, ch.low, ch.high, ch.sections, fs.dt, fs.NPTS, x);
  if (ch.trend == 'M') remove_mean(x, fs.NPTS, ave);
  if (ch.trend == 'D') DETRND(x, fs.NPTS, fs.dt);
  return out.append(x, fs.NPTS);
}

/// The bytes buffer of one record: counts (2 bytes) or reals (4 bytes) of all channels.
size_t recordBytes(const RunOptions& opts, int32_t valuesAllChannels) {
  return static_cast<size_t>(valuesAllChannels) * (opts.realSamples() ? 4 : 2);
}

}  // namespace

int32_t PREP1(const RunOptions& opts, FileState& fs, std::FILE* data, ScratchFile& out, int16_t* raw,
              float* x, float* squares, const coeffile::CoefSet& set1) {
  const ChannelOptions& ch = opts.channel[0];
  const int32_t n = fs.NPTS;
  std::vector<uint8_t> buffer(recordBytes(opts, n));
  console::Console& con = console::out();
  FileSums sums;
  for (int record = 1; record <= fs.NUMREC; ++record) {
    readRecord(data, buffer, buffer.size(), record);
    for (int32_t i = 0; i < n; ++i) {
      if (opts.realSamples()) {
        x[i] = datafile::getFloat(&buffer[4 * static_cast<size_t>(i)]);
      } else {
        raw[i] = datafile::getInt16(&buffer[2 * static_cast<size_t>(i)]);
        x[i] = convert(raw[i], fs.factor[0], ch.conversion, set1);
      }
    }
    fill_squares(x, squares, n);
    RecordStats st = record_stats(x, squares, n, fs.recordLength);
    checkFinite(st, record, 1);
    sums.add(st);
    Line line;
    if (record == 1)
      line.x(16);
    else
      line.t("+").x(15);
    con.write(line.t("Record ").i(record, 4, 4).x(4).t("Ave = ").g(st.ave, 11, 5).x(2).t("Rms = ").g(st.rms, 11, 5));
    if (!finishChannel(ch, fs, x, st.ave, out)) return ioErrorLines();
  }
  FileStats total = file_stats(sums, fs.NUMREC, n);
  con.write(Line()
                .slash()
                .x(16).t("File Totals : ").x(1).t("Ave = ").g(total.ave, 11, 5).x(2).t("Rms = ").g(total.rms, 11, 5)
                .slash());
  return 0;
}

int32_t PREP2(const RunOptions& opts, FileState& fs, std::FILE* data, ScratchFile& out1, ScratchFile& out2,
              int16_t* raw, float* x, float* squaresX, float* y, float* squaresY, float* interleaved,
              const coeffile::CoefSet& set1, const coeffile::CoefSet& set2) {
  fs.NPTS = fs.NPTS / 2;
  fs.recordLength = static_cast<float>(fs.NPTS);
  const int32_t n = fs.NPTS;
  std::vector<uint8_t> buffer(recordBytes(opts, 2 * n));
  console::Console& con = console::out();
  FileSums sumsX, sumsY;
  for (int record = 1; record <= fs.NUMREC; ++record) {
    readRecord(data, buffer, buffer.size(), record);
    for (int32_t i = 0; i < n; ++i) {
      size_t a = 2 * static_cast<size_t>(i), b = a + 1;
      if (opts.realSamples()) {
        interleaved[a] = datafile::getFloat(&buffer[4 * a]);
        interleaved[b] = datafile::getFloat(&buffer[4 * b]);
        x[i] = interleaved[a];
        y[i] = interleaved[b];
      } else {
        raw[a] = datafile::getInt16(&buffer[2 * a]);
        raw[b] = datafile::getInt16(&buffer[2 * b]);
        x[i] = convert(raw[a], fs.factor[0], opts.channel[0].conversion, set1);
        y[i] = convert(raw[b], fs.factor[1], opts.channel[1].conversion, set2);
      }
    }
    fill_squares(x, squaresX, n);
    fill_squares(y, squaresY, n);
    RecordStats sx = record_stats(x, squaresX, n, fs.recordLength);
    RecordStats sy = record_stats(y, squaresY, n, fs.recordLength);
    checkFinite(sx, record, 1);
    checkFinite(sy, record, 2);
    sumsX.add(sx);
    sumsY.add(sy);
    Line line;
    line.t(record == 1 ? " " : "+");
    con.write(line.t("Rec ").i(record, 4, 4).x(2).t("Ave= ").g(sx.ave, 11, 5).x(1).t("Rms= ").g(sx.rms, 11, 5)
                  .x(1).t("Ave2= ").g(sy.ave, 11, 5).x(1).t("Rms2= ").g(sy.rms, 11, 5));
    if (!finishChannel(opts.channel[0], fs, x, sx.ave, out1)) return ioErrorLines();
    if (!finishChannel(opts.channel[1], fs, y, sy.ave, out2)) return ioErrorLines();
  }
  FileStats tx = file_stats(sumsX, fs.NUMREC, n);
  FileStats ty = file_stats(sumsY, fs.NUMREC, n);
  con.write(Line()
                .slash()
                .x(1).t("File :    ").t("Ave= ").g(tx.ave, 11, 5).x(1).t("Rms= ").g(tx.rms, 11, 5)
                .x(1).t("Ave2= ").g(ty.ave, 11, 5).x(1).t("Rms2= ").g(ty.rms, 11, 5).x(1)
                .slash());
  return 0;
}

}  // namespace spectrum
