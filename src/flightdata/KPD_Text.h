#pragma once
// Number and time formatting for the export rows, written straight into the output buffer.
// Each gives exactly the characters of the C formats the export files are specified in (noted
// beside each), in the "C" locale whatever the global one, without the cost of a general
// printf: the rows are written once per particle.
#include <charconv>
#include <cmath>
#include <cstdint>

namespace kpdtext {

// Space a number may take: the longest 64-bit decimal, or a fixed-point float up to FLT_MAX
// with six decimals ("%f" of 3.4e38 has 39 digits before the point).
inline constexpr size_t kNumberRoom = 64;

inline char* TwoDigits(char* out, unsigned v) {
  out[0] = static_cast<char>('0' + v / 10 % 10);
  out[1] = static_cast<char>('0' + v % 10);
  return out + 2;
}

inline char* ThreeDigits(char* out, unsigned v) {
  out[0] = static_cast<char>('0' + v / 100 % 10);
  return TwoDigits(out + 1, v % 100);
}

// "%I64u"
inline char* UInt64(char* out, uint64_t v) { return std::to_chars(out, out + kNumberRoom, v).ptr; }
// "%d", "%I32d"
inline char* Int32(char* out, int32_t v) { return std::to_chars(out, out + kNumberRoom, v).ptr; }
// "%u", "%I32u"
inline char* UInt32(char* out, uint32_t v) { return std::to_chars(out, out + kNumberRoom, v).ptr; }

// "0x%08X"
inline char* Hex8(char* out, uint32_t v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out[0] = '0';
  out[1] = 'x';
  for (int i = 0; i < 8; ++i) out[2 + i] = kDigits[(v >> (28 - 4 * i)) & 0xF];
  return out + 10;
}

// "%.0f" and "%f" of a float (passed to printf as a double). Infinities and NaN are written
// as the C library writes them.
inline char* Fixed(char* out, double v, int decimals) {
  if (decimals == 0 && v > -9.2e18 && v < 9.2e18) {
    // A whole number: the value rounded in the current rounding mode, as the C library rounds
    // it, with the sign kept also for a result of zero ("-0" for -0.4 and for -0.0).
    const double r = std::nearbyint(v);
    if (std::signbit(v)) {
      *out++ = '-';
      return UInt64(out, static_cast<uint64_t>(-r));
    }
    return UInt64(out, static_cast<uint64_t>(r));
  }
  if (v != v) {
    // NaN: "nan", or "-nan" when its sign bit is set.
    const bool negative = std::signbit(v);
    const char* text = negative ? "-nan" : "nan";
    while (*text) *out++ = *text++;
    return out;
  }
  return std::to_chars(out, out + kNumberRoom, v, std::chars_format::fixed, decimals).ptr;
}

// The UTC time of day of a KRDTIME (50 ns ticks) as "%02hu:%02hu:%02hu.%03hu" of its
// calendar time, milliseconds truncated as the calendar conversion truncates them.
inline constexpr uint64_t kTicksPerDay100ns = 864000000000ULL;

inline char* TimeOfDay(char* out, uint64_t krdTime) {
  const uint64_t ticks = krdTime >> 1;
  const auto ms = static_cast<unsigned>((ticks % kTicksPerDay100ns) / 10000);
  out = TwoDigits(out, ms / 3600000);
  *out++ = ':';
  out = TwoDigits(out, ms / 60000 % 60);
  *out++ = ':';
  out = TwoDigits(out, ms / 1000 % 60);
  *out++ = '.';
  return ThreeDigits(out, ms % 1000);
}

inline char* Copy(char* out, const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = text[i];
  return out + n;
}

template <size_t N>
inline char* Literal(char* out, const char (&text)[N]) {
  return Copy(out, text, N - 1);
}

}  // namespace kpdtext
