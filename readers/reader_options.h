// What a reader needs to open an input: its path, its format and the few
// choices of how its values are laid out or read.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace readers {

/// Input formats, chosen by extension unless one is named.
enum class Format { automatic, audio, text, npy, mat };

/// The unit of a text input's time column.
enum class TimeUnit { seconds, milliseconds, microseconds };

struct ReaderOptions {
  std::string path;
  Format format = Format::automatic;
  std::vector<std::string> columns;       ///< text: the columns that are the input channels (numbers or names)
  std::optional<std::string> timeColumn;  ///< text: the column of times (in timeUnit)
  TimeUnit timeUnit = TimeUnit::seconds;  ///< text: the time column's unit
  std::optional<std::string> delimiter;   ///< text: the delimiter as given ("," ";" "tab" ...); else guessed
  bool decimalComma = false;              ///< text: numbers are written with a decimal comma
  std::optional<std::string> matVar;      ///< .mat: the variable of samples
  std::optional<std::string> rateVar;     ///< .mat: the variable holding the rate
  bool transpose = false;                 ///< .npy, .mat: the array is channels × samples
  bool acceptTruncated = false;           ///< .npy: read the complete frames of a file cut short
  /// The caller picks the input channels itself: a .mat array of many channels
  /// and few samples is then read as it stands, not refused as one to transpose.
  bool channelsPicked = false;
  /// Audio: samples of at most 16 bits as their integer counts, not normalised to full scale 1.0.
  bool counts = false;
};

/// The format named in the options, or the one the path's extension implies:
/// .csv, .tsv, .txt text, .npy, .mat; any other a text when a text's options
/// are given, else audio (libsndfile recognises what it reads by the contents).
Format resolveFormat(const ReaderOptions& options);

}  // namespace readers
