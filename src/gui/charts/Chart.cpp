#include "gui/charts/Chart.h"

#include <cmath>
#include <cstdint>

namespace Chart {
namespace {

// Days since 0001-01-01 of a date of the proleptic Gregorian calendar (March-based year, so
// that the leap day falls at the end of it).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 0000-03-01 is day 0 of era 0; 0001-01-01 lies 306 days after it.
  return era * 146097 + doe - 306;
}

void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  const int64_t z = days + 306;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp + (mp < 10 ? 3 : -9);
  year = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  month = static_cast<int>(m);
  day = static_cast<int>(d);
}

}  // namespace

int CrossShape(double armWidth) {
  if (!(armWidth > 0)) armWidth = 0.5;
  if (armWidth > 1) armWidth = 1;
  const int width = static_cast<int>(std::lround(armWidth * 4096));
  return (width << 12) | CrossSymbol;
}

double chartTime(int year, int month, int day, int hour, int minute, int second) {
  const int64_t days = DaysFromCivil(year, month, day);
  return static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
}

CalendarTime calendarTime(double t) {
  CalendarTime c{1, 1, 1, 0, 0, 0, 0};
  if (!std::isfinite(t)) return c;
  const double ms = std::round(t * 1000.0);
  // Far outside the calendar nothing sensible can be shown; keep the arithmetic defined.
  if (ms < 0 || ms > 3.0e17) return c;
  const auto total = static_cast<int64_t>(ms);
  const int64_t days = total / 86400000;
  int64_t rest = total % 86400000;
  CivilFromDays(days, c.year, c.month, c.day);
  c.hour = static_cast<int>(rest / 3600000);
  rest %= 3600000;
  c.minute = static_cast<int>(rest / 60000);
  rest %= 60000;
  c.second = static_cast<int>(rest / 1000);
  c.millisecond = static_cast<int>(rest % 1000);
  return c;
}

}  // namespace Chart
