// The record layout of scratch records and the transform pass's input.
#include "file_state.h"

#include <cmath>

#include "datafile.h"
#include "names.h"
#include "spectrum_policy.h"
#include "window.h"

namespace spectrum {

// Derives from sizes, names and options the values that the later steps of a data file only read.
// processFile takes the layout from the scratch record length and hands it to transformInput.
// Scratch values take 4 bytes, so 4096 bytes give 1024 points, half 512 and exponent 10; the
// points must be a positive power of two.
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

void resolveHostPaths(FileNames& n) {
  n.host.data = names::hostPath(n.DNAME);
  for (int c = 0; c < 2; ++c) {
    n.host.prepared[c] = names::hostPath(n.prepared[c]);
    n.host.tapered[c] = names::hostPath(n.tapered[c]);
  }
  n.host.lock = names::hostPath(n.lock);
  n.host.listing = names::hostPath(n.listing);
  n.host.errorListing = names::hostPath(n.errorListing);
}

TransformInput transformInput(const RunOptions& options, const RunConstants& constants, const RecordLayout& layout,
                              float dt, int16_t recordsInFiles, int16_t dataRecords) {
  TransformInput in;
  in.channels = options.channels;
  in.type = options.spectrumType;
  // A coherence option left on has no effect for a spectrum type that does not offer it.
  in.coherence = policyOf(options.spectrumType).offersCoherence() && options.coherence;
  in.taper = options.taper;
  in.overlap = options.overlap;
  in.constants = constants;
  in.layout = layout;
  in.dt = dt;
  in.odd = std::fmod(static_cast<float>(recordsInFiles), 2.0f) != 0.0f;
  // An odd count rounds up so the last record gets a pair of its own: 7 records make 4 pairs, 8
  // also make 4.
  in.pairs = static_cast<int16_t>(in.odd ? (recordsInFiles + 1) / 2 : recordsInFiles / 2);
  // Overlap reads one record fewer than the files hold: 8 in the files give 7 here.
  in.records = options.overlap ? static_cast<int16_t>(recordsInFiles - 1) : recordsInFiles;
  in.dataRecords = dataRecords;
  return in;
}

}  // namespace spectrum
