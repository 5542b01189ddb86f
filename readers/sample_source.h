// The common face of the readers: an input that yields blocks of frames
// (one value per input channel and instant) in time order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "readers/reader_options.h"
#include "readers/refusal.h"

namespace readers {

/// What a source knows about itself once opened.
struct SourceInfo {
  std::string format;                     ///< e.g. "WAV, 16-bit PCM", "CSV text", ".npy <i2"
  double rate = 0;                        ///< samples per second per channel; 0 when the file does not say
  int channels = 0;                       ///< input channels
  std::vector<std::string> channelNames;  ///< text: the header names of the input channels; else empty
  bool smallIntegers = false;             ///< samples are integer counts of at most 16 bits
  int64_t frames = -1;                    ///< frames the input declares; -1 when unknown before the end
  bool lengthDeclared = false;            ///< frames is what the file's header declares, exactly
  /// A two-dimensional array with few rows and many columns: "2x50000" (rows × columns), else empty
  std::string wideShape;

  // How the source reads, so that a caller can plan its blocks before the first read.
  /// readFloats yields exactly the values read() would, each one a
  /// single-precision number (a file of 32-bit floats).
  bool singlePrecision = false;
  bool picksChannels = false;    ///< keepOnly narrows the later reads to the channels a caller picks
  size_t storedValueBytes = 0;   ///< bytes a value takes in a read's own buffer besides the double it yields
  bool readsWholeFrames = true;  ///< a read's own buffer holds every channel of a frame, kept or not
};

/// The bytes one frame takes in a read that yields `kept` channels, for the size of the blocks.
size_t frameBytes(const SourceInfo& info, size_t kept);

class SampleSource {
 public:
  virtual ~SampleSource() = default;
  const SourceInfo& info() const { return info_; }
  /// Reads up to maxFrames frames into out (frame after frame, info().channels
  /// values each); returns the frames read, 0 at the end. Throws Refusal on
  /// bad input.
  virtual size_t read(std::vector<double>& out, size_t maxFrames) = 0;
  /// As read(), in single precision, into room for maxFrames frames at out;
  /// only where info().singlePrecision.
  virtual size_t readFloats(float* out, size_t maxFrames);
  /// Where frame `frame` (counted from 0 over the whole input) of input
  /// channel `channel` (from 0) lies, for messages: "line 12, column 3".
  virtual std::string where(int64_t frame, int channel) const;
  /// How the input was read, when the summary should say it ("read whole"); empty otherwise.
  virtual std::string readingNote() const { return ""; }
  /// The part of the input read so far, 0 to 1.
  virtual double progress() const = 0;
  /// The frames the source holds where it can be read at any frame, from
  /// several threads at once (a file of 32-bit floats, its frames in one run
  /// of bytes); -1 where it is read only in order.
  virtual int64_t framesAtPositions() const { return -1; }
  /// Frames [first, first + count) as readFloats yields them (the channels
  /// keepOnly kept), into out; only where framesAtPositions() is not -1, and
  /// safe from several threads at once. Throws Refusal.
  virtual void readFloatsAt(int64_t first, size_t count, float* out) const;
  /// Asks the source to yield only these input channels (from 0), in this
  /// order, in later reads; false when it cannot (info().picksChannels is
  /// false: then every channel comes).
  virtual bool keepOnly(const std::vector<int>& channels) {
    (void)channels;
    return false;
  }

 protected:
  SourceInfo info_;
};

/// True when `channels` are all `width` channels of an input, each in its own
/// place (0, 1, ...): picking them changes nothing.
bool everyChannelInPlace(const std::vector<int>& channels, size_t width);

/// Opens the input in the chosen format; throws Refusal when it cannot be read.
std::unique_ptr<SampleSource> openSource(const ReaderOptions& options);

/// The suggestion of --transpose for an array of few rows and many columns
/// ("; the array is 2x50000: if its rows ..."); empty for other inputs.
std::string transposeHint(const SourceInfo& info);

/// The input channel (from 0) that `name` names: the first one of that name,
/// else the one of that number from 1; -1 when there is none.
int channelByName(const std::string& name, const SourceInfo& info);

/// The refusal of a recording that holds fewer frames than its header declares.
std::string cutShortText(int64_t held, int64_t declared);

/// "NAME: " as refusals begin.
std::string fileLead(const std::string& path);

}  // namespace readers
