// The whole-microsecond rule of the sampling interval.
#include "interval.h"

#include <cmath>
#include <cstdio>

namespace dataimport {

// Works out which sampling rates have a whole-microsecond interval and words the messages for
// those that have none. The interval is 10^6 / rate, and wholeInterval accepts it within a part in
// 10^9 of a whole number that is at least 1 and fits an int32_t. nonWholeIntervalMessage draws on
// the rest: errorText weighs the two neighbouring intervals and suggestedRate supplies the rate to
// resample to.
std::optional<int32_t> wholeInterval(double rate) {
  if (!(rate > 0)) return std::nullopt;
  double micros = 1e6 / rate;
  double nearest = std::round(micros);
  if (nearest < 1 || nearest > 2147483647.0) return std::nullopt;
  if (std::fabs(micros - nearest) > 1e-9 * nearest) return std::nullopt;
  return static_cast<int32_t>(nearest);
}

std::optional<std::string> intervalOutOfRange(double rate) {
  const double micros = 1e6 / rate;
  char text[160];
  // Negated so that NaN is turned down as well.
  if (!(micros <= 2147483647.0)) {
    std::snprintf(text, sizeof text, "the interval %.6g us does not fit a data file: at most 2147483647 us", micros);
    return std::string(text);
  }
  // From 0.5 us upward rounding still reaches 1 us, so such rates pass here.
  if (micros < 0.5) {
    std::snprintf(text, sizeof text, "the interval %.6g us is shorter than the 1 us a data file holds at least",
                  micros);
    return std::string(text);
  }
  return std::nullopt;
}

double frequencyErrorPercent(double rate, int32_t micros) {
  return (1e6 / (rate * static_cast<double>(micros)) - 1.0) * 100.0;
}

double suggestedRate(double rate) {
  // For 44100 Hz the search starts at 22 us and stops at 20, the first divisor of 10^6, giving
  // 50000 Hz. Above 1 MHz the limit is 0, the loop does not run and 10^6 is returned.
  int32_t limit = static_cast<int32_t>(std::floor(1e6 / rate));
  for (int32_t micros = limit; micros >= 1; --micros)
    if (1000000 % micros == 0) return 1e6 / micros;
  return 1e6;
}

std::string rateText(double rate) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g Hz", rate);
  return text;
}

namespace {

std::string errorText(double rate, int32_t micros) {
  double error = frequencyErrorPercent(rate, micros);
  char text[96];
  std::snprintf(text, sizeof text, "%d us puts every frequency %.3g%% %s", micros, std::fabs(error),
                error < 0 ? "low" : "high");
  return text;
}

}  // namespace

std::string nonWholeIntervalMessage(double rate) {
  double micros = 1e6 / rate;
  int32_t below = static_cast<int32_t>(std::floor(micros));
  int32_t above = below + 1;
  // For 44100 Hz this picks 23 over 22. A tie goes to the longer interval, as with lround in
  // planInterval, and so does an interval under 1 us, where `below` is 0.
  int32_t nearest = micros - below < above - micros && below >= 1 ? below : above;
  char head[128];
  std::snprintf(head, sizeof head,
                "the interval 10^6 / %s = %.6g us is not a whole number of microseconds: ", rateText(rate).c_str(),
                micros);
  std::string text = head;
  if (below >= 1) text += errorText(rate, below) + ", ";
  text += errorText(rate, above) + ". ";
  double target = suggestedRate(rate);
  char ways[160];
  std::snprintf(ways, sizeof ways,
                "Use --resample %.10g (%d us) to convert the samples, or --round-interval to store %d us", target,
                static_cast<int>(std::lround(1e6 / target)), nearest);
  return text + ways;
}

}  // namespace dataimport
