// Time of day with hundredths, and the elapsed time of a run.
#pragma once

#include <cstdint>
#include <string>

namespace spectrum {

/// Hour, minute, second and hundredths, as the clock gives them.
struct TimeOfDay {
  int16_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

/// The local time of day now.
TimeOfDay now();
/// Elapsed time from start to end, field by field with borrows; wraps past midnight once.
TimeOfDay elapsed(const TimeOfDay& start, TimeOfDay end);
/// The time as hh:mm:ss.hh (each field I2.2).
std::string formatTime(const TimeOfDay& t);

}  // namespace spectrum
