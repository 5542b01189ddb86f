// The libsndfile reader.
#include "audio_source.h"

#include <sndfile.h>

namespace dataimport {
namespace {

/// The container's and the encoding's names as libsndfile tells them.
std::string formatName(int format) {
  // One format number holds both parts, so each is masked out and looked up separately. A 16-bit
  // WAV file gives the container's name, a comma and the encoding's name; an unknown container
  // becomes "audio", an unknown encoding is left out.
  SF_FORMAT_INFO major{};
  major.format = format & SF_FORMAT_TYPEMASK;
  SF_FORMAT_INFO minor{};
  minor.format = format & SF_FORMAT_SUBMASK;
  std::string text =
      sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0 && major.name ? major.name : "audio";
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &minor, sizeof minor) == 0 && minor.name)
    text += std::string(", ") + minor.name;
  return text;
}

// True for the encodings whose samples all fit a 16-bit count; 24-bit PCM, for one, does not.
bool smallIntegerEncoding(int format) {
  int sub = format & SF_FORMAT_SUBMASK;
  return sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_16;
}

// Owns the libsndfile handle and closes it in the destructor; copying is deleted because two
// owners would close it twice.
class AudioSource : public SampleSource {
 public:
  AudioSource(SNDFILE* file, const SF_INFO& sfinfo)
      : file_(file), floats_((sfinfo.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT) {
    info_.format = formatName(sfinfo.format);
    info_.rate = sfinfo.samplerate;
    info_.channels = sfinfo.channels;
    info_.smallIntegers = smallIntegerEncoding(sfinfo.format);
    info_.frames = sfinfo.frames;
  }
  ~AudioSource() override { sf_close(file_); }
  AudioSource(const AudioSource&) = delete;
  AudioSource& operator=(const AudioSource&) = delete;

  /// Counts instead of normalised values: 8-bit samples as -128 … 127, 16-bit as themselves.
  void readCounts() { sf_command(file_, SFC_SET_NORM_DOUBLE, nullptr, SF_FALSE); }

  // Sizes the buffer for a full block, then cuts it to the frames that arrived. At the end of the
  // file it returns 0 and leaves the buffer empty.
  size_t read(std::vector<double>& out, size_t maxFrames) override {
    out.resize(maxFrames * static_cast<size_t>(info_.channels));
    sf_count_t got = sf_readf_double(file_, out.data(), static_cast<sf_count_t>(maxFrames));
    size_t frames = finishRead(got);
    out.resize(frames * static_cast<size_t>(info_.channels));
    return frames;
  }

  bool readsFloatsExactly() const override { return floats_; }

  // The caller's array must have room for maxFrames times the channel count, as the samples are
  // interleaved.
  size_t readFloats(float* out, size_t maxFrames) override {
    sf_count_t got = sf_readf_float(file_, out, static_cast<sf_count_t>(maxFrames));
    return finishRead(got);
  }

  double progress() const override {
    // A frame count of 0 would otherwise divide by zero.
    return info_.frames > 0 ? static_cast<double>(read_) / static_cast<double>(info_.frames) : 0.0;
  }

 private:
  /// Counts the frames read and returns them; throws Refusal on a read error.
  size_t finishRead(sf_count_t got) {
    if (got < 0) got = 0;
    // A short read may be the end of the file or an error, so the handle's error state decides. A
    // failed block is not added to read_.
    if (sf_error(file_) != SF_ERR_NO_ERROR) throw Refusal(std::string("the file is corrupt: ") + sf_strerror(file_));
    read_ += got;
    return static_cast<size_t>(got);
  }

  SNDFILE* file_;
  bool floats_ = false;  ///< 32-bit float samples: read as floats, they are the values themselves
  sf_count_t read_ = 0;
};

}  // namespace

std::unique_ptr<SampleSource> openAudioSource(const ImportOptions& options) {
  // Zeroed because libsndfile wants the format field to be 0 when opening for reading.
  SF_INFO sfinfo{};
  SNDFILE* file = sf_open(options.input.c_str(), SFM_READ, &sfinfo);
  if (!file) {
    // There is no handle after a failed open; the null argument asks for the library's last open
    // error.
    std::string reason = sf_strerror(nullptr);
    throw Refusal("cannot be read as audio: " + reason);
  }
  auto source = std::make_unique<AudioSource>(file, sfinfo);
  // Must come before the first read. A 16-bit sample of 16384 then arrives as 16384 instead of
  // 0.5.
  if (options.type == ValueType::int16 && source->info().smallIntegers) source->readCounts();
  return source;
}

}  // namespace dataimport
