// Opening an input by its format.
#include <algorithm>
#include <cctype>

#include "readers/audio_source.h"
#include "readers/mat_source.h"
#include "readers/npy_source.h"
#include "readers/sample_source.h"
#include "readers/text_source.h"

namespace readers {

Format resolveFormat(const ReaderOptions& options) {
  if (options.format != Format::automatic) return options.format;
  std::string name = options.path;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  size_t dot = name.find_last_of('.');
  size_t slash = name.find_last_of('/');
  std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : name.substr(dot + 1);
  if (ext == "csv" || ext == "tsv" || ext == "txt") return Format::text;
  if (ext == "npy") return Format::npy;
  if (ext == "mat") return Format::mat;
  // Options only a text has make an input of no known extension (a pipe) a text.
  if (options.timeColumn || !options.columns.empty() || options.delimiter || options.decimalComma) return Format::text;
  return Format::audio;  // libsndfile recognises what it reads by the contents
}

std::unique_ptr<SampleSource> openSource(const ReaderOptions& options) {
  switch (resolveFormat(options)) {
    case Format::text: return openTextSource(options);
    case Format::npy: return openNpySource(options);
    case Format::mat: return openMatSource(options);
    case Format::audio:
    case Format::automatic: break;
  }
  return openAudioSource(options);
}

}  // namespace readers
