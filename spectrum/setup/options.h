// The processing options dialogue: conversion, trend, filter, channels,
// spectrum type, coherence and tapering, and the coefficient tables. The
// options' types and their tables are in engine/options.h and engine/window.h.
#pragma once

#include <cstdint>
#include <vector>

#include "common/coeffile.h"
#include "engine/run_options.h"
#include "selection.h"

namespace spectrum {

/// `CONST` and `CONST2`: one coefficient set per data file number of the run.
struct CoefTables {
  int16_t firstNumber = 0;
  std::vector<coeffile::CoefSet> CONST, CONST2;

  /// The set of channel c (0 or 1) for data file number IFNUM; zeros when the channel is not in mode O.
  coeffile::CoefSet setFor(int c, int16_t IFNUM) const;
};

/// Runs the whole dialogue; reads the coefficient files named in `coefNames`.
RunOptions askOptions(const Selection& selection, const CoefNames& coefNames, CoefTables& tables);

}  // namespace spectrum
