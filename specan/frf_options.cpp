// --ref, --split-outputs and --peaks, parsed with CLI11.
#include "frf_options.h"

#include <CLI/CLI.hpp>

namespace specan {

// Ties three options to fields of `o` by reference. CLI11 fills them while parsing, so `o` must
// outlive the parse. Whether values and combinations are acceptable is settled later, by
// checkFrfOptions() in frf_run.cpp.
void addFrfOptions(CLI::App& app, FrfOptions& o) {
  app.add_option("--ref", o.ref,
                 "frf, cross: the reference (input) channel, by number or name; every channel of --channels is a "
                 "response against it, in one pass")
      ->option_text("A");
  app.add_flag("--split-outputs", o.splitOutputs,
               "frf, cross with --ref: one table per response (OUT_NAME.csv) instead of one table of column groups");
  app.add_option("--peaks", o.peaks,
                 "also write OUT_peaks.csv: the N strongest peaks of each psd or |H1|, with their interpolated "
                 "frequency, level and band RMS")
      ->option_text("N");
}

}  // namespace specan
