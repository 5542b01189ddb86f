// The libsndfile reader.
#include "readers/audio_source.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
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

/// Exactly `size` bytes at `offset` of the file; false when it holds fewer.
bool readAt(int fd, int64_t offset, void* to, size_t size) {
  auto* bytes = static_cast<unsigned char*>(to);
  while (size > 0) {
    const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) errno = 0;  // the file ends before
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<size_t>(got);
    offset += got;
  }
  return true;
}

/// What a RIFF WAVE file's fmt and data chunks say (the first 64 chunks).
struct WavChunks {
  int align = 0;  ///< the fmt chunk's block align: bytes per frame
  int channels = 0;
  int bits = 0;
  bool floats = false;  ///< IEEE float samples (tag 3, or an extensible fmt of that subformat)
  int64_t dataOffset = -1;
  uint32_t dataSize = 0;
};

void readFmt(int fd, int64_t at, uint32_t size, WavChunks& wav) {
  unsigned char fmt[26];
  if (size < 16 || !readAt(fd, at, fmt, size >= 26 ? 26 : 16)) return;
  const int tag = fmt[0] | fmt[1] << 8;
  wav.channels = fmt[2] | fmt[3] << 8;
  wav.align = fmt[12] | fmt[13] << 8;
  wav.bits = fmt[14] | fmt[15] << 8;
  const int subformat = size >= 26 ? fmt[24] | fmt[25] << 8 : 0;
  wav.floats = tag == 3 || (tag == 0xFFFE && subformat == 3);
}

/// The chunks after the 12-byte lead of a RIFF or FORM file, the first 64 of
/// them: each one's id, the byte after its header and its size (`sizeOf`
/// reads the container's byte order) to `visit`, until it returns false or
/// a chunk's header cannot be read.
template <typename Visit>
void walkChunks(int fd, uint32_t (*sizeOf)(const unsigned char*), Visit visit) {
  unsigned char chunk[8];
  int64_t at = 12;
  for (int k = 0; k < 64 && readAt(fd, at, chunk, 8); ++k) {
    const uint32_t size = sizeOf(chunk + 4);
    if (!visit(chunk, at + 8, size)) return;
    at += 8 + static_cast<int64_t>(size) + (size & 1u);
  }
}

WavChunks wavChunks(int fd) {
  WavChunks wav;
  walkChunks(fd, le32, [&](const unsigned char* id, int64_t body, uint32_t size) {
    if (wav.align == 0 && std::memcmp(id, "fmt ", 4) == 0) readFmt(fd, body, size, wav);
    if (wav.dataOffset < 0 && std::memcmp(id, "data", 4) == 0) {
      wav.dataOffset = body;
      wav.dataSize = size;
    }
    return wav.align == 0 || wav.dataOffset < 0;
  });
  return wav;
}

/// The frames a RIFF WAVE file's data chunk declares (libsndfile tells the
/// frames the file holds, which a file cut short makes fewer); -1 when the
/// chunk says nothing reliable (a streamed file's placeholder sizes).
int64_t wavDeclaredFrames(const WavChunks& wav) {
  if (wav.align <= 0 || wav.dataOffset < 0 || wav.dataSize == 0 || wav.dataSize == 0xFFFFFFFFu) return -1;
  return static_cast<int64_t>(wav.dataSize / static_cast<uint32_t>(wav.align));
}

/// The frames an AIFF file's COMM chunk declares; -1 when not found.
int64_t aiffDeclaredFrames(int fd) {
  int64_t declared = -1;
  walkChunks(fd, be32, [&](const unsigned char* id, int64_t body, uint32_t) {
    if (std::memcmp(id, "COMM", 4) != 0) return true;
    unsigned char comm[6];
    if (readAt(fd, body, comm, 6)) declared = static_cast<int64_t>(be32(comm + 2));
    return false;
  });
  return declared;
}

/// What the header of a regular file tells beside libsndfile: the frames
/// it declares, where its container tells them apart from the frames
/// present (WAV, AIFF, and FLAC's stream header, which libsndfile passes on;
/// -1 for the other formats, whose counts may be estimates), and, for a WAV
/// of 32-bit floats whose frames lie in one run of bytes, where they begin.
struct HeaderFacts {
  int64_t declared = -1;
  int64_t floatFramesAt = -1;  ///< the byte of the first frame of a WAV of floats; -1 otherwise
};

HeaderFacts headerFacts(int fd, const SF_INFO& sfinfo) {
  HeaderFacts facts;
  const int major = sfinfo.format & SF_FORMAT_TYPEMASK;
  if (major == SF_FORMAT_FLAC) {
    facts.declared = sfinfo.frames > 0 ? sfinfo.frames : -1;
    return facts;
  }
  unsigned char lead[12];
  if (fd < 0 || !readAt(fd, 0, lead, 12)) return facts;
  const bool riff = std::memcmp(lead, "RIFF", 4) == 0 && std::memcmp(lead + 8, "WAVE", 4) == 0;
  if ((major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) && riff) {
    const WavChunks wav = wavChunks(fd);
    // (The frames an extensible header declares are not told apart, as before.)
    if (major == SF_FORMAT_WAV) facts.declared = wavDeclaredFrames(wav);
    struct stat st;
    const bool plainFloats = (sfinfo.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT && wav.floats && wav.bits == 32 &&
                             wav.channels == sfinfo.channels && wav.align == 4 * wav.channels && wav.dataOffset > 0;
    if (plainFloats && ::fstat(fd, &st) == 0 && sfinfo.frames >= 0 &&
        wav.dataOffset + sfinfo.frames * wav.align <= static_cast<int64_t>(st.st_size))
      facts.floatFramesAt = wav.dataOffset;
  } else if (major == SF_FORMAT_AIFF && std::memcmp(lead, "FORM", 4) == 0) {
    facts.declared = aiffDeclaredFrames(fd);
  }
  return facts;
}

/// An open file descriptor, closed with its holder.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

class AudioSource : public SampleSource {
 public:
  AudioSource(SNDFILE* file, const SF_INFO& sfinfo, int fd) : file_(file), fd_(fd) {
    const HeaderFacts facts = headerFacts(fd_.get(), sfinfo);
    info_.format = formatName(sfinfo.format);
    info_.rate = sfinfo.samplerate;
    info_.channels = sfinfo.channels;
    info_.smallIntegers = smallIntegerEncoding(sfinfo.format);
    info_.frames = facts.declared >= 0 ? facts.declared : sfinfo.frames;
    info_.lengthDeclared = facts.declared >= 0;
    if (facts.floatFramesAt >= 0) {
      firstFrameByte_ = facts.floatFramesAt;
      framesHeld_ = sfinfo.frames;
    }
    // 32-bit float samples: read as floats, they are the values themselves.
    info_.singlePrecision = (sfinfo.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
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
    if (!everyChannelInPlace(channels, static_cast<size_t>(info_.channels)))
      for (int c : channels) keep_.push_back(static_cast<size_t>(c));
    return true;
  }

  double progress() const override {
    const auto read = static_cast<double>(read_ + readAtPositions_.load(std::memory_order_relaxed));
    return info_.frames > 0 ? read / static_cast<double>(info_.frames) : 0.0;
  }

  int64_t framesAtPositions() const override { return firstFrameByte_ >= 0 ? framesHeld_ : -1; }

  void readFloatsAt(int64_t first, size_t count, float* out) const override {
    const auto width = static_cast<size_t>(info_.channels);
    const size_t kept = keptWidth();
    const size_t part = std::max<size_t>(1, kPartBytes / (width * 4));
    std::vector<unsigned char> bytes(std::min(part, count) * width * 4);
    for (size_t done = 0; done < count;) {
      const size_t frames = std::min(part, count - done);
      const int64_t at = firstFrameByte_ + (first + static_cast<int64_t>(done)) * static_cast<int64_t>(width * 4);
      if (!readAt(fd_.get(), at, bytes.data(), frames * width * 4))
        throw Refusal(std::string("the file cannot be read: ") +
                      (errno != 0 ? std::strerror(errno) : "it ended before the frames it held when opened"));
      pickFloats(bytes.data(), frames, out + done * kept);
      done += frames;
    }
    readAtPositions_.fetch_add(static_cast<int64_t>(count), std::memory_order_relaxed);
  }

 private:
  /// Counts the frames read and returns them; throws Refusal on a read error.
  size_t finishRead(sf_count_t got) {
    if (got < 0) got = 0;
    if (sf_error(file_) != SF_ERR_NO_ERROR) throw Refusal(std::string("the file is corrupt: ") + sf_strerror(file_));
    read_ += got;
    return static_cast<size_t>(got);
  }

  /// The kept channels of `frames` whole frames of little-endian floats.
  void pickFloats(const unsigned char* bytes, size_t frames, float* to) const {
    const auto width = static_cast<size_t>(info_.channels);
    auto value = [](const unsigned char* p) {
      const uint32_t bits = le32(p);
      float f;
      std::memcpy(&f, &bits, sizeof f);
      return f;
    };
    if (keep_.empty()) {
      for (size_t k = 0; k < frames * width; ++k) to[k] = value(bytes + 4 * k);
      return;
    }
    const size_t kept = keep_.size();
    for (size_t f = 0; f < frames; ++f)
      for (size_t k = 0; k < kept; ++k) to[f * kept + k] = value(bytes + 4 * (f * width + keep_[k]));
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
  Descriptor fd_;                ///< the file once more, for its header and the reads at positions; -1 for a pipe
  int64_t firstFrameByte_ = -1;  ///< a WAV of floats: where its frames begin; -1: read in order only
  int64_t framesHeld_ = 0;       ///< the frames libsndfile reads of it
  mutable std::atomic<int64_t> readAtPositions_{0};
  std::vector<size_t> keep_;  ///< the channels kept, in order; empty: every one
  std::vector<float> wholeFloats_;
  std::vector<double> wholeDoubles_;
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
  // libsndfile opens the path itself (its guesses may use the name's
  // extension); the header is read once more beside it, but never a pipe's,
  // which is read once, by libsndfile alone.
  struct stat st;
  int fd = -1;
  if (::stat(options.path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    fd = ::open(options.path.c_str(), O_RDONLY | O_CLOEXEC);
  auto source = std::make_unique<AudioSource>(file, sfinfo, fd);
  if (options.counts && source->info().smallIntegers) source->readCounts();
  return source;
}

}  // namespace readers
