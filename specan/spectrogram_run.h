// --type spectrogram: each input's series read, filtered and cut as for the
// other types, and the engine's spectrogram (engine/spectrogram.h) written
// row by row as the segments come, into a CSV table or three .npy arrays.
//
// The segments go in chunks of a fixed count (an even multiple of --group
// that depends on the segment length and the group only); each chunk is
// transformed on any thread by a spectrogram of its own, and its rows are
// formatted there: a table's written in the series' order, the .npy
// values' and times' (rows of a fixed size) written there too, each chunk's
// at its rows' offset in the files. A chunk's rows are those
// one spectrogram over the whole series gives, bit for bit (segments are
// paired for the transform within a chunk as over the series), so the files
// are the same, byte for byte, at any thread count.
//
// Memory: a few chunks in flight, their samples, rows and text, whatever the
// series' length; nothing of the recording is held.
#pragma once

#include <string>
#include <vector>

#include "options.h"
#include "run.h"
#include "stream.h"

namespace specan {

/// One input and where its spectrogram goes.
struct SpectrogramJob {
  StreamInput input;
  InputReport* report = nullptr;  ///< filled with the counts of the series
  std::string output;             ///< the table, or the .npy array of the values
};

/// The spectrograms of every job, written and put in place together when all
/// are done, then the picture of --plot; the report gets a table per job.
/// Throws Refusal, having put nothing in place.
RunReport runSpectrograms(const SpecanOptions& options, const StreamSettings& settings,
                          const std::vector<SpectrogramJob>& jobs, RunReport report);

/// The .npy arrays beside the values': OUT_times.npy and OUT_frequencies.npy
/// for OUT.npy (or OUT without the extension).
std::string npyCompanion(const std::string& output, const std::string& what);

/// The default output: the input's name without its extension and
/// _spectrogram.csv or _spectrogram.npy.
std::string spectrogramOutput(const SpecanOptions& options, const std::string& input);

/// The summary of a spectrogram run, as lines or as one JSON object.
std::string spectrogramSummaryText(const SpecanOptions& options, const RunReport& report);
std::string spectrogramSummaryJson(const SpecanOptions& options, const RunReport& report);

}  // namespace specan
