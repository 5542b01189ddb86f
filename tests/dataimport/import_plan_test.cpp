// The plan of an import from its command line and what a source says of
// itself, without any file: the channels picked, the rate and interval, the
// records per file, how the blocks are read and where they go; and the
// refusals the plan makes before a sample is read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataimport/import_plan.h"

namespace {

using dataimport::Delivery;
using dataimport::ImportOptions;
using dataimport::ImportPlan;
using dataimport::planImport;
using dataimport::Reading;
using readers::SourceInfo;

/// The options of a command line (the program's name left out).
ImportOptions optionsOf(std::vector<std::string> args) {
  // The strings are completed before their pointers are taken: a later insert could move them and
  // leave argv dangling.
  args.insert(args.begin(), "dataimport");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  dataimport::ParseResult parsed = dataimport::parseOptions(static_cast<int>(argv.size()), argv.data());
  // A non-void function cannot use gtest's ASSERT macros, so a command line that does not parse is
  // reported with the parser's text and the caller still gets parsed.options.
  EXPECT_EQ(parsed.outcome, dataimport::ParseResult::Outcome::run) << parsed.text;
  return parsed.options;
}

/// A source of `channels` channels at `rate` Hz that declares `frames` frames.
SourceInfo sourceOf(double rate, int channels, int64_t frames = 100000) {
  // The default of 100000 frames makes 97 whole records of 1024 points, far below the 32767 of one
  // file, so a case meets the limit only when it passes a larger count such as 40000000.
  SourceInfo info;
  info.format = "test";
  info.rate = rate;
  info.channels = channels;
  info.frames = frames;
  info.lengthDeclared = true;
  return info;
}

// The flag moves the reading from doubles to floats: storedFloats when the values go on untouched,
// floats when a scale or a pick of some channels comes in between.
SourceInfo floatSource(double rate, int channels) {
  SourceInfo info = sourceOf(rate, channels);
  info.singlePrecision = true;
  return info;
}

// The flag lets --type int16 through; the same request on a plain sourceOf is refused because its
// samples are not known to be integers of at most 16 bits.
SourceInfo countSource(double rate, int channels) {
  SourceInfo info = sourceOf(rate, channels);
  info.smallIntegers = true;
  return info;
}

/// A .npy-like source that narrows its reads to the channels picked and
/// reads whole rows of `valueBytes` per value.
SourceInfo pickingSource(int channels, size_t valueBytes) {
  // Whole-frame reading makes a block's cost count every stored channel, picked or not: with 4
  // channels of 2 bytes and two picks a frame takes 4 * 2 + 2 * 8 = 24 bytes.
  SourceInfo info = sourceOf(1000, channels);
  info.picksChannels = true;
  info.storedValueBytes = valueBytes;
  info.readsWholeFrames = true;
  return info;
}

// Naming column "y" must pick index 2, and the plan then calls the channel "y" instead of "input
// channel 3".
SourceInfo namedColumns() {
  SourceInfo info = sourceOf(1000, 3);
  info.channelNames = {"t", "x", "y"};
  return info;
}

// "y" stands at indices 1 and 2, so a lookup that ran on to the last match would give 2 where the
// case expects 1.
SourceInfo twiceNamedColumn() {
  SourceInfo info = sourceOf(1000, 3);
  info.channelNames = {"t", "y", "y"};
  return info;
}

// One row of the table: a command line, a source, and the plan expected of them. The rows are
// filled by position, so the order of the members is part of the table; picks and positions have
// the same type, and swapping them would still compile.
struct PlanCase {
  const char* what;
  std::vector<std::string> args;
  SourceInfo input;
  // Zero-based and in the order asked for, not sorted: --channels 3,1 gives {2, 0}.
  std::vector<int> picks;
  std::vector<std::string> channelNames;
  std::vector<int> positions;  ///< the picks' places in a block
  size_t width;                ///< values per frame of a block
  // Decides what positions and width mean. For --channels 3,1 of four channels, a source that
  // narrows yields frames of just the picks, so positions are {0, 1} and width is 2; one that does
  // not yields all four, so positions are {2, 0} and width is 4.
  bool narrowSource;
  double outputRate;
  bool resampled;
  // 10^6 / outputRate, so it follows the rate after resampling: 44100 Hz resampled to 50000 Hz
  // gives 20.
  int32_t micros;
  bool split;
  // 32767 unless --records-per-file lowers it; the plan carries the number even when split is
  // false.
  int64_t recordsPerFile;
  // storedFloats needs single-precision input that is neither scaled nor thinned to some of its
  // channels; otherwise such input is read as floats, and the other sources here as doubles.
  Reading reading;
  // Resampling leads to resampled, --type int16 to values, and the remaining rows to floats,
  // whichever way the block was read.
  Delivery delivery;
  // Just the row of 4096 channels falls below the cap of 65536 frames; in the others the 4 MiB
  // would hold more.
  size_t blockFrames;
};

// Runs each row through optionsOf and planImport. The file names are only text to the plan:
// nothing is opened, and the source's side comes from the hand-made SourceInfo.
TEST(ImportPlan, FromOptionsAndTheSourcesDescription) {
  // Blocks: 4 MiB over the bytes of a frame (the stored values a read takes
  // plus 8 per double it yields), at most 65536 frames.
  const std::vector<PlanCase> cases = {
      {"44100 Hz with --resample 50000 is resampled",
       {"in.wav", "A001.DAT", "--resample", "50000"},
       sourceOf(44100, 2),
       {0, 1},
       {"input channel 1", "input channel 2"},
       {0, 1},
       2,
       false,
       50000,
       true,
       20,
       false,
       32767,
       Reading::doubles,
       Delivery::resampled,
       65536},
      {"1000 Hz is stored as it is",
       {"in.wav", "A001.DAT"},
       sourceOf(1000, 1),
       {0},
       {"input channel 1"},
       {0},
       1,
       false,
       1000,
       false,
       1000,
       false,
       32767,
       Reading::doubles,
       Delivery::floats,
       65536},
      {"32-bit floats go to the writer as read",
       {"in.wav", "A001.DAT"},
       floatSource(50000, 2),
       {0, 1},
       {"input channel 1", "input channel 2"},
       {0, 1},
       2,
       false,
       50000,
       false,
       20,
       false,
       32767,
       Reading::storedFloats,
       Delivery::floats,
       65536},
      {"scaled 32-bit floats are read as floats, then scaled",
       {"in.wav", "A001.DAT", "--scale", "2"},
       floatSource(50000, 1),
       {0},
       {"input channel 1"},
       {0},
       1,
       false,
       50000,
       false,
       20,
       false,
       32767,
       Reading::floats,
       Delivery::floats,
       65536},
      {"32-bit floats of one picked channel of two are picked after the read",
       {"in.wav", "A001.DAT", "--channels", "2"},
       floatSource(50000, 2),
       {1},
       {"input channel 2"},
       {1},
       2,
       false,
       50000,
       false,
       20,
       false,
       32767,
       Reading::floats,
       Delivery::floats,
       65536},
      {"--type int16 hands the counts to the writer",
       {"in.wav", "A001.DAT", "--type", "int16"},
       countSource(8000, 1),
       {0},
       {"input channel 1"},
       {0},
       1,
       false,
       8000,
       false,
       125,
       false,
       32767,
       Reading::doubles,
       Delivery::values,
       65536},
      {"--channels 3,1 of a source that narrows its reads",
       {"in.npy", "A001.DAT", "--channels", "3,1"},
       pickingSource(4, 2),
       {2, 0},
       {"input channel 3", "input channel 1"},
       {0, 1},
       2,
       true,
       1000,
       false,
       1000,
       false,
       32767,
       Reading::doubles,
       Delivery::floats,
       65536},
      {"--channels 3,1 of a source that yields every channel",
       {"in.wav", "A001.DAT", "--channels", "3,1"},
       sourceOf(1000, 4),
       {2, 0},
       {"input channel 3", "input channel 1"},
       {2, 0},
       4,
       false,
       1000,
       false,
       1000,
       false,
       32767,
       Reading::doubles,
       Delivery::floats,
       65536},
      {"a wide array's whole rows make small blocks",
       {"in.npy", "A001.DAT", "--channels", "4096,1"},
       pickingSource(4096, 1),
       {4095, 0},
       {"input channel 4096", "input channel 1"},
       {0, 1},
       2,
       true,
       1000,
       false,
       1000,
       false,
       32767,
       Reading::doubles,
       Delivery::floats,
       1020},  // 4194304 / (4096 * 1 + 2 * 8)
      {"--channels by a text's header name",
       {"in.csv", "A001.DAT", "--channels", "y"},
       namedColumns(),
       {2},
       {"y"},
       {2},
       3,
       false,
       1000,
       false,
       1000,
       false,
       32767,
       Reading::doubles,
       Delivery::floats,
       65536},
      {"--channels by a name two columns have: the first of them",
       {"in.csv", "A001.DAT", "--channels", "y"},
       twiceNamedColumn(),
       {1},
       {"y"},
       {1},
       3,
       false,
       1000,
       false,
       1000,
       false,
       32767,
       Reading::doubles,
       Delivery::floats,
       65536},
      {"--split of more records than one file holds",
       {"in.wav", "A001.DAT", "--split"},
       sourceOf(1000, 1, 40000000),
       {0},
       {"input channel 1"},
       {0},
       1,
       false,
       1000,
       false,
       1000,
       true,
       32767,
       Reading::doubles,
       Delivery::floats,
       65536},
      {"--split --records-per-file 16383",
       {"in.wav", "A001.DAT", "--split", "--records-per-file", "16383"},
       sourceOf(1000, 1, 40000000),
       {0},
       {"input channel 1"},
       {0},
       1,
       false,
       1000,
       false,
       1000,
       true,
       16383,
       Reading::doubles,
       Delivery::floats,
       65536},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ImportPlan plan = planImport(optionsOf(c.args), c.input);
    EXPECT_EQ(plan.picks, c.picks);
    EXPECT_EQ(plan.channelNames, c.channelNames);
    EXPECT_EQ(plan.picking.positions, c.positions);
    // These stay the source's own channel numbers even when narrowing turns positions into {0, 1},
    // so the two must not be compared with each other.
    EXPECT_EQ(plan.picking.inputChannels, c.picks);
    EXPECT_EQ(plan.picking.width, c.width);
    EXPECT_EQ(plan.narrowSource, c.narrowSource);
    // The source's rate is kept beside the output rate, as the resampled row shows with 44100 in
    // and 50000 out.
    EXPECT_EQ(plan.inputRate, c.input.rate);
    EXPECT_EQ(plan.outputRate, c.outputRate);
    EXPECT_EQ(plan.resampled, c.resampled);
    // No row passes --round-interval, and each output rate divides 10^6 exactly.
    EXPECT_FALSE(plan.intervalRounded);
    // The layout counts the channels written, not those of the source: two for --channels 3,1 of
    // four.
    EXPECT_EQ(plan.layout.channels, static_cast<int>(c.picks.size()));
    // The default, since no row passes --points.
    EXPECT_EQ(plan.layout.points, 1024);
    EXPECT_EQ(plan.layout.intervalMicros, c.micros);
    EXPECT_EQ(plan.split, c.split);
    EXPECT_EQ(plan.recordsPerFile, c.recordsPerFile);
    EXPECT_EQ(plan.reading, c.reading);
    EXPECT_EQ(plan.delivery, c.delivery);
    EXPECT_EQ(plan.blockFrames, c.blockFrames);
  }
}

// The samples stay as they are and only the stored interval is rounded, so resampled must be false
// while the plan reports the frequency error this causes.
TEST(ImportPlan, RoundIntervalStoresTheNearestWholeMicrosecond) {
  const ImportPlan plan = planImport(optionsOf({"in.wav", "A001.DAT", "--round-interval"}), sourceOf(44100, 1));
  EXPECT_FALSE(plan.resampled);
  EXPECT_TRUE(plan.intervalRounded);
  EXPECT_EQ(plan.layout.intervalMicros, 23);  // 10^6 / 44100 = 22.68 us
  // The listed frequencies are 10^6 / (44100 * 23) = 0.98590 of the true ones.
  EXPECT_NEAR(plan.frequencyErrorPercent, -1.40984, 1e-5);
}

TEST(ImportPlan, ScaleAndSourceFormatReachThePlan) {
  const ImportPlan plan =
      planImport(optionsOf({"in.csv", "A001.DAT", "--scale", "0.25", "--points", "256"}), sourceOf(1000, 1));
  EXPECT_EQ(plan.scale, 0.25);
  // The source calls its format "test", so text can only come from the options, whose input is
  // named in.csv.
  EXPECT_EQ(plan.format, dataimport::Format::text);
  // Differs from the default of 1024, so the option must have reached the layout.
  EXPECT_EQ(plan.layout.points, 256);
}

// A command line and source that must be refused. With an empty `contains`, `begins` has to be the
// whole message; otherwise the text between the two parts is left unchecked.
struct RefusalCase {
  const char* what;
  std::vector<std::string> args;
  SourceInfo input;
  std::string begins;    ///< the refusal's first characters
  std::string contains;  ///< and a part further on
};

// Each row must make planImport throw readers::Refusal. 40000000 frames are 39062.5 records of
// 1024 points, and the message counts the 39062 whole ones. The last row has two faults at once
// and expects both numbered in a single message, so the plan may not stop at the first.
TEST(ImportPlan, RefusesBeforeTheFirstSample) {
  // A rate of 0 stands for a source that does not know its rate, which the plan refuses when the
  // command line gives no --rate.
  SourceInfo noRate = sourceOf(0, 1);
  const std::vector<RefusalCase> cases = {
      {"more records than a file holds, without --split",
       {"in.wav", "A001.DAT"},
       sourceOf(1000, 1, 40000000),
       "A001.DAT: 39062 records of 1024 points are more than the 32767 a data file holds (16383 for spectrum's "
       "overlap); ",
       "--split writes consecutive files"},
      {"44100 Hz without --resample or --round-interval",
       {"in.wav", "A001.DAT"},
       sourceOf(44100, 1),
       "in.wav: the interval 10^6 / 44100 Hz = 22.6757 us is not a whole number of microseconds: ",
       "Use --resample 50000 (20 us) to convert the samples, or --round-interval to store 23 us"},
      {"more than two channels and no --channels",
       {"in.wav", "A001.DAT"},
       sourceOf(1000, 4),
       "in.wav: has 4 channels and a data file holds one or two: --channels picks them, e.g. --channels 1,2",
       ""},
      {"a channel the input does not have",
       {"in.wav", "A001.DAT", "--channels", "5"},
       sourceOf(1000, 2),
       "in.wav: there is no input channel 5 (the input has 2)",
       ""},
      {"--type int16 of values that are no counts",
       {"in.wav", "A001.DAT", "--type", "int16"},
       sourceOf(1000, 1),
       "in.wav: --type int16 refused: the input's samples are not integers of at most 16 bits; use --type float32",
       ""},
      {"--type int16 of counts that are resampled",
       {"in.wav", "A001.DAT", "--type", "int16", "--resample", "50000"},
       countSource(44100, 1),
       "in.wav: --type int16 refused: resampled values are no longer counts; use --type float32",
       ""},
      {"a bad output name and a missing rate, named together",
       {"in.npy", "out.dat"},
       noRate,
       "in.npy: 2 problems: 1) out.dat: spectrum cannot find this data file: ",
       "; 2) the rate is missing: give --rate HZ"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // The returned plan is dropped, as only the throw matters. Coming back normally leads to the
      // failure below, which does not end the test, so the later rows still run.
      planImport(optionsOf(c.args), c.input);
      ADD_FAILURE() << "no refusal";
    } catch (const readers::Refusal& refusal) {
      const std::string text = refusal.what();
      // substr stops at the end of the text, so a message shorter than expected fails the
      // comparison instead of throwing.
      EXPECT_EQ(text.substr(0, c.begins.size()), c.begins) << text;
      // An empty string is found at position 0, so this passes by itself for rows without a second
      // part; the equality below checks those in full.
      EXPECT_NE(text.find(c.contains), std::string::npos) << text;
      if (c.contains.empty()) {
        EXPECT_EQ(text, c.begins);
      }
    }
  }
}

}  // namespace
