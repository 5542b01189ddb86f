// The dialogue and the conversion loop of datagen, the data file creation utility.
#include "datagen.h"

#include <cstdio>
#include <new>
#include <vector>

#include "common/answers.h"
#include "common/console.h"
#include "common/datafile.h"
#include "common/ending.h"
#include "common/fields.h"
#include "common/text_values.h"
#include "common/utility_dialogue.h"

namespace datagen {

namespace {

using answers::prompt;
using fields::Line;

// Collects a description of the samples through console questions, then turns an ASCII file of
// them into a binary file made of a header and fixed-size records. The questions in askSettings
// must keep their order: the channel count sets the limit on points, and both, with the sample
// type, size the reservation. convert then works from the same Settings and Samples, writing the
// header first and afterwards reading, encoding and writing one record at a time through reused
// buffers. A file failure ends the run inside RunFiles, so convert has no error paths of its own.
console::Console& con() { return console::out(); }

// The checks of a points answer; prints the refusal and returns false.
bool acceptPoints(int32_t points, int16_t channels) {
  // The limit depends on the channel count, so channels must be settled before this call. An
  // answer over the limit gets this refusal alone, even when it is no power of two either.
  int32_t limit = datafile::maxPointsPerChannel(channels);
  if (points > limit) {
    con().write(Line().slash().x(1).t("# of points per record").t(" per channel <= ").i(limit, 5).t(" dummy!"));
    return false;
  }
  // The limit above has no lower bound, so turning away zero and negative answers rests on this
  // test.
  if (!datafile::isPowerOfTwo(points)) {
    con().write(Line()
                    .slash()
                    .x(1)
                    .t("You have entered ")
                    .i(points, 5)
                    .t(" data points.")
                    .slash()
                    .x(1)
                    .t("# data points must be a power of 2."));
    return false;
  }
  return true;
}

int16_t askPoints(int16_t channels) {
  con().write(Line()
                  .slash()
                  .x(1)
                  .t("One channel  : Total # points per record <= ")
                  .i(datafile::kMaxRecordPoints, 5)
                  .t(".")
                  .slash()
                  .x(1)
                  .t("Two channels : Total # points per record per channel <= ")
                  .i(datafile::kMaxPointsOfTwoChannels, 5)
                  .t("."));
  for (;;) {
    if (channels == 1) {
      con().write(prompt("Enter # of points per record (power of two) : "));
    } else {
      con().write(Line()
                      .slash()
                      .x(1)
                      .t("Enter # of points per record for each channel (power of two).")
                      .slash()
                      .x(1)
                      .t("Total # of points per record is double this number : ")
                      .dollar());
    }
    // Read in 32 bits so that an answer such as 40000 reaches the limit check as typed instead of
    // wrapping in 16 bits. The cast on acceptance relies on the limit lying within int16_t.
    int32_t points = answers::readInt32();
    if (acceptPoints(points, channels)) return static_cast<int16_t>(points);
  }
}

int16_t askRecords() {
  con().write(Line()
                  .slash()
                  .x(1)
                  .t("One channel  : May be EVEN or ODD # of records.")
                  .slash()
                  .x(1)
                  .t("Two channels : May be EVEN or ODD # of records."));
  // The count that comes back is at least 1, so the loop in convert runs at least once.
  return utility::askRecordCount(prompt("Enter # of records in the data file : "));
}

float askInterval() {
  con().write(Line()
                  .slash()
                  .x(1)
                  .t("One chan  : Delta t is spacing between data points.")
                  .slash()
                  .x(1)
                  .t("Two chans : Delta t is spacing between data pts - SAME channel.")
                  .slash()
                  .x(1)
                  .t("            Delta t divided by 2 is spacing between data pts")
                  .slash()
                  .x(1)
                  .t("            - different channels."));
  for (;;) {
    con().write(prompt("Enter sampling interval delta t (secs) : "));
    float dt = answers::readReal();
    // This check guards the later conversion in convert, where the same seconds become the
    // header's microseconds: 0.01 s gives 10000.
    if (utility::intervalFits(dt)) return dt;
    con().write(utility::intervalRefusal());
  }
}

// Fills the first `channels` slots only; the others keep the zeros they got when Settings was
// created.
void askGains(int16_t channels, std::array<int16_t, 8>& gains) {
  static const char* const kTable[6][2] = {
      {" Voltage Range ", "Gain"}, {" ------------- ", "----"}, {"-10.00 to 10.00", "  0 "},
      {"- 5.00 to  5.00", "  1 "}, {"- 2.50 to  2.50", "  2 "}, {"- 1.25 to  1.25", "  3 "},
  };
  Line table;
  for (const auto& row : kTable) table.slash().x(14).t(row[0]).x(5).t(row[1]);
  con().write(table.slash());
  for (int16_t c = 0; c < channels; ++c) {
    for (;;) {
      con().write(Line().x(1).t("Enter gain for channel ").i(c, 1).t(" : ").dollar());
      int16_t g = answers::readInt16();
      // A refused gain repeats the question for the same channel, so gains accepted earlier stay.
      if (g >= 0 && g <= 3) {
        gains[static_cast<size_t>(c)] = g;
        break;
      }
      con().write(Line().x(1).t("The gain must be 0, 1, 2 or 3."));
    }
  }
}

}  // namespace

// Two channels of 1024 real points give 2 x 1024 x 4 = 8192 bytes. The product is formed in 32
// bits because it can pass the int16_t range of its factors.
int32_t recordSize(const Settings& s) { return int32_t{s.channels} * s.points * (s.realSamples ? 4 : 2); }

Settings askSettings(Samples& samples) {
  Settings s;
  s.realSamples = answers::askLetter(prompt("(I)nteger (2-byte) or (F)loating-point (4-byte) data : "), "IF") == 'F';
  s.channels = answers::askOneOrTwo(prompt("Enter # of channels (1 or 2) : "));
  s.points = askPoints(s.channels);
  // The sample type, channels and points are all known here, so a lack of storage ends the run
  // before the user answers the remaining questions.
  reserveSamples(s, samples);
  s.NUMREC = askRecords();
  s.dt = askInterval();
  askGains(s.channels, s.gains);
  s.stem = utility::askStem(prompt("Enter ASCII input file name (4 chars) : "));
  return s;
}

// Reserves only the vector of the chosen type; the other stays empty. This sets capacity, not
// size, so the elements exist only once a read has filled them.
void reserveSamples(const Settings& s, Samples& samples) {
  const size_t values = static_cast<size_t>(s.points) * static_cast<size_t>(s.channels);
  try {
    if (s.realSamples)
      samples.reals.reserve(values);
    else
      samples.counts.reserve(values);
  } catch (const std::bad_alloc&) {
    ending::aborting(ending::kOutOfStorageLine);
  }
}

ending::Ending convert(const Settings& s, Samples& samples) {
  const size_t values = static_cast<size_t>(s.points) * static_cast<size_t>(s.channels);
  std::vector<int16_t>& counts = samples.counts;
  std::vector<float>& reals = samples.reals;

  const std::string outName = s.stem + ".DAT";
  con().write(utility::banner(16, "D A T A   F I L E   C R E A T I O N   U T I L I T Y"));
  con().write(Line().slash().x(25).t("Creating ").t(outName).t(" now."));

  // Owns both files for the rest of the function; leaving early closes the input and abandons an
  // unfinished output.
  utility::RunFiles files;
  // The input is opened first, so a missing ASCII file ends the run before any output is started.
  files.openInput(s.stem + ".ASC");
  files.openOutput(outName);

  datafile::Header header;
  header.channels = s.channels;
  header.recordSize = recordSize(s);
  header.NUMREC = s.NUMREC;
  header.intervalMicros = datafile::intervalMicros(s.dt);
  header.gains = s.gains;
  // The header goes out before any sample is read, with the record count the user gave. If the
  // input holds fewer values, checkRead ends the run and the output never replaces an existing
  // file.
  files.checkWrite(datafile::writeHeader(files.output(), header));

  con().write(Line()
                  .slash()
                  .x(25)
                  .t("# channels = ")
                  .i(header.channels, 1)
                  .slash()
                  .x(25)
                  .t("record size = ")
                  .i(header.recordSize, 5)
                  .t(" bytes")
                  .slash()
                  .x(25)
                  .t("# of records = ")
                  .i(header.NUMREC, 5)
                  .slash()
                  .x(25)
                  .t("delta t = ")
                  .i(header.intervalMicros, 5)
                  .t(" microseconds")
                  .slash());

  std::vector<uint8_t> record(static_cast<size_t>(header.recordSize));
  // The counter is an int because NUMREC can be 32767: the final increment to 32768 must be
  // representable for the loop to end.
  for (int r = 1; r <= s.NUMREC; ++r) {
    con().write(console::progressStart(r == 1, 25).t("Record ").i(r, 4, 4));
    // The status is checked before encoding, since the loop below indexes `values` elements.
    // Values keep the order they have in the ASCII file.
    files.checkRead(s.realSamples ? textvalues::readReals(files.input(), values, reals)
                                  : textvalues::readCounts(files.input(), values, counts));
    for (size_t k = 0; k < values; ++k) {
      if (s.realSamples)
        datafile::putFloat(record.data() + 4 * k, reals[k]);
      else
        datafile::putInt16(record.data() + 2 * k, counts[k]);
    }
    // With an item size of 1, fwrite returns bytes, so a partial write differs from the record
    // size and ends the run.
    files.checkWrite(std::fwrite(record.data(), 1, record.size(), files.output()) == record.size());
  }
  // Only here does the output take its name. Input beyond the last requested record is not
  // examined.
  return files.finish(ending::kSuccessBlanks);
}

}  // namespace datagen
