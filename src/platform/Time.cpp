/*
 * Converts between calendar fields and 64-bit counts of 100 ns ticks since 1601, and reads the
 * clock, the time zone and the millisecond tick. Calendar conversions go through a day number,
 * with DaysFrom1601 and CivilFromDays as inverses of each other. GetLocalTime runs the whole
 * chain: clock, zone offset, then calendar fields. Each of the three sources has a replacement
 * that is looked at first, all under one mutex.
 */
#include "platform/Time.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <optional>

namespace platform {
namespace {

constexpr uint64_t kTicksPerMs = 10000ULL;
constexpr uint64_t kTicksPerDay = 86400ULL * 1000ULL * kTicksPerMs;

// Held while a replacement clock or tick runs, so such a function must not read the time or set a
// replacement through this code; the mutex is not recursive.
std::mutex g_seamLock;
std::function<uint64_t()> g_clock;
std::function<uint32_t()> g_tick;
std::optional<int> g_zoneMinutes;

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int64_t y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days since 1601-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFrom1601(int64_t y, int m, int d) {
  // January and February count as the end of the year before, which puts the leap day last in the
  // shifted year and keeps it out of the month formula.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 is the number of days before the month: 0 for
  // March, 31 for April, 61 for May.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
  // 2000-03-01, era is 5 and doe 0, so the result is 730485 - 719468 = 11017.
  const int64_t daysFrom1970 = era * 146097 + doe - 719468;
  return daysFrom1970 + 134774;  // 1601-01-01 .. 1970-01-01
}

void CivilFromDays(int64_t days1601, int64_t& y, int& m, int& d) {
  int64_t z = days1601 - 134774 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. On the era's last day, 146096, this is (146096
  // - 100 + 4 - 1) / 365 = 399; without the last term it would be 400, a year too many.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Months 0 to 9 are March to December; 10 and 11 are January and February, which belong to the
  // next calendar year, so the year is raised below.
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y += m <= 2;
}

uint64_t NowTicks() {
  {
    std::lock_guard lock(g_seamLock);
    if (g_clock) return g_clock();
  }
  using namespace std::chrono;
  const auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  return kFileTimeUnixEpoch + static_cast<uint64_t>(ns / 100);
}

// Offset of local time east of UTC in 100 ns ticks at the given UTC instant.
int64_t ZoneOffsetTicks(uint64_t utcTicks) {
  {
    std::lock_guard lock(g_seamLock);
    if (g_zoneMinutes) return static_cast<int64_t>(*g_zoneMinutes) * 60 * 10000000LL;
  }
  // localtime_r wants seconds since 1970, and it is asked about this very instant so that daylight
  // saving time is taken as it stood then.
  const int64_t secs = static_cast<int64_t>(utcTicks / 10000000ULL) -
                       static_cast<int64_t>(kFileTimeUnixEpoch / 10000000ULL);
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  // A time that cannot be converted is treated as UTC.
  if (!localtime_r(&t, &tm)) return 0;
  return static_cast<int64_t>(tm.tm_gmtoff) * 10000000LL;
}

}  // namespace

uint64_t FileTimeToU64(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME U64ToFileTime(uint64_t ticks) {
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

void SetClockForTesting(std::function<uint64_t()> clock) {
  std::lock_guard lock(g_seamLock);
  g_clock = std::move(clock);
}

void SetTimeZoneOffsetForTesting(int minutesEast) {
  std::lock_guard lock(g_seamLock);
  g_zoneMinutes = minutesEast;
}

void ResetTimeZoneForTesting() {
  std::lock_guard lock(g_seamLock);
  g_zoneMinutes.reset();
}

void SetTickForTesting(std::function<uint32_t()> tick) {
  std::lock_guard lock(g_seamLock);
  g_tick = std::move(tick);
}

}  // namespace platform

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
  if (!st || !ft) return FALSE;
  // The month is tested before DaysInMonth uses it as a table index, so the order matters. Years
  // from 1601 keep the day number from going negative, and wDayOfWeek is ignored.
  if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 ||
      st->wDay < 1 || st->wDay > platform::DaysInMonth(st->wYear, st->wMonth) ||
      st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
    return FALSE;
  }
  const int64_t days = platform::DaysFrom1601(st->wYear, st->wMonth, st->wDay);
  const uint64_t ms = ((static_cast<uint64_t>(st->wHour) * 60 + st->wMinute) * 60 + st->wSecond) *
                          1000ULL + st->wMilliseconds;
  *ft = platform::U64ToFileTime(static_cast<uint64_t>(days) * platform::kTicksPerDay +
                                ms * platform::kTicksPerMs);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
  if (!ft || !st) return FALSE;
  const uint64_t t = platform::FileTimeToU64(*ft);
  if (t > 0x7FFFFFFFFFFFFFFFULL) return FALSE;
  const int64_t days = static_cast<int64_t>(t / platform::kTicksPerDay);
  // Ticks below a whole millisecond are dropped, so converting there and back can lose up to 9999
  // ticks.
  const uint64_t msOfDay = (t % platform::kTicksPerDay) / platform::kTicksPerMs;
  int64_t y;
  int m, d;
  platform::CivilFromDays(days, y, m, d);
  st->wYear = static_cast<WORD>(y);
  st->wMonth = static_cast<WORD>(m);
  st->wDay = static_cast<WORD>(d);
  st->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  st->wHour = static_cast<WORD>(msOfDay / 3600000);
  st->wMinute = static_cast<WORD>(msOfDay / 60000 % 60);
  st->wSecond = static_cast<WORD>(msOfDay / 1000 % 60);
  st->wMilliseconds = static_cast<WORD>(msOfDay % 1000);
  return TRUE;
}

void GetSystemTimeAsFileTime(FILETIME* ft) { *ft = platform::U64ToFileTime(platform::NowTicks()); }

void GetSystemTime(SYSTEMTIME* st) {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  FileTimeToSystemTime(&ft, st);
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
  const uint64_t u = platform::FileTimeToU64(*utc);
  const int64_t off = platform::ZoneOffsetTicks(u);
  // A zone west of UTC could take an early time below zero, which an unsigned count would turn
  // into a huge one. At -60 minutes, times under 36,000,000,000 ticks are refused.
  if (off < 0 && static_cast<uint64_t>(-off) > u) return FALSE;
  *local = platform::U64ToFileTime(static_cast<uint64_t>(static_cast<int64_t>(u) + off));
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) {
  const uint64_t l = platform::FileTimeToU64(*local);
  const int64_t off = platform::ZoneOffsetTicks(l);
  // The offset is subtracted here, so it is a zone east of UTC that could pass below zero.
  if (off > 0 && static_cast<uint64_t>(off) > l) return FALSE;
  *utc = platform::U64ToFileTime(static_cast<uint64_t>(static_cast<int64_t>(l) - off));
  return TRUE;
}

void GetLocalTime(SYSTEMTIME* st) {
  FILETIME utc, local;
  GetSystemTimeAsFileTime(&utc);
  // UTC stands in when the shift is refused, so `local` is never read unset.
  if (!FileTimeToLocalFileTime(&utc, &local)) local = utc;
  FileTimeToSystemTime(&local, st);
}

DWORD GetTickCount() {
  {
    std::lock_guard lock(platform::g_seamLock);
    if (platform::g_tick) return platform::g_tick();
  }
  using namespace std::chrono;
  // The cast keeps the low 32 bits, which wrap after about 49.7 days. Unsigned subtraction still
  // gives the right interval over one wrap: 5 - 0xFFFFFFFB is 10.
  return static_cast<DWORD>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
