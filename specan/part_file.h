// The file of a partial result (--partial OUT.part): what an average over
// some inputs is made of, for --merge to finish. Little-endian, field by
// field (never a struct dump):
//
//   8 bytes   magic "SPCNPART"
//   u32       version, 1
//   u32 L     bytes of settings text, at most 65536
//   L bytes   settings: one line key=value per setting, the keys of
//             partSettingKeys() in that order
//   u32 E     entries, at least 1: one per input
//   each entry:
//     text    path, format: u32 n, then n bytes (n at most 65536)
//     u32 C   channel names, C the settings' channel_count, each as a text
//     u64     samples per channel, samples dropped, zeros of padding, segments K
//     u32 S   series (1 ... K), then S u64 segment counts adding up to K
//     f64 x5  sample sums of channels 1 and 2, square sums of channels 1 and 2,
//             the sum of the products of the channels (0 for what is absent)
//     Q x (N/2 + 1) f64   the per-bin sums of the engine (engine/welch.h's
//             WelchSums, A = 2X): |A|^2 of channel 1, of channel 2 (two
//             channels), Re and Im of A conj B (cross); for --average max the
//             largest values instead of sums
//   u64       FNV-1a (64 bits) of every byte before it
//
// Every length and count is checked against the settings and the bytes
// left before anything is allocated for it; a part that fails any check is
// refused with one line naming it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/welch.h"
#include "options.h"
#include "run.h"
#include "settings.h"

namespace specan {

constexpr uint32_t kPartVersion = 1;

/// One input's share of an average: its report and its accumulator's sums.
struct PartEntry {
  InputReport input;
  spectrum::engine::WelchSums sums;
  std::vector<uint64_t> series;
};

using PartSetting = std::pair<std::string, std::string>;

/// The keys of the settings, in the file's order; the merge compares them in this order.
const std::vector<std::string>& partSettingKeys();

/// The settings of a run as the part records them.
std::vector<PartSetting> partSettings(const SpecanOptions& options, const RunReport& report, double rate,
                                      size_t channels);

/// The settings read back into their values.
struct PartSettings {
  std::vector<PartSetting> lines;
  double rate = 0;
  size_t segment = 0, step = 0, channelCount = 0;
  int overlap = 0;
  WindowName window = WindowName::hann;
  DetrendName detrend = DetrendName::mean;
  FilterRequest filter;
  SpectrumKind type = SpectrumKind::psd;
  std::vector<std::string> channels;  ///< --channels as given; empty for every channel
  Averaging average = Averaging::mean;
  TailName tail = TailName::drop;
  std::optional<double> scale;
  std::string unit;
  uint64_t settlingSamples = 0;
  bool filterSettles = true;
};

/// Reads the settings' values; throws Refusal (without the file's name) for any line out of place or range.
PartSettings readPartSettings(const std::vector<PartSetting>& lines);

/// The whole file of a part; throws Refusal when a setting holds a line end and cannot be recorded.
std::string partBytes(const std::vector<PartSetting>& settings, const std::vector<PartEntry>& entries);

/// Reads a part entry by entry; every refusal begins with the part's name.
class PartReader {
 public:
  /// Opens the part and reads its settings; throws Refusal.
  explicit PartReader(const std::string& path);
  ~PartReader();
  PartReader(const PartReader&) = delete;
  PartReader& operator=(const PartReader&) = delete;

  const PartSettings& settings() const { return settings_; }
  uint32_t entries() const { return entries_; }
  /// Where the next entry begins, for seek().
  uint64_t offset() const { return at_; }
  /// Goes to an entry's offset (for a second reading; the checksum is then not checked).
  void seek(uint64_t offset);

  /// The next entry, whose bytes' FNV-1a goes to hash; with keep false its
  /// per-bin sums are read past and left empty.
  PartEntry next(bool keep, uint64_t& hash);
  /// After the last entry: the checksum, then the end of the file.
  void finish();

 private:
  void read(void* to, size_t n);
  uint32_t u32();
  uint64_t u64();
  double f64();
  std::string text(const char* what);
  [[noreturn]] void refuse(const std::string& why) const;

  std::string path_;
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0, at_ = 0;
  uint64_t sum_ = 0, entryHash_ = 0;  ///< FNV-1a of the whole file so far, and of the entry being read
  bool summing_ = true;
  uint32_t entries_ = 0;
  PartSettings settings_;
};

}  // namespace specan
