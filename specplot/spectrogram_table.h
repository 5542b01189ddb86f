// specan's spectrogram tables (specan --type spectrogram): recognised by
// their opening lines, and drawn as a heat map (time across, frequency up,
// the level in dB as colour, with its colour bar) or as a waterfall (a
// spectrum per chosen row, each raised above the one before).
//
// The table is read twice, as a stream: once to count its rows, once to pool
// them into the picture's cells. Memory is that of the picture, whatever the
// length of the table.
#pragma once

#include <optional>
#include <string>

#include "figure.h"

namespace spectrogramtable {

/// True when the file opens as specan's spectrogram table: a first line
/// "# specan ...", and a comment line "# type: spectrogram" before its header line.
bool isSpectrogramTable(const std::string& path);

/// Cells of a heat map at most: time columns and frequency rows. Each cell
/// holds the largest value of the table's rows and bins it covers.
inline constexpr size_t kHeatMapColumns = 640;
inline constexpr size_t kHeatMapRows = 400;
/// Curves of a waterfall at most, and their points.
inline constexpr size_t kWaterfallCurves = 24;
inline constexpr size_t kWaterfallPoints = 1000;
/// The levels a picture spans below its highest one, in dB.
inline constexpr double kRangeDb = 100.0;

/// The picture of the table at path, titled with `name`; nothing, with
/// `error` set, when the file cannot be read or is no spectrogram table.
std::optional<figure::Figure> figureOf(const std::string& path, const std::string& name, bool waterfall,
                                       std::string& error);

}  // namespace spectrogramtable
