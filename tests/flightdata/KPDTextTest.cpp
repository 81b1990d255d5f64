// The row formatting of the exports gives exactly what the C formats of the export files give.
#include <gtest/gtest.h>

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "flightdata/KPD_Text.h"
#include "flightdata/KRDRead.h"

namespace {

// Builds the string from the end pointer that Fixed returns, so the test needs no terminating
// zero. The longest text here, -FLT_MAX with six decimals, has 47 characters.
std::string Ours(double v, int decimals) {
  char out[128];
  char* end = kpdtext::Fixed(out, v, decimals);
  return std::string(out, end);
}

std::string C(const char* format, double v) {
  char out[128];
  std::snprintf(out, sizeof out, format, v);
  return out;
}

TEST(KpdTextTest, FixedPointMatchesTheCLibrary) {
  // The list gathers the cases where a hand-written formatter can part from printf: ties such as
  // 0.5, 1.5 and 2.5, the sign of a negative zero or of a value that rounds to zero, magnitudes on
  // both sides of the signed 64-bit limit (9.1e18 and 1e19), infinities and NaNs of either sign.
  const double values[] = {0.0,
                           -0.0,
                           0.4,
                           -0.4,
                           0.5,
                           -0.5,
                           1.5,
                           2.5,
                           -2.5,
                           49.999998,
                           50.5,
                           -20.0049,
                           4095.0,
                           1e15 + 0.5,
                           9.1e18,
                           -9.1e18,
                           1e19,
                           static_cast<double>(FLT_MAX),
                           -static_cast<double>(FLT_MAX),
                           static_cast<double>(std::numeric_limits<float>::denorm_min()),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN(),
                           static_cast<double>(0.1f),
                           static_cast<double>(9.37e-5f),
                           static_cast<double>(-0.00042f),
                           static_cast<double>(0.969304f),
                           120.0,
                           static_cast<double>(2047.0000001f)};
  for (double v : values) {
    EXPECT_EQ(Ours(v, 0), C("%.0f", v)) << v;
    EXPECT_EQ(Ours(v, 6), C("%f", v)) << v;
  }
  // A sweep of single-precision quotients such as the sensor conversions give.
  for (int raw = -2048; raw < 2048; raw += 7) {
    // The quotient is computed in double, rounded to float and widened again, so it carries
    // single-precision error. Steps of 7 from -2048 end exactly on 2047, which covers both ends of
    // the 12-bit range.
    const double v = static_cast<double>(static_cast<float>(raw / static_cast<double>(40.74f)));
    EXPECT_EQ(Ours(v, 0), C("%.0f", v)) << raw;
  }
}

TEST(KpdTextTest, IntegersAndHexMatchTheCLibrary) {
  const int64_t values[] = {
      0, 1, -1, 9, 10, 99, 100, 4095, -2048, 2147483647, -2147483647 - 1, 4294967295LL};
  for (int64_t v : values) {
    char out[64], want[64];
    // The narrowing gives each entry a signed and an unsigned reading: 4294967295 becomes -1 as
    // int32_t, and -2048 becomes 0xFFFFF800 as uint32_t.
    const auto i32 = static_cast<int32_t>(v);
    const auto u32 = static_cast<uint32_t>(v);
    std::snprintf(want, sizeof want, "%d", i32);
    EXPECT_EQ(std::string(out, kpdtext::Int32(out, i32)), want);
    std::snprintf(want, sizeof want, "%u", u32);
    EXPECT_EQ(std::string(out, kpdtext::UInt32(out, u32)), want);
    std::snprintf(want, sizeof want, "0x%08X", u32);
    EXPECT_EQ(std::string(out, kpdtext::Hex8(out, u32)), want);
    // The factor spreads the small values over both 32-bit halves. For 4294967295 the product is
    // 2^64 - 1, the largest value UInt64 can be given.
    const uint64_t u64 = static_cast<uint64_t>(v) * 0x100000001ULL;
    std::snprintf(want, sizeof want, "%" PRIu64, u64);
    EXPECT_EQ(std::string(out, kpdtext::UInt64(out, u64)), want);
  }
}

TEST(KpdTextTest, TimeOfDayMatchesTheCalendarConversion) {
  // KRDTIME values: 50 ns ticks since 1601; around midnight, with sub-millisecond parts.
  const uint64_t day = 2ULL * 864000000000ULL;
  // A FILETIME counts 100 ns, hence the doubling. One millisecond is 20000 ticks, so 19999 is the
  // last tick of the first millisecond and 20000 the first of the second.
  const uint64_t base = 2ULL * 128160235200000000ULL;  // 2007-02-15 14:32:00
  const uint64_t values[] = {0,
                             1,
                             19999,
                             20000,
                             base,
                             base + 1,
                             base + 19999,
                             base + 123456789,
                             (base / day + 1) * day - 1,
                             (base / day + 1) * day,
                             0x7FFFFFFFFFFFFFFFULL};
  for (uint64_t t : values) {
    SYSTEMTIME st;
    // The reader's own conversion to calendar fields supplies the expected text, so the two ways
    // of getting a time of day are held to the same result.
    CKRDRead::KrdTimeToSystemTime(t, &st);
    char want[32];
    std::snprintf(want, sizeof want, "%02hu:%02hu:%02hu.%03hu", st.wHour, st.wMinute, st.wSecond,
                  st.wMilliseconds);
    char out[32];
    EXPECT_EQ(std::string(out, kpdtext::TimeOfDay(out, t)), want) << t;
  }
}

}  // namespace
