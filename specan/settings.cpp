// The checks of the options.
#include "settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace specan {
namespace {

// Turns the option values into checked settings and throws Refusal at the first one it cannot
// accept. checkOptions needs no sampling rate, so it can run before an input is known;
// segmentLength and designFilter take the rate and settle what depends on it. The filter text is
// read twice: checkOptions parses it only to have bad text refused, and filterRequest parses it
// again for the request that designFilter takes. designFilter relies on parseFilter having put the
// low edge below the high one.
constexpr long long kShortestSegment = 16;
// 2^20 is 1048576. The refusals below spell both limits out as text, so a change here must be made
// there too.
constexpr long long kLongestSegment = 1LL << 20;

// Ten significant digits without trailing zeros: 0.5 reads 0.5, where std::to_string would give
// 0.500000.
std::string number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// Empty parts are kept, so "lowpass:" gives "lowpass" and an empty part, which positiveNumber then
// refuses. Even empty text gives one part, so the caller may read parts[0] unchecked.
std::vector<std::string> splitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, from)) {
    parts.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  parts.push_back(text.substr(from));
  return parts;
}

double positiveNumber(const std::string& text, const std::string& what) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The end pointer must reach the terminator, so "100Hz" is refused, not read as 100. strtod also
  // accepts "inf" and "nan", which the finite test turns away.
  if (text.empty() || *end != '\0' || !std::isfinite(value) || !(value > 0))
    throw Refusal("--filter: " + what + " '" + text + "' must be a number of Hz above zero");
  return value;
}

const char* const kFilterForms =
    "lowpass:FC[:SECTIONS], highpass:FC[:SECTIONS], bandpass:LO:HI[:SECTIONS] or bandstop:LO:HI[:SECTIONS]";

void checkSegment(const SpecanOptions& o) {
  // A power of two has a single bit set, so n & (n - 1) is 0: 4096 & 4095 gives 0, but 48 & 47
  // gives 32. Zero would pass that test too; the lower limit refuses it first.
  if (o.segment &&
      (*o.segment < kShortestSegment || *o.segment > kLongestSegment || (*o.segment & (*o.segment - 1)) != 0))
    throw Refusal("--segment " + std::to_string(*o.segment) +
                  " must be a power of two from 16 to 1048576, e.g. --segment 4096");
  if (o.resolution && !(std::isfinite(*o.resolution) && *o.resolution > 0))
    throw Refusal("--resolution " + number(*o.resolution) + " must be a number of Hz above zero");
  if (o.overlap < 0 || o.overlap > 95)
    throw Refusal("--overlap " + std::to_string(o.overlap) + " must be from 0 to 95 percent");
}

void checkCombinations(const SpecanOptions& o) {
  // Written as a negated "inside" test so that NaN, which fails both comparisons, is refused as
  // well.
  if (o.confidence && !(*o.confidence > 0 && *o.confidence < 1))
    throw Refusal("--confidence " + number(*o.confidence) + " must lie between 0 and 1, e.g. --confidence 0.95");
  if (o.confidence && o.average != Averaging::mean)
    throw Refusal("--confidence needs --average mean: the bounds hold for the mean of the segments only");
  if (o.type == SpectrumKind::cross && o.average == Averaging::max)
    throw Refusal("--type cross takes --average mean or median: the largest values of the segments give no phase");
  // Judges only channels that were named; without --channels this check passes and the count is
  // left open here.
  if (o.type == SpectrumKind::cross && !o.channels.empty() && o.channels.size() != 2)
    throw Refusal("--type cross needs two channels: --channels names " + std::to_string(o.channels.size()) +
                  ", give two, e.g. --channels 1,2");
  if (o.inputs.size() > 1 && o.output && !o.averageInputs)
    throw Refusal("-o names one table, but each of the " + std::to_string(o.inputs.size()) +
                  " inputs gets its own: leave out -o, or give --average-inputs");
  if (o.scale && !(std::isfinite(*o.scale) && *o.scale != 0))
    throw Refusal("--scale must be a finite number other than zero");
  if (o.threads && *o.threads < 1) throw Refusal("--threads " + std::to_string(*o.threads) + " must be 1 or more");
  // An empty name needs its own test, since find_first_not_of finds nothing wrong in it.
  if (o.unit && (o.unit->empty() || o.unit->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                              "0123456789_") != std::string::npos))
    throw Refusal("--unit '" + *o.unit + "' must be letters, digits and _ only, e.g. --unit Pa");
}

}  // namespace

FilterRequest parseFilter(const std::string& text) {
  const std::vector<std::string> parts = splitAt(text, ':');
  FilterRequest f;
  f.text = text;
  const std::string& kind = parts[0];
  const bool band = kind == "bandpass" || kind == "bandstop";
  const size_t cutoffs = band ? 2 : 1;
  // The kind alone fixes how many parts are allowed: 2 or 3 for lowpass and highpass, 3 or 4 for
  // the bands. This has to precede the reads of parts[1] and parts[2] below.
  if ((!band && kind != "lowpass" && kind != "highpass") || parts.size() < 1 + cutoffs || parts.size() > 2 + cutoffs)
    throw Refusal("--filter '" + text + "' must be " + kFilterForms);
  f.kind = kind == "lowpass"    ? filter::Kind::lowpass
           : kind == "highpass" ? filter::Kind::highpass
           : kind == "bandpass" ? filter::Kind::bandpass
                                : filter::Kind::bandstop;
  if (band) {
    f.low = positiveNumber(parts[1], "the low edge");
    f.high = positiveNumber(parts[2], "the high edge");
    if (!(f.low < f.high))
      throw Refusal("--filter " + text + ": the low edge must lie below the high one, e.g. bandpass:50:2000");
  } else {
    f.cutoff = positiveNumber(parts[1], "the cutoff");
  }
  // The defaults when the text names no sections. A last part beyond the cutoffs replaces them:
  // bandpass:50:2000:3 has four parts and gives 3.
  f.sections = band ? 2 : 4;
  if (parts.size() == 2 + cutoffs) {
    const std::string& s = parts.back();
    char* end = nullptr;
    const long sections = std::strtol(s.c_str(), &end, 10);
    // Tested while still a long: strtol clamps a number too large to the limits of long, which
    // falls outside the range here, so the cast to int below cannot lose digits.
    if (s.empty() || *end != '\0' || sections < 1 || sections > filter::kMaxSections)
      throw Refusal("--filter " + text + ": the sections '" + s + "' must be a whole number from 1 to 20");
    f.sections = static_cast<int>(sections);
  }
  return f;
}

FilterRequest filterRequest(const std::optional<std::string>& option) {
  return option ? parseFilter(*option) : FilterRequest{filter::Kind::none, 0, 0, 0, 0, "none"};
}

void checkOptions(const SpecanOptions& o) {
  checkSegment(o);
  checkCombinations(o);
  if (o.filter) parseFilter(*o.filter);
}

size_t segmentLength(const SpecanOptions& o, double rate) {
  if (o.segment) return static_cast<size_t>(*o.segment);
  if (!o.resolution) return 1024;
  // Doubles from 16 until the bin spacing rate / n is no wider than asked. At 48000 Hz and 10 Hz,
  // 4096 points give 11.7 Hz and 8192 give 5.86 Hz, so 8192 is returned. When even 2^20 points are
  // too few, n stops at 2^21, which is how the refusal below recognises it.
  long long n = kShortestSegment;
  while (rate / static_cast<double>(n) > *o.resolution && n <= kLongestSegment) n *= 2;
  if (n > kLongestSegment)
    throw Refusal("--resolution " + number(*o.resolution) + " Hz at " + number(rate) +
                  " Hz needs more than 1048576 points per segment: ask for at least " +
                  number(rate / static_cast<double>(kLongestSegment)) + " Hz");
  return static_cast<size_t>(n);
}

filter::Design designFilter(const FilterRequest& f, double rate) {
  if (f.kind == filter::Kind::none) return filter::Design();
  const double nyquist = rate / 2.0;
  // For a band only the high edge is compared with half the rate, because the low edge lies below
  // it.
  const double top = f.kind == filter::Kind::lowpass || f.kind == filter::Kind::highpass ? f.cutoff : f.high;
  if (!(top < nyquist))
    throw Refusal("--filter " + f.text + ": " + number(top) + " Hz is not below half the rate, " + number(nyquist) +
                  " Hz");
  const float dt = static_cast<float>(1.0 / rate);
  const filter::Design d = filter::design(f.kind, static_cast<float>(f.cutoff), static_cast<float>(f.low),
                                          static_cast<float>(f.high), static_cast<int16_t>(f.sections), dt);
  const double largest = filter::largestPoleMagnitude(d);
  // A pole on or outside the unit circle gives a response that does not die away. This depends on
  // the rate as well as the text, so parseFilter could not have found it.
  if (largest >= 1.0) {
    const bool oneCutoff = f.kind == filter::Kind::lowpass || f.kind == filter::Kind::highpass;
    throw Refusal("--filter " + f.text + " is unstable at " + number(rate) + " Hz: its largest pole magnitude is " +
                  number(largest) + "; use fewer sections" +
                  (oneCutoff ? " or a cutoff" : ", a wider band or cutoffs") + " further from half the sampling rate");
  }
  return d;
}

std::string unitName(const SpecanOptions& o, bool countsConverted) {
  if (o.unit) return *o.unit;
  // A --scale takes the values out of volts, so "V" stands only for converted counts that are not
  // rescaled.
  return countsConverted && !o.scale ? "V" : "unit";
}

}  // namespace specan
