/*
 * Checks the conversion between calendar fields and counts of 100-nanosecond ticks since 1601, in
 * both directions. Fixed dates pin the absolute values, a sweep over the whole range checks that
 * the two directions agree, and bad fields must be refused. Clock, time zone and tick counter are
 * replaced by fixed values for some tests and put back at the end of each, since they are shared
 * by the whole process.
 */
#include <gtest/gtest.h>

#include "platform/Time.h"

namespace {

// The weekday is left at zero, so conversions must work from the date alone and the expected
// weekday is kept separately.
SYSTEMTIME St(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(s);
  st.wMilliseconds = static_cast<WORD>(ms);
  return st;
}

// The weekday counts from Sunday as 0, so 1601-01-01, a Monday, has 1.
struct KnownTime {
  SYSTEMTIME st;
  uint64_t ticks;
  int dayOfWeek;
};

// Tick values worked out by hand: days since 1601 x 864000000000 plus the time of day.
const KnownTime kKnown[] = {
    {St(1601, 1, 1), 0ULL, 1},
    {St(1970, 1, 1), 116444736000000000ULL, 4},
    {St(2007, 2, 15, 10, 0, 0), 128160072000000000ULL, 4},
    // 2000 is a leap year: 2000-02-29 is day 145790 since 1601.
    {St(2000, 2, 29), 145790ULL * 864000000000ULL, 2},
    // 1900 is not: 1900-03-01 is day 109266.
    {St(1900, 3, 1), 109266ULL * 864000000000ULL, 4},
    // The last millisecond of a day.
    {St(2007, 2, 15, 23, 59, 59, 999), 128160072000000000ULL + (14 * 3600 - 1) * 10000000ULL + 9990000ULL, 4},
    // The last representable day.
    {St(30827, 12, 31, 23, 59, 59, 999), 0x7FFF35F4F06C58F0ULL, 5},
};

TEST(TimeConversion, KnownDatesBothWays) {
  for (const auto& k : kKnown) {
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&k.st, &ft)) << k.st.wYear;
    EXPECT_EQ(platform::FileTimeToU64(ft), k.ticks) << k.st.wYear << "-" << k.st.wMonth;
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, k.st.wYear);
    EXPECT_EQ(back.wMonth, k.st.wMonth);
    EXPECT_EQ(back.wDay, k.st.wDay);
    EXPECT_EQ(back.wHour, k.st.wHour);
    EXPECT_EQ(back.wMinute, k.st.wMinute);
    EXPECT_EQ(back.wSecond, k.st.wSecond);
    EXPECT_EQ(back.wMilliseconds, k.st.wMilliseconds);
    EXPECT_EQ(back.wDayOfWeek, k.dayOfWeek) << k.st.wYear;
  }
}

TEST(TimeConversion, RoundTripsEveryDayAcrossCenturies) {
  // Every 37th day from 1601 to 30827 converts back to itself.
  for (uint64_t day = 0; day <= 10674941ULL; day += 37) {
    // The added time is 12.3456789 seconds. SYSTEMTIME holds whole milliseconds, so 12.345 seconds
    // come back, which is 123450000 ticks.
    FILETIME ft = platform::U64ToFileTime(day * 864000000000ULL + 123456789ULL);
    SYSTEMTIME st{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    FILETIME again{};
    ASSERT_TRUE(SystemTimeToFileTime(&st, &again)) << day;
    ASSERT_EQ(platform::FileTimeToU64(again), day * 864000000000ULL + 123450000ULL);
  }
}

TEST(TimeConversion, InvalidFieldsAreRefused) {
  // Each entry breaks one limit: the year range, month, day for that month and year, hour, minute,
  // second or millisecond. The 29th of February is tried in an ordinary year and in 1900, which
  // the century rule excludes.
  const SYSTEMTIME bad[] = {
      St(1600, 12, 31), St(30828, 1, 1), St(2007, 13, 1), St(2007, 0, 1),
      St(2007, 2, 29),  St(1900, 2, 29), St(2007, 4, 31), St(2007, 1, 0),
      St(2007, 1, 1, 24), St(2007, 1, 1, 0, 60), St(2007, 1, 1, 0, 0, 60),
      St(2007, 1, 1, 0, 0, 0, 1000),
  };
  for (const auto& st : bad) {
    FILETIME ft{};
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft))
        << st.wYear << "-" << st.wMonth << "-" << st.wDay << " " << st.wHour;
  }
  // The second field is the high half. Its top bit makes the 64-bit count negative when read as
  // signed, and such a time is refused.
  FILETIME negative{0, 0x80000000u};
  SYSTEMTIME st{};
  EXPECT_FALSE(FileTimeToSystemTime(&negative, &st));
}

TEST(TimeConversion, ClockAndZoneSeams) {
  platform::SetClockForTesting([] { return 128160072000000000ULL; });
  // The offset is in minutes and is added to UTC, so 10:00 becomes 11:00 local time.
  platform::SetTimeZoneOffsetForTesting(60);
  SYSTEMTIME utc{}, local{};
  GetSystemTime(&utc);
  GetLocalTime(&local);
  EXPECT_EQ(utc.wHour, 10);
  EXPECT_EQ(local.wHour, 11);
  platform::SetClockForTesting({});
  platform::ResetTimeZoneForTesting();
  // Reading the time again shows that the real clock is back in use.
  GetSystemTime(&utc);
  EXPECT_GE(utc.wYear, 2024);
}

TEST(TickCount, DifferencesSurviveAWrap) {
  platform::SetTickForTesting([] { return 0x00000010u; });
  const DWORD start = 0xFFFFFFF0u;
  // Unsigned subtraction works modulo 2 to the 32nd: 16 ticks up to the wrap and 16 after it give
  // 0x20, although the later count is the smaller number.
  EXPECT_EQ(GetTickCount() - start, 0x20u);
  platform::SetTickForTesting({});
}

}  // namespace
