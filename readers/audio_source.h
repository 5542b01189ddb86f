// Audio files through libsndfile: WAV, W64, RF64, FLAC, AIFF, CAF, Ogg and
// whatever else it reads, streamed block by block.
#pragma once

#include <memory>

#include "readers/sample_source.h"

namespace readers {

/// Opens an audio file. Values are libsndfile's normalised ones (full scale
/// 1.0), or, with options.counts, the counts themselves of samples of at
/// most 16 bits.
std::unique_ptr<SampleSource> openAudioSource(const ReaderOptions& options);

}  // namespace readers
