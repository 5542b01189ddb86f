// Opening an input by format, and what every source has in common.
#include "sample_source.h"

#include "audio_source.h"
#include "mat_source.h"
#include "npy_source.h"
#include "text_source.h"

namespace dataimport {

std::string SampleSource::where(int64_t frame, int channel) const {
  return "sample " + std::to_string(frame + 1) + " of input channel " + std::to_string(channel + 1);
}

std::string fileLead(const std::string& path) { return path + ": "; }

std::unique_ptr<SampleSource> openSource(const ImportOptions& options) {
  switch (resolveFormat(options)) {
    case Format::text: return openTextSource(options);
    case Format::npy: return openNpySource(options);
    case Format::mat: return openMatSource(options);
    case Format::audio:
    case Format::automatic: break;
  }
  return openAudioSource(options);
}

}  // namespace dataimport
