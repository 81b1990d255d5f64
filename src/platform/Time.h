#pragma once
// Time on Linux: FILETIME and SYSTEMTIME conversions, the UTC clock, local time and the
// millisecond tick. The clock and the time zone can be replaced by tests.
#include <cstdint>
#include <functional>

#include "platform/Types.h"

namespace platform {

// 100 ns ticks between 1601-01-01 and 1970-01-01.
inline constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;

uint64_t FileTimeToU64(const FILETIME& ft);
FILETIME U64ToFileTime(uint64_t ticks);

// Replaces the UTC clock: the function returns 100 ns ticks since 1601. An empty function
// restores the system clock.
void SetClockForTesting(std::function<uint64_t()> clock);
// Replaces the local time zone by a fixed offset east of UTC in minutes; std::nullopt-like
// reset with ResetTimeZoneForTesting.
void SetTimeZoneOffsetForTesting(int minutesEast);
void ResetTimeZoneForTesting();
// Replaces the millisecond tick; an empty function restores the steady clock.
void SetTickForTesting(std::function<uint32_t()> tick);

}  // namespace platform

// Win32-shaped operations. Each returns FALSE on invalid input, as the system's would.
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft);
BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st);
void GetSystemTimeAsFileTime(FILETIME* ft);
void GetSystemTime(SYSTEMTIME* st);
void GetLocalTime(SYSTEMTIME* st);
// UTC to local time and back, through the (replaceable) time zone.
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);
// Milliseconds since an arbitrary start; 32-bit, wraps.
DWORD GetTickCount();
