// The sampling interval of a data file, in whole microseconds: exact when
// 10^6 / rate is whole, else refused, resampled or knowingly rounded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dataimport {

/// The whole-microsecond interval of a rate, when 10^6 / rate is one
/// (within a part in 10^9, for rates derived from a time column).
std::optional<int32_t> wholeInterval(double rate);

/// Why the interval of a rate cannot be stored in a data file's header at all
/// (longer than 2147483647 us, or shorter than half a microsecond); none when it can.
std::optional<std::string> intervalOutOfRange(double rate);

/// The frequency error, in percent, of storing `micros` for `rate`: the
/// listed frequencies are 10^6 / (rate × micros) times the true ones.
double frequencyErrorPercent(double rate, int32_t micros);

/// The rate at or above `rate` whose interval is a whole divisor of 10^6 µs
/// (a whole number of Hz), for the suggestion of --resample.
double suggestedRate(double rate);

/// The refusal of a rate whose interval is not whole: the rate, the two
/// nearest intervals with the error each causes, and the two ways out.
std::string nonWholeIntervalMessage(double rate);

/// A rate as the messages show it: "48000 Hz", "44100.5 Hz".
std::string rateText(double rate);

}  // namespace dataimport
