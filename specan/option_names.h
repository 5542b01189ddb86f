// The names of specan's choices, as its command line and the Python module
// take them, and the count of threads of a run.
#pragma once

#include <map>
#include <string>

#include "options.h"

namespace specan {

/// --type: psd, amplitude, cross, frf, spectrogram.
const std::map<std::string, SpectrumKind>& spectrumKindNames();
/// --window: hann, hanning, parzen, tukey, welch, minsidelobe, maxdecay, flattop, rect.
const std::map<std::string, WindowName>& windowNames();
/// --detrend: none, mean, linear.
const std::map<std::string, DetrendName>& detrendNames();
/// --average: mean, median, max.
const std::map<std::string, Averaging>& averagingNames();
/// --tail: drop, pad.
const std::map<std::string, TailName>& tailNames();

/// The count of threads of a run: --threads, else SPECTRUM_THREADS (a whole
/// number of at least 1), else every processor.
int threadCount(const SpecanOptions& o);

}  // namespace specan
