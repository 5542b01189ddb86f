// The checks of a data file against the run's options, each refusal with its lines.
#include "file_checks.h"

#include "common/console.h"
#include "common/ending.h"
#include "common/fields.h"
#include "common/filter.h"

namespace spectrum {
namespace {

using fields::Line;

/// Ends the run after a refused data file: its two message lines at column 15, an empty line, 19 blanks.
[[noreturn]] void refuseFile(const Line& lines) { ending::failure(ending::kRefusedFileBlanks, {lines}); }

/// Bytes of one sample of every chosen channel: 2 per count or 4 per real, times the channels.
int32_t sampleBytes(const RunOptions& opts) { return (opts.realSamples() ? 4 : 2) * opts.channels; }

/// A record must hold whole samples of every channel, and at least two values per channel.
void checkRecordLayout(const RunOptions& opts, const datafile::Header& header, int32_t points) {
  // Both layout tests use the channel count chosen in the options, not the header's. Two channels
  // of reals give a unit of 8 bytes, so a record of 1024 bytes passes and one of 1028 leaves 4
  // over and is refused.
  const int32_t unit = sampleBytes(opts);
  if (header.recordSize % unit != 0)
    refuseFile(Line()
                   .x(15)
                   .t("This data file has records of ")
                   .i(header.recordSize, 11)
                   .t(" bytes.")
                   .slash()
                   .x(15)
                   .t("The record size must be a multiple of ")
                   .i(unit, 1)
                   .t(" bytes.")
                   .slash());
  // The power-of-two test does not cover this: 2 points over two channels leave 1 per channel and
  // are refused, while 4 points leave 2 and pass.
  const int32_t perChannel = points / opts.channels;
  if (perChannel < 2)
    refuseFile(Line()
                   .x(15)
                   .t("This data file contains ")
                   .i(perChannel, 5)
                   .t(" data points per channel.")
                   .slash()
                   .x(15)
                   .t("# data points per channel must be at least 2.")
                   .slash());
}

/// The channel's filter, designed in single precision for the file's
/// interval, must have every pole inside the unit circle: otherwise its
/// output grows without bound and the spectrum would be meaningless.
void checkStable(const ChannelOptions& ch, int c, float dt) {
  // Without a filter, or with a section count that validSections rejects, there is no design to
  // judge, and the function returns without a refusal.
  if (ch.filter == filter::Kind::none || !filter::validSections(ch.sections)) return;
  const double largest =
      filter::largestPoleMagnitude(filter::design(ch.filter, ch.cutoff, ch.low, ch.high, ch.sections, dt));
  // A pole exactly on the unit circle is refused too, and so is a magnitude that is not a number,
  // because its comparison is false.
  if (largest < 1.0) return;
  // Both texts run on into the last line of the message, "half the sampling rate.", so a change to
  // either must still read on from there.
  const char* remedy = hasOneCutoff(ch.filter) ? "Use fewer sections or a cutoff further from"
                                               : "Use fewer sections, a wider band or cutoffs further from";
  Line magnitude;
  // Six characters with four decimals hold 1.0234 but not 10.0000, so larger magnitudes take the
  // wider general format. The number is built in a Line of its own so that its text can be set
  // inside the sentence.
  if (largest < 10.0)
    magnitude.f(static_cast<float>(largest), 6, 4);
  else
    magnitude.g(static_cast<float>(largest), 11, 4);
  refuseFile(Line()
                 .x(15)
                 .t("The ")
                 .t(nameOf(ch.filter))
                 .t(" filter of channel ")
                 .i(c + 1, 1)
                 .t(" is unstable for this data file:")
                 .slash()
                 .x(15)
                 .t("its largest pole magnitude is ")
                 .t(magnitude.records().front())
                 .t(".")
                 .slash()
                 .x(15)
                 .t(remedy)
                 .slash()
                 .x(15)
                 .t("half the sampling rate.")
                 .slash());
}

// Each refusal ends the run, so a later test can rely on the earlier ones: the interval is known
// to be positive before dt is derived from it, and the cutoff to be below half the sampling rate
// before the filter is designed.
void checkRecordsAndInterval(const RunOptions& opts, const datafile::Header& header) {
  if (header.NUMREC < 1)
    refuseFile(Line()
                   .x(15)
                   .t("This data file contains ")
                   .i(header.NUMREC, 5)
                   .t(" records.")
                   .slash()
                   .x(15)
                   .t("# records must be at least 1.")
                   .slash());
  // A zero interval would make every product of cutoff and dt zero, and the cutoff test below
  // would then let any frequency through.
  if (header.intervalMicros <= 0)
    refuseFile(Line()
                   .x(15)
                   .t("This data file has a sampling interval of ")
                   .i(header.intervalMicros, 11)
                   .t(" microseconds.")
                   .slash()
                   .x(15)
                   .t("The sampling interval must be greater than 0.")
                   .slash());
  const float dt = datafile::intervalSeconds(header.intervalMicros);
  for (int c = 0; c < opts.channels; ++c) {
    const ChannelOptions& ch = opts.channel[c];
    // A filter with two cutoffs is judged by its upper one, the nearer to half the sampling rate.
    // The value has no meaning when there is no filter, which the next test excludes.
    float top = hasOneCutoff(ch.filter) ? ch.cutoff : ch.high;
    // Frequency times interval is the fraction of the sampling rate, and one half is the limit: at
    // dt = 0.001 s a cutoff of 400 gives 0.4 and passes, 600 gives 0.6 and is refused.
    if (ch.filter != filter::Kind::none && top * dt >= 0.5f)
      refuseFile(Line()
                     .x(15)
                     .t("The filter cutoff of channel ")
                     .i(c + 1, 1)
                     .t(" is at or above half")
                     .slash()
                     .x(15)
                     .t("the sampling rate of this data file.")
                     .slash());
    checkStable(ch, c, dt);
  }
  // Overlap writes twice as many tapered records, and processFile keeps that count in 16 bits: 2 *
  // 16383 = 32766 fits, 2 * 16384 = 32768 does not. Overlap without tapering doubles nothing, so
  // both options are tested.
  if (opts.taper && opts.overlap && header.NUMREC > 16383)
    refuseFile(Line()
                   .x(15)
                   .t("This data file contains ")
                   .i(header.NUMREC, 5)
                   .t(" records.")
                   .slash()
                   .x(15)
                   .t("# records must be <= 16383 with overlap.")
                   .slash());
}

void checkGains(const RunOptions& opts, const datafile::Header& header) {
  for (int c = 0; c < opts.channels; ++c) {
    const ChannelOptions& ch = opts.channel[c];
    int16_t gain = header.gains[static_cast<size_t>(c)];
    // The gain code matters only where recordPassInput turns it into volts per count. Real samples
    // and channels with an alternate factor never use it, so whatever code their header holds does
    // not stop the run.
    if (ch.conversion != Conversion::real && !ch.alternate && (gain < 0 || gain > 3))
      refuseFile(Line()
                     .x(15)
                     .t("The gain code of channel ")
                     .i(c + 1, 1)
                     .t(" is ")
                     .i(gain, 6)
                     .t(".")
                     .slash()
                     .x(15)
                     .t("Gain codes must be 0 to 3.")
                     .slash());
  }
}

/// The two mismatch lines, and a line with the header's count when it is neither 1 nor 2; then the end.
[[noreturn]] void refuseChannels(Line lines, int16_t channels) {
  // The message speaks of one or two channels only, so for a header count such as 0 or 3 the true
  // number is added. The slash comes first because the caller's lines do not end with one.
  if (channels != 1 && channels != 2)
    lines.slash().x(13).t("(The header gives a channel count of ").i(channels, 6).t(".)");
  ending::failure(ending::kChannelMismatchBlanks, {lines});
}

}  // namespace

bool checkPoints(int32_t points, int16_t channels) {
  console::Console& con = console::out();
  // The limit applies to the whole record, whatever the channel count; channels only selects the
  // figure shown. A record over the limit returns here, so at most one of the two refusals is
  // printed.
  if (points > datafile::kMaxRecordPoints) {
    con.write(Line()
                  .x(15)
                  .t("This data file contains ")
                  .i(points, 5)
                  .t(" data points.")
                  .slash()
                  .x(15)
                  .t("# data points per record per channel must be < ")
                  .i(datafile::maxPointsPerChannel(channels), 5)
                  .slash());
    return false;
  }
  // Points of 0 or below have no logarithm; they fail like any other non-power of two.
  if (!datafile::isPowerOfTwo(points)) {
    con.write(Line()
                  .x(20)
                  .t("This data file contains ")
                  .i(points, 5)
                  .t(" data points.")
                  .slash()
                  .x(20)
                  .t("# data points must be a power of 2.")
                  .slash());
    return false;
  }
  return true;
}

// The points are checked first because the layout test divides them among the channels.
// checkPoints has already printed its lines when it returns false, so the ending gets only the
// blanks; the other checks end the run themselves.
void checkDataFile(const RunOptions& opts, const datafile::Header& header, int32_t points) {
  if (!checkPoints(points, opts.channels)) ending::failure(ending::kRefusedFileBlanks);
  checkRecordLayout(opts, header, points);
  checkRecordsAndInterval(opts, header);
  checkGains(opts, header);
}

// processFile calls this after checkDataFile, so a file that also fails a check there is refused
// for that instead. Once it returns, the header's count equals the chosen one, and processFile can
// copy it into the scratch headers.
void checkChannels(const RunOptions& opts, const datafile::Header& header) {
  if (opts.channels == 1 && header.channels != 1)
    refuseChannels(Line()
                       .x(13)
                       .t("The header of this data file indicates two channels.")
                       .slash()
                       .x(13)
                       .t("You have specified one channel.  Please correct problem."),
                   header.channels);
  // Any count other than 2 comes here: a header with 0 prints these two lines and then the line
  // with the real count.
  if (opts.channels == 2 && header.channels != 2)
    refuseChannels(Line()
                       .x(13)
                       .t("The header of this data file indicates only one channel.")
                       .slash()
                       .x(13)
                       .t("You have specified two channels.  Please correct problem."),
                   header.channels);
}

}  // namespace spectrum
