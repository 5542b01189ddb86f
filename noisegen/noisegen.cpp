// The dialogue and the record loop of noisegen, the coloured noise utility.
#include "noisegen.h"

#include <cstdio>
#include <new>
#include <optional>

#include "common/answers.h"
#include "common/console.h"
#include "common/datafile.h"
#include "common/ending.h"
#include "common/fields.h"
#include "common/filter.h"
#include "common/utility_dialogue.h"
#include "noise.h"

namespace noisegen {

namespace {

using answers::prompt;
using fields::Line;

console::Console& con() { return console::out(); }

// The heading and the two cutoffs of channel c (0 or 1), asked again until 0 < low < high.
void askCutoffs(Settings& s, int c) {
  const char* name = c == 0 ? "Channel 1" : "Channel 2";
  con().write(Line().slash().x(1).t(name).slash().x(1).t("---------"));
  for (;;) {
    con().write(prompt("Enter the low frequency cutoff : "));
    s.low[c] = answers::readReal();
    con().write(prompt("Enter the high frequency cutoff : "));
    s.high[c] = answers::readReal();
    if (s.low[c] > 0.0f && s.low[c] < s.high[c]) return;
    con().write(Line().x(1).t("The cutoffs must satisfy 0 < low < high."));
  }
}

// The four lines that refuse an interval whose noise does not fit in 16 bits.
void refuseAmplitude(float dt) {
  con().write(Line()
                  .slash()
                  .slash()
                  .x(1)
                  .t("This choice of delta t = ")
                  .f(dt, 7, 6)
                  .t(" ,")
                  .slash()
                  .x(1)
                  .t("leads to a maximum data value of ")
                  .f(noise::peakNoise(dt), 6, 2)
                  .t(" ,")
                  .slash()
                  .x(1)
                  .t("which, when converted to an integer,")
                  .t(" has a value of ")
                  .i(noise::peakCounts(dt), 6)
                  .t(" .")
                  .slash()
                  .x(1)
                  .t("This cannot be stored in the Integer*2 array NDATA.")
                  .slash());
}

// True when both high cutoffs lie below half the sampling rate; names each that does not.
bool cutoffsBelowNyquist(const Settings& s) {
  bool ok = true;
  for (int c = 0; c < 2; ++c) {
    if (s.high[c] < 0.5f / s.dt) continue;
    con().write(Line().x(1).t("The high cutoff of channel ").i(c + 1, 1).t(" is not below half the sampling rate."));
    ok = false;
  }
  return ok;
}

// The interval, asked again while it is refused for itself. Empty when a
// high cutoff is not below half the sampling rate of an interval that passes
// the other checks: a smaller interval may then fail the amplitude check, so
// the cutoffs are asked again before the interval.
std::optional<float> askInterval(const Settings& s) {
  for (;;) {
    con().write(prompt("Enter delta T secs. (1.0/Sample Rate) : "));
    float dt = answers::readReal();
    if (!(dt > 0.0f)) {
      con().write(Line().x(1).t("Delta T must be greater than 0."));
      continue;
    }
    if (noise::peakCounts(dt) > 32767) {
      refuseAmplitude(dt);
      continue;
    }
    if (!utility::intervalFits(dt)) {
      con().write(utility::intervalRefusal());
      continue;
    }
    Settings trial = s;
    trial.dt = dt;
    if (cutoffsBelowNyquist(trial)) return dt;
    return std::nullopt;
  }
}

int16_t askSections() {
  for (;;) {
    con().write(prompt("Enter # of filter sections to cascade : "));
    int16_t n = answers::readInt16();
    if (n > filter::kMaxSections)
      con().write(Line().x(1).t("Reduce the # of sections to ").i(filter::kMaxSections, 2));
    else if (n < 1)
      con().write(Line().x(1).t("Increase the # of sections to ").i(1, 2));
    else
      return n;
  }
}

// True when the band-pass filters of both channels, designed in single
// precision, have every pole inside the unit circle; names each band that
// does not (its noise would grow until it saturates the counts).
bool bandsStable(const Settings& s) {
  bool ok = true;
  for (int c = 0; c < 2; ++c) {
    const double largest = filter::largestPoleMagnitude(
        filter::design(filter::Kind::bandpass, 0.0f, s.low[c], s.high[c], s.sections, s.dt));
    if (largest < 1.0) continue;
    Line lines =
        Line().x(1).t("The band of channel ").i(c + 1, 1).t(" makes an unstable filter: largest pole magnitude ");
    if (largest < 10.0)
      lines.f(static_cast<float>(largest), 6, 4);
    else
      lines.g(static_cast<float>(largest), 11, 4);
    con().write(lines.t(".").slash().x(1).t(
        "Use fewer sections, a wider band or cutoffs further from half the sampling rate."));
    ok = false;
  }
  return ok;
}

int32_t askPoints() {
  for (;;) {
    con().write(prompt("Enter # of points per channel per record (N) : "));
    int32_t n = answers::readInt32();
    if (n <= datafile::kMaxPointsOfTwoChannels) return n;
    con().write(Line().x(1).t("Reduce the # of points to ").i(datafile::kMaxPointsOfTwoChannels, 5));
  }
}

// NDATA for 2 N counts; a reservation of no values counts as a failure.
void reserveNDATA(int32_t points, std::vector<int16_t>& NDATA) {
  bool ok = points >= 1;
  if (ok) {
    try {
      NDATA.assign(2 * static_cast<size_t>(points), 0);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (!ok) ending::aborting(ending::kOutOfStorageLine);
}

}  // namespace

Settings askSettings(std::vector<int16_t>& NDATA) {
  Settings s;
  do {
    for (;;) {
      askCutoffs(s, 0);
      askCutoffs(s, 1);
      if (std::optional<float> dt = askInterval(s)) {
        s.dt = *dt;
        break;
      }
    }
    s.sections = askSections();
  } while (!bandsStable(s));
  s.points = askPoints();
  reserveNDATA(s.points, NDATA);
  s.NUMREC = utility::askRecordCount(prompt("Enter # of records (NUMREC) : "));
  con().write(prompt("Enter a negative integer : "));
  s.seed = answers::readInt16();
  s.stem = utility::askStem(prompt("Enter output file name (4 chars) : "), answers::EmptyLineAfter::everyAnswer);
  return s;
}

ending::Ending generate(Settings s, std::vector<int16_t>& NDATA) {
  filter::Cascade cascade[2] = {
      filter::Cascade(filter::design(filter::Kind::bandpass, 0.0f, s.low[0], s.high[0], s.sections, s.dt)),
      filter::Cascade(filter::design(filter::Kind::bandpass, 0.0f, s.low[1], s.high[1], s.sections, s.dt)),
  };

  const std::string outName = s.stem + ".DAT";
  utility::RunFiles files;
  files.openOutput(outName);
  datafile::Header header;
  header.channels = 2;
  header.recordSize = 4 * s.points;
  header.NUMREC = s.NUMREC;
  header.intervalMicros = datafile::intervalMicros(s.dt);
  files.checkWrite(datafile::writeHeader(files.output(), header));

  con().write(utility::banner(16, "C O L O R E D   N O I S E   U T I L I T Y"));
  con().write(Line()
                  .slash()
                  .x(16)
                  .t("         T W O  C H A N N E L S          ")
                  .slash()
                  .slash()
                  .x(25)
                  .t("Creating ")
                  .t(outName)
                  .t(" now.")
                  .slash());

  noise::Generator generator;
  const float scale = noise::noiseScale(s.dt);
  std::vector<uint8_t> record(4 * static_cast<size_t>(s.points));
  for (int r = 1; r <= s.NUMREC; ++r) {
    const int32_t skip = r == 1 ? kSettlingSteps : 0;
    for (int32_t k = 1; k <= s.points + skip; ++k) {
      float v1 = noise::noiseValue(generator.draw(s.seed), scale);
      float v2 = noise::noiseValue(generator.draw(s.seed), scale);
      float y1 = cascade[0].step(v1);
      float y2 = cascade[1].step(v2);
      if (k <= skip) continue;
      const size_t i = static_cast<size_t>(k - skip);
      NDATA[2 * i - 2] = noise::toCounts(y1);
      NDATA[2 * i - 1] = noise::toCounts(y2);
    }
    con().write(console::progressStart(r == 1, 25).t("Writing Record ").i(r, 4, 4));
    for (size_t k = 0; k < NDATA.size(); ++k) datafile::putInt16(record.data() + 2 * k, NDATA[k]);
    files.checkWrite(std::fwrite(record.data(), 1, record.size(), files.output()) == record.size());
  }
  return files.finish(ending::kNoiseSuccessBlanks);
}

}  // namespace noisegen
