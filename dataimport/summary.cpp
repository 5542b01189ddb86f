// The summary lines.
#include "summary.h"

#include <cstdio>

#include "common/datafile.h"
#include "interval.h"

namespace dataimport {
namespace {

// The pattern must take exactly one double. The buffer holds 63 characters and the terminator, and
// snprintf cuts anything longer instead of overrunning it.
std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Only exactly 1 takes the singular, so a count of 0 reads "0 samples".
std::string plural(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Needs at least one file, with recordsPerFile parallel to files. With several, the first file's
// count stands for all but the last, which is given apart because it may hold fewer.
std::string filesText(const WriteResult& w) {
  if (w.files.size() == 1) return w.files[0];
  return w.files.front() + " ... " + w.files.back() + " (" + std::to_string(w.files.size()) + " files, " +
         std::to_string(w.recordsPerFile.front()) + " records each, the last " +
         std::to_string(w.recordsPerFile.back()) + ")";
}

// The factor is typed into the text, not computed: 10 V / 2048 counts = 0.0048828125 V. If the
// stored scale changes, this wording must change with it.
std::string answersText(const RecordLayout& layout) {
  if (layout.type == ValueType::float32)
    return "In spectrum: answer R at the first question (the values are single precision, already in their units).\n";
  return "In spectrum: answer V at the first question; gain code 0 stores every count as 0.0048828125 V "
         "(-10 V to 10 V full scale), or give the alternate voltage transformation factor of your converter.\n";
}

/// A note when a file holds more records than spectrum overlaps.
std::string overlapNote(const WriteResult& w, const RecordLayout& layout) {
  int most = 0;
  size_t which = 0;
  // The strict comparison keeps the first of several equally full files, and an empty list leaves
  // most at 0, which gives no note.
  for (size_t k = 0; k < w.recordsPerFile.size(); ++k)
    if (w.recordsPerFile[k] > most) {
      most = w.recordsPerFile[k];
      which = k;
    }
  if (most <= kMaxOverlapRecords) return "";
  std::string ways;
  // Widened before multiplying: 100000 records of 32768 points are 3276800000 frames, more than 32
  // bits signed can hold.
  const int64_t frames = static_cast<int64_t>(most) * layout.points;
  const int fit = pointsThatFit(frames, layout.channels, kMaxOverlapRecords);
  // Without a positive fit, splitting is the only way offered.
  if (fit > 0) ways = "--points " + std::to_string(fit) + ", or ";
  return "Overlap:  " + w.files[which] + " holds " + std::to_string(most) + " records, and spectrum overlaps at most " +
         std::to_string(kMaxOverlapRecords) + " of a file: " + ways + "--split --records-per-file " +
         std::to_string(kMaxOverlapRecords) + " makes files it can overlap\n";
}

}  // namespace

std::string summaryText(const ImportOptions& options, const ImportReport& r) {
  std::string text;
  text += "Input:    " + options.input + ": " + r.input.format + ", " + rateText(r.inputRate) + ", " +
          plural(r.input.channels, "channel", "channels") + (r.readingNote.empty() ? "" : "; " + r.readingNote) + "\n";
  // Left out only for one channel in, one out and no explicit choice; otherwise channelNames must
  // hold at least one name.
  if (r.input.channels > 1 || r.layout.channels > 1 || !options.channels.empty()) {
    text += "Channels: channel 1 = " + r.channelNames[0];
    if (r.channelNames.size() > 1) text += ", channel 2 = " + r.channelNames[1];
    text += "\n";
  }
  if (r.resampled)
    text += "Resampled: " + rateText(r.inputRate) + " to " + rateText(r.outputRate) + " (libsoxr, very high quality)\n";
  text += "Output:   " + filesText(r.written) + ": " + plural(r.layout.channels, "channel", "channels") + ", " +
          std::to_string(r.layout.points) + " points per channel per record, " +
          plural(r.written.records, "record", "records") + ", interval " + std::to_string(r.layout.intervalMicros) +
          " us, " + (r.layout.type == ValueType::float32 ? "float32 values" : "int16 counts, gain code 0") + "\n";
  // The word carries the sign, so the magnitude is printed: at 44100 Hz, 22.6757 us rounded to 23
  // us with an error of -1.41 reads "1.41% low".
  if (r.intervalRounded)
    text += "Interval: " + format("%.6g", 1e6 / r.inputRate) + " us rounded to " +
            std::to_string(r.layout.intervalMicros) + " us: every frequency of spectrum's listings is " +
            format("%.3g", r.frequencyErrorPercent < 0 ? -r.frequencyErrorPercent : r.frequencyErrorPercent) + "% " +
            (r.frequencyErrorPercent < 0 ? "low" : "high") + "\n";
  // A negative heldFrames means there is nothing to report; 0 still prints the line.
  if (r.heldFrames >= 0)
    text += "Truncated: the input holds " + std::to_string(r.heldFrames) + " of the " +
            std::to_string(r.declaredFrames) + " frames its header declares; the " + std::to_string(r.heldFrames) +
            " it holds were imported (--accept-truncated)\n";
  // Appended unconditionally, since the note is either empty or ends its own line.
  text += overlapNote(r.written, r.layout);
  text += "Dropped:  " + plural(r.written.droppedFrames, "sample", "samples") +
          " per channel of the incomplete last record\n";
  text += "Time:     " + format("%.2f", r.seconds) + " s\n";
  text += answersText(r.layout);
  return text;
}

}  // namespace dataimport
