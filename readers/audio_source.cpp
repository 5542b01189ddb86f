// The libsndfile reader.
#include "readers/audio_source.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace readers {
namespace {

/// The container's and the encoding's names as libsndfile tells them.
std::string formatName(int format) {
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

bool smallIntegerEncoding(int format) {
  int sub = format & SF_FORMAT_SUBMASK;
  return sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_16;
}

uint32_t le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint32_t be32(const unsigned char* p) {
  return static_cast<uint32_t>(p[3]) | static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[0]) << 24;
}

/// The frames a RIFF WAVE file's data chunk declares (libsndfile tells the
/// frames the file holds, which a file cut short makes fewer); -1 when the
/// chunk says nothing reliable (a streamed file's placeholder sizes).
int64_t wavDeclaredFrames(std::FILE* file, int blockAlign) {
  unsigned char chunk[8];
  if (blockAlign <= 0 || std::fseek(file, 12, SEEK_SET) != 0) return -1;
  for (int k = 0; k < 64 && std::fread(chunk, 1, 8, file) == 8; ++k) {
    uint32_t size = le32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0)
      return size == 0 || size == 0xFFFFFFFFu ? -1 : static_cast<int64_t>(size / static_cast<uint32_t>(blockAlign));
    if (std::fseek(file, static_cast<long>(size + (size & 1u)), SEEK_CUR) != 0) return -1;
  }
  return -1;
}

/// The frames an AIFF file's COMM chunk declares; -1 when not found.
int64_t aiffDeclaredFrames(std::FILE* file) {
  unsigned char chunk[8];
  if (std::fseek(file, 12, SEEK_SET) != 0) return -1;
  for (int k = 0; k < 64 && std::fread(chunk, 1, 8, file) == 8; ++k) {
    uint32_t size = be32(chunk + 4);
    if (std::memcmp(chunk, "COMM", 4) == 0) {
      unsigned char comm[6];
      return std::fread(comm, 1, 6, file) == 6 ? static_cast<int64_t>(be32(comm + 2)) : -1;
    }
    if (std::fseek(file, static_cast<long>(size + (size & 1u)), SEEK_CUR) != 0) return -1;
  }
  return -1;
}

/// The frames the file's header declares, where its container tells them
/// apart from the frames present (WAV, AIFF, and FLAC's stream header, which
/// libsndfile passes on); -1 for the other formats, whose counts may be estimates.
int64_t declaredFrames(const std::string& path, const SF_INFO& sfinfo) {
  if ((sfinfo.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) return sfinfo.frames > 0 ? sfinfo.frames : -1;
  int64_t declared = -1;
  struct stat st;
  // A pipe is read once, by libsndfile alone.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return -1;
  unsigned char lead[12];
  if (std::fread(lead, 1, 12, file) == 12) {
    const int major = sfinfo.format & SF_FORMAT_TYPEMASK;
    if (major == SF_FORMAT_WAV && std::memcmp(lead, "RIFF", 4) == 0 && std::memcmp(lead + 8, "WAVE", 4) == 0) {
      unsigned char fmt[8 + 16];
      // The block align of the fmt chunk: bytes per frame.
      int align = 0;
      if (std::fseek(file, 12, SEEK_SET) == 0) {
        for (int k = 0; k < 64 && std::fread(fmt, 1, 8, file) == 8; ++k) {
          uint32_t size = le32(fmt + 4);
          if (std::memcmp(fmt, "fmt ", 4) == 0) {
            if (size >= 16 && std::fread(fmt + 8, 1, 16, file) == 16) align = fmt[8 + 12] | fmt[8 + 13] << 8;
            break;
          }
          if (std::fseek(file, static_cast<long>(size + (size & 1u)), SEEK_CUR) != 0) break;
        }
      }
      declared = wavDeclaredFrames(file, align);
    } else if (major == SF_FORMAT_AIFF && std::memcmp(lead, "FORM", 4) == 0) {
      declared = aiffDeclaredFrames(file);
    }
  }
  std::fclose(file);
  return declared;
}

class AudioSource : public SampleSource {
 public:
  AudioSource(SNDFILE* file, const SF_INFO& sfinfo, int64_t declared)
      : file_(file), floats_((sfinfo.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT) {
    info_.format = formatName(sfinfo.format);
    info_.rate = sfinfo.samplerate;
    info_.channels = sfinfo.channels;
    info_.smallIntegers = smallIntegerEncoding(sfinfo.format);
    info_.frames = declared >= 0 ? declared : sfinfo.frames;
    info_.lengthDeclared = declared >= 0;
    info_.singlePrecision = floats_;
    info_.picksChannels = true;
  }
  ~AudioSource() override { sf_close(file_); }
  AudioSource(const AudioSource&) = delete;
  AudioSource& operator=(const AudioSource&) = delete;

  /// Counts instead of normalised values: 8-bit samples as -128 … 127, 16-bit as themselves.
  void readCounts() { sf_command(file_, SFC_SET_NORM_DOUBLE, nullptr, SF_FALSE); }

  size_t read(std::vector<double>& out, size_t maxFrames) override {
    out.resize(maxFrames * keptWidth());
    size_t frames = 0;
    if (keep_.empty()) {
      frames = finishRead(sf_readf_double(file_, out.data(), static_cast<sf_count_t>(maxFrames)));
    } else {
      frames = readKept([this](double* to, size_t n) { return sf_readf_double(file_, to, static_cast<sf_count_t>(n)); },
                        wholeDoubles_, out.data(), maxFrames);
    }
    out.resize(frames * keptWidth());
    return frames;
  }

  size_t readFloats(float* out, size_t maxFrames) override {
    if (keep_.empty()) return finishRead(sf_readf_float(file_, out, static_cast<sf_count_t>(maxFrames)));
    return readKept([this](float* to, size_t n) { return sf_readf_float(file_, to, static_cast<sf_count_t>(n)); },
                    wholeFloats_, out, maxFrames);
  }

  /// Later reads yield only these channels, in this order; every channel in
  /// its own place reads as before.
  bool keepOnly(const std::vector<int>& channels) override {
    keep_.clear();
    bool identity = channels.size() == static_cast<size_t>(info_.channels);
    for (size_t k = 0; k < channels.size(); ++k) identity = identity && channels[k] == static_cast<int>(k);
    if (!identity)
      for (int c : channels) keep_.push_back(static_cast<size_t>(c));
    return true;
  }

  double progress() const override {
    return info_.frames > 0 ? static_cast<double>(read_) / static_cast<double>(info_.frames) : 0.0;
  }

 private:
  /// Counts the frames read and returns them; throws Refusal on a read error.
  size_t finishRead(sf_count_t got) {
    if (got < 0) got = 0;
    if (sf_error(file_) != SF_ERR_NO_ERROR) throw Refusal(std::string("the file is corrupt: ") + sf_strerror(file_));
    read_ += got;
    return static_cast<size_t>(got);
  }

  size_t keptWidth() const { return keep_.empty() ? static_cast<size_t>(info_.channels) : keep_.size(); }

  /// Up to maxFrames frames, every channel of a few of them at a time into
  /// `whole` (small enough to stay in cache), the kept ones into `out`.
  template <class Value, class ReadFrames>
  size_t readKept(ReadFrames readFrames, std::vector<Value>& whole, Value* out, size_t maxFrames) {
    const auto width = static_cast<size_t>(info_.channels);
    const size_t kept = keep_.size();
    const size_t part = std::max<size_t>(1, kPartBytes / (width * sizeof(Value)));
    whole.resize(part * width);
    size_t frames = 0;
    while (frames < maxFrames) {
      const size_t asked = std::min(part, maxFrames - frames);
      const size_t got = finishRead(readFrames(whole.data(), asked));
      Value* to = out + frames * kept;
      for (size_t f = 0; f < got; ++f) {
        const Value* frame = whole.data() + f * width;
        for (size_t k = 0; k < kept; ++k) to[f * kept + k] = frame[keep_[k]];
      }
      frames += got;
      if (got < asked) break;
    }
    return frames;
  }

  static constexpr size_t kPartBytes = size_t(64) << 10;

  SNDFILE* file_;
  std::vector<size_t> keep_;  ///< the channels kept, in order; empty: every one
  std::vector<float> wholeFloats_;
  std::vector<double> wholeDoubles_;
  bool floats_ = false;  ///< 32-bit float samples: read as floats, they are the values themselves
  sf_count_t read_ = 0;
};

}  // namespace

std::unique_ptr<SampleSource> openAudioSource(const ReaderOptions& options) {
  SF_INFO sfinfo{};
  SNDFILE* file = sf_open(options.path.c_str(), SFM_READ, &sfinfo);
  if (!file) {
    std::string reason = sf_strerror(nullptr);
    throw Refusal("cannot be read as audio: " + reason);
  }
  auto source = std::make_unique<AudioSource>(file, sfinfo, declaredFrames(options.path, sfinfo));
  if (options.counts && source->info().smallIntegers) source->readCounts();
  return source;
}

}  // namespace readers
