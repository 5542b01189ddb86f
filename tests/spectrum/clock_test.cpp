// The elapsed time of a run, field by field with borrows from the end time,
// and the hh:mm:ss.hh layout of the time lines. Expected values by hand.
#include <gtest/gtest.h>

#include <string>

#include "setup/clock.h"

namespace {

using spectrum::TimeOfDay;

TimeOfDay t(int h, int m, int s, int c) {
  TimeOfDay r;
  r.hour = static_cast<int16_t>(h);
  r.minute = static_cast<int16_t>(m);
  r.second = static_cast<int16_t>(s);
  r.hundredths = static_cast<int16_t>(c);
  return r;
}

TEST(ClockTest, ElapsedWithBorrows) {
  struct Case {
    TimeOfDay start, end;
    const char* elapsed;
  };
  const Case cases[] = {
      {t(23, 59, 59, 90), t(0, 0, 1, 5), "00:00:01.15"},  // past midnight, every field borrows
      {t(10, 20, 30, 40), t(10, 20, 30, 40), "00:00:00.00"},
      {t(1, 2, 3, 4), t(5, 6, 7, 8), "04:04:04.04"},    // no borrow
      {t(0, 0, 0, 50), t(0, 0, 1, 49), "00:00:00.99"},  // hundredths borrow a second
      {t(12, 59, 59, 99), t(13, 0, 0, 0), "00:00:00.01"},
      {t(10, 45, 30, 0), t(11, 15, 10, 0), "00:29:40.00"},  // seconds and minutes borrow
      {t(10, 30, 0, 0), t(9, 30, 0, 0), "23:00:00.00"},     // hours wrap once
      {t(0, 0, 0, 0), t(23, 59, 59, 99), "23:59:59.99"},
      {t(22, 10, 5, 0), t(1, 5, 10, 0), "02:55:05.00"},
  };
  for (const Case& c : cases) {
    TimeOfDay start = c.start, end = c.end;
    EXPECT_EQ(spectrum::formatTime(spectrum::elapsed(start, end)), c.elapsed)
        << spectrum::formatTime(c.start) << " to " << spectrum::formatTime(c.end);
  }
}

TEST(ClockTest, TimeLayout) {
  EXPECT_EQ(spectrum::formatTime(t(1, 2, 3, 4)), "01:02:03.04");
  EXPECT_EQ(spectrum::formatTime(t(23, 59, 59, 99)), "23:59:59.99");
  EXPECT_EQ(spectrum::formatTime(t(0, 0, 0, 0)), "00:00:00.00");
}

TEST(ClockTest, NowIsATimeOfDay) {
  TimeOfDay n = spectrum::now();
  EXPECT_GE(n.hour, 0);
  EXPECT_LE(n.hour, 23);
  EXPECT_GE(n.minute, 0);
  EXPECT_LE(n.minute, 59);
  EXPECT_GE(n.second, 0);
  EXPECT_LE(n.second, 60);
  EXPECT_GE(n.hundredths, 0);
  EXPECT_LE(n.hundredths, 99);
}

}  // namespace
