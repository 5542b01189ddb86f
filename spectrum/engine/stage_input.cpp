// The record layout of scratch records, the transform stage's input and the run's constants.
#include "engine/stage_input.h"

#include <cmath>

#include "common/datafile.h"
#include "common/float_math.h"
#include "engine/spectrum_policy.h"
#include "engine/window.h"

namespace spectrum {

// Turns a record's byte length, the files' record count and the run options into the sizes and
// counts the transform stage reads. The layout and the constants are made beforehand and copied
// whole into the returned input, which then depends on neither.
RunConstants makeConstants() {
  RunConstants c;
  c.pi = programPi();
  c.twoPi = c.pi * 2.0f;
  return c;
}

RecordLayout recordLayout(int32_t recordBytes) {
  RecordLayout layout;
  layout.recordBytes = recordBytes;
  layout.points = recordBytes / 4;
  layout.half = layout.points / 2;
  // NOLINTNEXTLINE(bugprone-incorrect-roundings): the logarithm of a positive power of two, rounded as always
  layout.exponent = static_cast<int32_t>(datafile::pointsExponent(layout.points) + 0.5f);
  layout.tukeyM = tukeyLength(layout.points);
  return layout;
}

TransformInput transformInput(const RunOptions& options, const RunConstants& constants, const RecordLayout& layout,
                              float dt, int16_t recordsInFiles, int16_t dataRecords) {
  TransformInput in;
  in.channels = options.channels;
  in.type = options.spectrumType;
  // A coherence option set with a power or amplitude type is dropped here, since only cross offers
  // it.
  in.coherence = policyOf(options.spectrumType).offersCoherence() && options.coherence;
  in.taper = options.taper;
  in.overlap = options.overlap;
  in.constants = constants;
  in.layout = layout;
  in.dt = dt;
  in.odd = std::fmod(static_cast<float>(recordsInFiles), 2.0f) != 0.0f;
  // Rounded up so that an odd last record still gets a pair: 5 records give 3 pairs, 4 give 2.
  in.pairs = static_cast<int16_t>(in.odd ? (recordsInFiles + 1) / 2 : recordsInFiles / 2);
  in.records = options.overlap ? static_cast<int16_t>(recordsInFiles - 1) : recordsInFiles;
  in.dataRecords = dataRecords;
  return in;
}

}  // namespace spectrum
