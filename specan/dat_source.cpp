// The .DAT reader.
#include "dat_source.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/datafile.h"
#include "common/file_handle.h"

namespace specan {
namespace {

using readers::fileLead;

// Serves a data file's records as one run of interleaved frames of doubles, read forward from the
// file's position. The constructor must get through the header first, since readHeaderValues()
// fills info_, pointsPerRecord_ and factor_, on which read(), where() and valueAt() rely. read()
// then moves framesRead_ on by what it delivered, and progress() reports from that same count.
// What goes wrong while reading ends in fail(), a Refusal led by the path.
class DatSource : public readers::SampleSource {
 public:
  DatSource(const std::string& path, DatSamples samples)
      : path_(path), counts_(samples == DatSamples::counts), file_(filehandle::openFile(path, "rb")) {
    if (!file_) throw Refusal(fileLead(path) + "cannot be opened: " + std::strerror(errno));
    datafile::Header header;
    if (!datafile::readHeader(file_.get(), header)) fail("is shorter than the 28-byte header of a data file");
    readHeaderValues(header);
  }
  ~DatSource() override = default;
  DatSource(const DatSource&) = delete;
  DatSource& operator=(const DatSource&) = delete;

  size_t read(std::vector<double>& out, size_t maxFrames) override {
    const size_t channels = static_cast<size_t>(info_.channels);
    // Capping at the declared frames leaves any bytes behind them unread. Once they are used up,
    // frames is 0, nothing is read and the call returns 0 with `out` empty.
    const size_t left = static_cast<size_t>(info_.frames - framesRead_);
    const size_t frames = std::min(maxFrames, left);
    const size_t valueBytes = counts_ ? 2 : 4;
    bytes_.resize(frames * channels * valueBytes);
    // One item is a whole frame, so `got` leaves out a frame cut off midway, and the refusal names
    // the frame where the data ends.
    const size_t got = std::fread(bytes_.data(), valueBytes * channels, frames, file_.get());
    if (got < frames) {
      if (std::ferror(file_.get())) fail("cannot be read: " + std::string(std::strerror(errno)));
      fail("ends inside " + where(framesRead_ + static_cast<int64_t>(got), 0) + ", before the " +
           std::to_string(info_.frames) + " frames its header declares");
    }
    out.resize(frames * channels);
    // Values are interleaved: value k belongs to channel k % channels, which picks its factor.
    for (size_t k = 0; k < frames * channels; ++k) out[k] = valueAt(k, k % channels);
    framesRead_ += static_cast<int64_t>(frames);
    return frames;
  }

  std::string where(int64_t frame, int channel) const override {
    // Frames count from 0, records and points from 1: at 256 points per record, frame 612 is
    // record 3, point 101.
    return "record " + std::to_string(frame / pointsPerRecord_ + 1) + ", point " +
           std::to_string(frame % pointsPerRecord_ + 1) + " of channel " + std::to_string(channel + 1);
  }

  double progress() const override {
    // A file of no frames counts as done, which avoids dividing zero by zero.
    return info_.frames > 0 ? static_cast<double>(framesRead_) / static_cast<double>(info_.frames) : 1.0;
  }

 private:
  [[noreturn]] void fail(const std::string& why) const { throw Refusal(fileLead(path_) + why); }

  // The order matters: channel count and interval are checked before they serve as divisors. With
  // 2 channels of counts, a record of 1024 bytes holds 1024 / (2 * 2) = 256 points, so 10 records
  // make 2560 frames; an interval of 500 microseconds gives 2000 Hz.
  void readHeaderValues(const datafile::Header& header) {
    if (header.channels != 1 && header.channels != 2)
      fail("the header gives " + std::to_string(header.channels) + " channels; a data file holds one or two");
    if (header.intervalMicros <= 0)
      fail("the header gives a sampling interval of " + std::to_string(header.intervalMicros) +
           " microseconds; it must be above zero");
    const int32_t valueBytes = counts_ ? 2 : 4;
    if (header.recordSize <= 0 || header.recordSize % (valueBytes * header.channels) != 0)
      fail("the record size " + std::to_string(header.recordSize) + " bytes is no whole number of " +
           (counts_ ? "counts" : "values") + " per channel (--samples " + (counts_ ? "counts" : "values") + ")");
    if (header.NUMREC < 0) fail("the header gives " + std::to_string(header.NUMREC) + " records");
    pointsPerRecord_ = header.recordSize / (valueBytes * header.channels);
    info_.channels = header.channels;
    info_.rate = 1.0e6 / static_cast<double>(header.intervalMicros);
    info_.frames = static_cast<int64_t>(header.NUMREC) * pointsPerRecord_;
    info_.lengthDeclared = true;
    info_.format = counts_ ? "data file of counts" : "data file of values";
    for (int c = 0; c < header.channels; ++c)
      factor_[c] = datafile::voltsPerCount(header.gains[static_cast<size_t>(c)]);
  }

  /// Value k of the bytes read, of channel c: a count times its volts per count, in float, or a value.
  double valueAt(size_t k, size_t c) const {
    // The product is rounded to float before it is widened, so the double carries float precision.
    if (counts_) return static_cast<double>(static_cast<float>(datafile::getInt16(&bytes_[2 * k])) * factor_[c]);
    return static_cast<double>(datafile::getFloat(&bytes_[4 * k]));
  }

  std::string path_;
  bool counts_;
  filehandle::FileHandle file_;
  int64_t pointsPerRecord_ = 1;
  int64_t framesRead_ = 0;
  float factor_[2] = {1.0f, 1.0f};
  std::vector<uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<readers::SampleSource> openDatSource(const std::string& path, DatSamples samples) {
  if (samples == DatSamples::unknown)
    throw Refusal(fileLead(path) +
                  "a data file does not say whether its records hold counts or values: give --samples counts "
                  "(converted to volts with the file's gain codes) or --samples values");
  return std::make_unique<DatSource>(path, samples);
}

}  // namespace specan
