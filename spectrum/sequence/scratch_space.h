// The scratch space of a data file: its size, the space line and the probe
// that checks the scratch folder can hold it; and the claim on the scratch set.
#pragma once

#include <cstdint>

#include "common/datafile.h"
#include "report/file_names.h"
#include "scratch_lock.h"
#include "setup/options.h"

namespace spectrum {

/// Scratch bytes of a file: prepared records, plus tapered ones (twice with overlap).
int64_t scratchBytes(int32_t recordSize, int16_t NUMREC, bool realSamples, bool taper, bool overlap);

/// Claims the scratch set of the data file for this run, or ends the run
/// without touching any file when another run holds it or the lock cannot be
/// made for any reason but a missing or unwritable folder (which the space
/// check reports).
void claimScratch(const FileNames& fileNames, ScratchLock& lock);

/// Prints the space line and writes 255 at bytes total + 55 … total + 58 of
/// the channel-1 prepared-record name; when that fails, or the folder has
/// less room, ends the run with the space message and the system's reason.
/// Without `probe` (no scratch files are written) only the line is printed.
void checkSpace(const RunOptions& opts, const datafile::Header& header, const FileNames& fileNames, bool probe = true);

}  // namespace spectrum
