// The time of day with hundredths and the elapsed time of a run.
#include "clock.h"

#include <ctime>

#include "common/fields.h"

namespace spectrum {

TimeOfDay now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
  localtime_r(&ts.tv_sec, &local);
  TimeOfDay t;
  t.hour = static_cast<int16_t>(local.tm_hour);
  t.minute = static_cast<int16_t>(local.tm_min);
  t.second = static_cast<int16_t>(local.tm_sec);
  // Integer division drops the remainder, so 999999999 ns gives 99 and the value always fits two
  // digits.
  t.hundredths = static_cast<int16_t>(ts.tv_nsec / 10000000);
  return t;
}

// Works from the smallest field up, each borrow taken from the next field of end, which is a copy,
// so the caller's time stays as it was. From 23:59:58.90 to 00:00:01.20: 120 - 90 = 30, 60 - 58 =
// 2, 59 - 59 = 0, 23 - 23 = 0, giving 00:00:02.30.
TimeOfDay elapsed(const TimeOfDay& start, TimeOfDay end) {
  TimeOfDay d;
  if (end.hundredths < start.hundredths) {
    end.hundredths = static_cast<int16_t>(end.hundredths + 100);
    end.second = static_cast<int16_t>(end.second - 1);
  }
  d.hundredths = static_cast<int16_t>(end.hundredths - start.hundredths);
  // The borrow above can leave second at -1; the comparison then holds and turns it into 59.
  if (end.second < start.second) {
    end.second = static_cast<int16_t>(end.second + 60);
    end.minute = static_cast<int16_t>(end.minute - 1);
  }
  d.second = static_cast<int16_t>(end.second - start.second);
  if (end.minute < start.minute) {
    end.minute = static_cast<int16_t>(end.minute + 60);
    end.hour = static_cast<int16_t>(end.hour - 1);
  }
  d.minute = static_cast<int16_t>(end.minute - start.minute);
  // Whole days are lost: a span of 25 hours comes out as 1 hour.
  if (end.hour < start.hour) end.hour = static_cast<int16_t>(end.hour + 24);
  d.hour = static_cast<int16_t>(end.hour - start.hour);
  return d;
}

std::string formatTime(const TimeOfDay& t) {
  return fields::formatI(t.hour, 2, 2) + ":" + fields::formatI(t.minute, 2, 2) + ":" + fields::formatI(t.second, 2, 2) +
         "." + fields::formatI(t.hundredths, 2, 2);
}

}  // namespace spectrum
