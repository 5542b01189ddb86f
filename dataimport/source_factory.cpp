// Opening an input by its format.
#include "audio_source.h"
#include "mat_source.h"
#include "npy_source.h"
#include "sample_source.h"
#include "text_source.h"

namespace dataimport {

// Maps the resolved format to the reader that opens it; audio, and a format still automatic after
// resolving, both leave the switch and go to the audio reader.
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
