// The part file: written field by field, read with every count checked.
#include "part_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/segmenter.h"
#include "readers/refusal.h"
#include "readers/sample_source.h"

namespace specan {
namespace {

// Writes the partial sums of an analysis to a binary part and reads them back. partBytes lays down
// the magic, the version, the settings as key=value lines, the entries and a checksum of all that
// precedes it. PartReader's constructor reads up to the count of entries; next must then be called
// once for each entry, and finish last, before any seek, to compare the checksum. Both sides share
// readPartSettings and binVectors, so the checks on settings and the order of the vectors cannot
// drift apart.
const char kMagic[8] = {'S', 'P', 'C', 'N', 'P', 'A', 'R', 'T'};
// The reader's limit for one text, so that a damaged length cannot ask for a huge string.
constexpr uint32_t kLongestText = 65536;
constexpr uint64_t kFnvStart = 14695981039346656037ULL;
constexpr uint64_t kFnvPrime = 1099511628211ULL;
constexpr size_t kLongestSegment = size_t{1} << 20;

// FNV-1a over n bytes, carried on from `hash`. Hashing a file piece by piece thus gives the same
// value as hashing it whole, which lets PartReader check a sum that partBytes made in one pass.
uint64_t fnv(uint64_t hash, const unsigned char* bytes, size_t n) {
  for (size_t k = 0; k < n; ++k) hash = (hash ^ bytes[k]) * kFnvPrime;
  return hash;
}

// Seventeen significant digits bring a double back to the same bits when read: 0.1 is written as
// 0.10000000000000001.
std::string exactNumber(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// An empty list means that no channels were named and is written as "all"; splitChannels turns
// that back into an empty list.
std::string joinedChannels(const std::vector<std::string>& channels) {
  if (channels.empty()) return "all";
  std::string text;
  for (size_t k = 0; k < channels.size(); ++k) text += (k ? "," : "") + channels[k];
  return text;
}

// Collects the part in memory, numbers with their lowest byte first whatever the machine's own
// order: u32 of 0x01020304 appends 04 03 02 01. PartReader's u32 and u64 undo this.
class Bytes {
 public:
  void u32(uint32_t v) {
    for (int k = 0; k < 4; ++k) out_ += static_cast<char>((v >> (8 * k)) & 0xffU);
  }
  void u64(uint64_t v) {
    for (int k = 0; k < 8; ++k) out_ += static_cast<char>((v >> (8 * k)) & 0xffU);
  }
  // Stores the bits of the double, not a decimal text, so the sums come back exactly.
  void f64(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    u64(bits);
  }
  void text(const std::string& t) {
    u32(static_cast<uint32_t>(t.size()));
    out_ += t;
  }
  void raw(const char* bytes, size_t n) { out_.append(bytes, n); }
  std::string& out() { return out_; }

 private:
  std::string out_;
};

// Finds a value by its nameOf text among `values` only, so the caller's array also decides which
// choices a part may hold.
template <typename E, size_t n>
E choice(const std::string& key, const std::string& value, const E (&values)[n]) {
  for (E e : values)
    if (value == nameOf(e)) return e;
  throw Refusal("its setting " + key + "=" + value + " is none this version knows");
}

uint64_t whole(const std::string& key, const std::string& value, uint64_t low, uint64_t high) {
  char* end = nullptr;
  // strtoull reports overflow only through errno, which has to be cleared first. It also accepts a
  // minus sign and wraps, making -1 the largest value, so the sign is tested on the text.
  errno = 0;
  const unsigned long long v = std::strtoull(value.c_str(), &end, 10);
  if (value.empty() || value[0] == '-' || *end != '\0' || errno != 0 || v < low || v > high)
    throw Refusal("its setting " + key + "=" + value + " is out of range");
  return v;
}

double real(const std::string& key, const std::string& value) {
  char* end = nullptr;
  const double v = std::strtod(value.c_str(), &end);
  // strtod also accepts "inf" and "nan", which the finite test refuses.
  if (value.empty() || *end != '\0' || !std::isfinite(v))
    throw Refusal("its setting " + key + "=" + value + " is no number");
  return v;
}

std::vector<std::string> splitChannels(const std::string& text) {
  std::vector<std::string> parts;
  if (text == "all") return parts;
  size_t from = 0;
  for (size_t at = text.find(','); at != std::string::npos; at = text.find(',', from)) {
    parts.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  parts.push_back(text.substr(from));
  return parts;
}

/// The per-bin vectors of the sums in the file's order, for this set-up.
std::vector<std::vector<double>*> binVectors(spectrum::engine::WelchSums& sums, size_t channels, bool cross) {
  // Power of the first channel, then of the second, then co and quad for a cross spectrum. This
  // order is the file format: changing it would silently swap sums in existing parts unless
  // kPartVersion changes too.
  std::vector<std::vector<double>*> v{&sums.power[0]};
  if (channels == 2) v.push_back(&sums.power[1]);
  if (cross) {
    v.push_back(&sums.co);
    v.push_back(&sums.quad);
  }
  return v;
}

}  // namespace

// The order counts: partSettings writes in it, and readPartSettings picks each value by its index
// here. A key added or moved must change in all three places.
const std::vector<std::string>& partSettingKeys() {
  static const std::vector<std::string> keys{
      "rate_hz",         "segment_points", "window",      "overlap_percent",         "detrend",       "filter",
      "filter_sections", "type",           "channels",    "channel_count",           "average",       "tail",
      "scale",           "unit",           "step_points", "filter_settling_samples", "filter_settles"};
  return keys;
}

std::vector<PartSetting> partSettings(const SpecanOptions& o, const RunReport& report, double rate, size_t channels) {
  return {{"rate_hz", exactNumber(rate)},
          {"segment_points", std::to_string(report.segment)},
          {"window", nameOf(o.window)},
          {"overlap_percent", std::to_string(o.overlap)},
          {"detrend", nameOf(o.detrend)},
          {"filter", report.filter.text},
          {"filter_sections", std::to_string(report.filter.sections)},
          {"type", nameOf(o.type)},
          {"channels", joinedChannels(o.channels)},
          {"channel_count", std::to_string(channels)},
          {"average", nameOf(o.average)},
          {"tail", nameOf(o.tail)},
          {"scale", o.scale ? exactNumber(*o.scale) : "none"},
          {"unit", report.unit},
          {"step_points", std::to_string(report.step)},
          {"filter_settling_samples", std::to_string(report.settlingSamples)},
          {"filter_settles", report.filterSettles ? "1" : "0"}};
}

// Turns the lines into typed settings, refusing a wrong count, a key out of place or a value out
// of range. The refusals carry no path; PartReader's constructor adds it.
PartSettings readPartSettings(const std::vector<PartSetting>& lines) {
  const std::vector<std::string>& keys = partSettingKeys();
  if (lines.size() != keys.size())
    throw Refusal("its settings are not the " + std::to_string(keys.size()) + " of this version");
  for (size_t k = 0; k < keys.size(); ++k)
    if (lines[k].first != keys[k])
      throw Refusal("its setting " + lines[k].first + " stands where " + keys[k] + " belongs");
  auto v = [&](size_t k) -> const std::string& { return lines[k].second; };
  PartSettings s;
  s.lines = lines;
  s.rate = real(keys[0], v(0));
  if (!(s.rate > 0)) throw Refusal("its setting rate_hz=" + v(0) + " is not above zero");
  s.segment = whole(keys[1], v(1), 16, kLongestSegment);
  // A power of two shares no bit with the number below it: 1024 & 1023 is 0, but 1000 & 999 is
  // 992. Zero would pass too, but the lower limit of 16 has ruled it out.
  if ((s.segment & (s.segment - 1)) != 0) throw Refusal("its setting segment_points=" + v(1) + " is no power of two");
  const WindowName windows[] = {WindowName::hann,     WindowName::hanning, WindowName::parzen,
                                WindowName::tukey,    WindowName::welch,   WindowName::minSideLobe,
                                WindowName::maxDecay, WindowName::flattop, WindowName::rect};
  s.window = choice(keys[2], v(2), windows);
  s.overlap = static_cast<int>(whole(keys[3], v(3), 0, 95));
  const DetrendName detrends[] = {DetrendName::none, DetrendName::mean, DetrendName::linear};
  s.detrend = choice(keys[4], v(4), detrends);
  s.filter = v(5) == "none" ? FilterRequest{filter::Kind::none, 0, 0, 0, 0, "none"} : parseFilter(v(5));
  // The count of sections is recorded beside the filter text, so a part whose text parses to
  // another count here is refused.
  if (whole(keys[6], v(6), 0, filter::kMaxSections) != static_cast<uint64_t>(s.filter.sections))
    throw Refusal("its setting filter_sections=" + v(6) + " does not fit filter=" + v(5));
  const SpectrumKind types[] = {SpectrumKind::psd, SpectrumKind::amplitude, SpectrumKind::cross};
  s.type = choice(keys[7], v(7), types);
  s.channels = splitChannels(v(8));
  s.channelCount = whole(keys[9], v(9), 1, 2);
  if (s.type == SpectrumKind::cross && s.channelCount != 2) throw Refusal("its cross spectrum has not two channels");
  // Median is left out, since it needs the spectrum of every segment and cannot be had from
  // combined sums.
  const Averaging averages[] = {Averaging::mean, Averaging::max};
  s.average = choice(keys[10], v(10), averages);
  const TailName tails[] = {TailName::drop, TailName::pad};
  s.tail = choice(keys[11], v(11), tails);
  if (v(12) != "none") s.scale = real(keys[12], v(12));
  s.unit = v(13);
  s.step = whole(keys[14], v(14), 1, s.segment);
  // The step follows from segment and overlap; recomputing it catches a part cut into segments by
  // another rule.
  if (s.step != spectrum::engine::segmentStep(s.segment, s.overlap))
    throw Refusal("its setting step_points=" + v(14) + " does not fit its segment and overlap");
  s.settlingSamples = whole(keys[15], v(15), 0, UINT64_MAX);
  s.filterSettles = whole(keys[16], v(16), 0, 1) == 1;
  return s;
}

std::string partBytes(const std::vector<PartSetting>& settings, const std::vector<PartEntry>& entries) {
  std::string text;
  for (const PartSetting& s : settings) {
    // Each setting takes one line, so a line end in a value would split it. An = in a value does
    // no harm, as the reader splits at the first one.
    if (s.second.find('\n') != std::string::npos)
      throw Refusal("the setting " + s.first + " holds a line end and cannot be recorded in a part");
    text += s.first + "=" + s.second + "\n";
  }
  Bytes b;
  b.raw(kMagic, sizeof kMagic);
  b.u32(kPartVersion);
  b.text(text);
  b.u32(static_cast<uint32_t>(entries.size()));
  // Reading the settings back makes the writer refuse what the reader would refuse, and gives the
  // channel count and type that decide which vectors follow.
  const PartSettings read = readPartSettings(settings);
  for (const PartEntry& e : entries) {
    b.text(e.input.path);
    b.text(e.input.format);
    b.u32(static_cast<uint32_t>(e.input.channelNames.size()));
    for (const std::string& name : e.input.channelNames) b.text(name);
    for (uint64_t v : {e.input.samples, e.input.dropped, static_cast<uint64_t>(e.input.padding), e.sums.segments})
      b.u64(v);
    b.u32(static_cast<uint32_t>(e.series.size()));
    for (uint64_t count : e.series) b.u64(count);
    for (double v :
         {e.sums.sampleSum[0], e.sums.sampleSum[1], e.sums.squareSum[0], e.sums.squareSum[1], e.sums.productSum})
      b.f64(v);
    // A copy, because binVectors hands out pointers to non-const vectors and the entry is const.
    spectrum::engine::WelchSums sums = e.sums;
    for (const std::vector<double>* values : binVectors(sums, read.channelCount, read.type == SpectrumKind::cross))
      for (double v : *values) b.f64(v);
  }
  const std::string& out = b.out();
  // The hash is taken before it is appended, so it covers every byte but its own eight.
  b.u64(fnv(kFnvStart, reinterpret_cast<const unsigned char*>(out.data()), out.size()));
  return std::move(b.out());
}

PartReader::PartReader(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "rb")), sum_(kFnvStart) {
  if (!file_) refuse("cannot be opened: " + std::string(std::strerror(errno)));
  struct stat st;
  // The size bounds every later read, so only a regular file will do.
  if (::fstat(fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) refuse("is no file");
  size_ = static_cast<uint64_t>(st.st_size);
  char magic[sizeof kMagic];
  if (size_ < sizeof kMagic + 4) refuse("is no part of specan --partial (too short)");
  read(magic, sizeof magic);
  if (std::memcmp(magic, kMagic, sizeof kMagic) != 0) refuse("is no part of specan --partial (its first bytes differ)");
  const uint32_t version = u32();
  // Checked before anything else is read, as the layout of the rest depends on the version.
  if (version != kPartVersion)
    refuse("is a part of version " + std::to_string(version) + "; this specan reads version " +
           std::to_string(kPartVersion));
  const std::string text = this->text("settings");
  std::vector<PartSetting> lines;
  size_t from = 0;
  while (from < text.size()) {
    const size_t end = text.find('\n', from);
    if (end == std::string::npos) refuse("its settings do not end with a line end");
    const std::string line = text.substr(from, end - from);
    const size_t eq = line.find('=');
    if (eq == std::string::npos) refuse("its settings line '" + line + "' has no =");
    lines.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    from = end + 1;
  }
  try {
    settings_ = readPartSettings(lines);
  } catch (const Refusal& e) {
    refuse(e.what());
  }
  entries_ = u32();
  if (entries_ == 0) refuse("holds no input");
}

PartReader::~PartReader() {
  if (file_) std::fclose(file_);
}

void PartReader::refuse(const std::string& why) const { throw Refusal(readers::fileLead(path_) + why); }

// Every byte of the file comes through here, which keeps at_ and both hashes in step. at_ never
// passes size_, so the subtraction cannot wrap.
void PartReader::read(void* to, size_t n) {
  if (n > size_ - at_) refuse("is cut short: it ends at byte " + std::to_string(size_));
  if (std::fread(to, 1, n, file_) != n) refuse("cannot be read: " + std::string(std::strerror(errno)));
  at_ += n;
  const auto* bytes = static_cast<const unsigned char*>(to);
  // sum_ runs over the whole file until a seek stops it; entryHash_ is started afresh by each
  // next.
  if (summing_) sum_ = fnv(sum_, bytes, n);
  entryHash_ = fnv(entryHash_, bytes, n);
}

uint32_t PartReader::u32() {
  unsigned char b[4];
  read(b, sizeof b);
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | b[k];
  return v;
}

uint64_t PartReader::u64() {
  unsigned char b[8];
  read(b, sizeof b);
  uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | b[k];
  return v;
}

double PartReader::f64() {
  const uint64_t bits = u64();
  double v = 0;
  std::memcpy(&v, &bits, sizeof v);
  // at_ has already moved past the number, so its first byte is eight back.
  if (!std::isfinite(v)) refuse("holds a sum that is not a finite number at byte " + std::to_string(at_ - 8));
  return v;
}

std::string PartReader::text(const char* what) {
  const uint32_t n = u32();
  // Checked before the string is made, so a false length costs no storage.
  if (n > kLongestText || n > size_ - at_)
    refuse("its " + std::string(what) + " of " + std::to_string(n) + " bytes is longer than " +
           (n > kLongestText ? std::to_string(kLongestText) + " bytes" : "the rest of the file"));
  std::string t(n, '\0');
  read(t.data(), n);
  return t;
}

void PartReader::seek(uint64_t offset) {
  if (offset > size_ || std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) refuse("cannot be read again");
  at_ = offset;
  // After a jump the bytes no longer follow one another, so the sum of the file stops growing for
  // good; finish has to come before the first seek.
  summing_ = false;
}

// Reads and checks one entry from the current position. Without `keep` the vectors are still read
// and checked but freed one by one, leaving the counts and scalar sums. `hash` covers the bytes of
// this entry alone, so the same bytes read again after a seek give the same hash.
PartEntry PartReader::next(bool keep, uint64_t& hash) {
  entryHash_ = kFnvStart;
  PartEntry e;
  InputReport& in = e.input;
  in.path = text("input path");
  in.format = text("format");
  in.rate = settings_.rate;
  const uint32_t channels = u32();
  if (channels != settings_.channelCount)
    refuse("its input " + in.path + " has " + std::to_string(channels) + " channel names, not " +
           std::to_string(settings_.channelCount));
  for (uint32_t c = 0; c < channels; ++c) in.channelNames.push_back(text("channel name"));
  in.samples = u64();
  in.dropped = u64();
  in.padding = static_cast<size_t>(u64());
  in.segments = u64();
  e.sums.segments = in.segments;
  if (in.segments == 0) refuse("its input " + in.path + " has no segment");
  const uint32_t series = u32();
  // Each series holds at least one segment and takes eight bytes, which bounds the count by the
  // segments and by the rest of the file.
  if (series == 0 || series > in.segments || series > (size_ - at_) / 8)
    refuse("its input " + in.path + " has " + std::to_string(series) + " series of " + std::to_string(in.segments) +
           " segments");
  uint64_t counted = 0;
  for (uint32_t k = 0; k < series; ++k) {
    const uint64_t count = u64();
    // `counted` never exceeds the segments, so the difference cannot wrap. With 10 segments,
    // series of 6 and 4 pass, while 6 and 5 stop at the second, as 5 is more than the 4 left.
    if (count == 0 || count > in.segments - counted)
      refuse("the series of its input " + in.path + " do not add up to its " + std::to_string(in.segments) +
             " segments");
    counted += count;
    e.series.push_back(count);
  }
  if (counted != in.segments)
    refuse("the series of its input " + in.path + " do not add up to its " + std::to_string(in.segments) + " segments");
  spectrum::engine::WelchSums& s = e.sums;
  for (double* v : {&s.sampleSum[0], &s.sampleSum[1], &s.squareSum[0], &s.squareSum[1], &s.productSum}) *v = f64();
  const size_t bins = settings_.segment / 2 + 1;
  const std::vector<std::vector<double>*> vectors =
      binVectors(s, settings_.channelCount, settings_.type == SpectrumKind::cross);
  // Tested before the vectors are resized. A segment of 1024 has 513 bins, so a cross spectrum
  // with its four vectors needs 16416 bytes.
  if (vectors.size() * bins > (size_ - at_) / 8)
    refuse("is cut short: its input " + in.path + " needs " + std::to_string(vectors.size() * bins * 8) +
           " bytes of sums");
  for (std::vector<double>* values : vectors) {
    values->resize(bins);
    for (double& v : *values) v = f64();
    // co and quad may be negative; only the powers, being sums of squares, may not.
    if (values != &s.co && values != &s.quad)
      for (double v : *values)
        if (v < 0) refuse("its input " + in.path + " has a power below zero");
    // Swapping with an empty vector gives the storage back, which clear() need not do.
    if (!keep) std::vector<double>().swap(*values);
  }
  hash = entryHash_;
  return e;
}

void PartReader::finish() {
  // Copied first, because reading the stored checksum adds its own bytes to sum_.
  const uint64_t expected = sum_;
  const uint64_t stored = u64();
  if (stored != expected) refuse("is damaged: its checksum does not match its bytes");
  if (at_ != size_) refuse("has " + std::to_string(size_ - at_) + " bytes after its end");
}

}  // namespace specan
