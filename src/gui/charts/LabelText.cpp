/*
 * Turns label-list entries, numbers and chart times into label text. FormatLabel copies the text
 * outside its fields and hands a "{value|...}" field to FormatDate on a date scale or to
 * FormatNumber otherwise. DecimalsForStep finds the count of decimals for a tick step, which
 * FormatNumber then takes. The functions keep no state, so they can be called in any order.
 */
#include "gui/charts/LabelText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gui/charts/Chart.h"

namespace Chart {

ScaleLabel ParseScaleLabel(const std::string& entry) {
  ScaleLabel label;
  if (!entry.empty() && entry[0] == '-') {
    label.minor = true;
    return label;
  }
  label.text = (!entry.empty() && entry[0] == '\\') ? entry.substr(1) : entry;
  return label;
}

int DecimalsForStep(double step) {
  step = std::fabs(step);
  // The negated comparison also catches NaN, which gives 0 decimals like a step of 0.
  if (!(step > 0) || !std::isfinite(step)) return 0;
  int decimals = 0;
  // Steps such as 0.25 need two decimals; stop at the precision a label can show.
  while (decimals < 10) {
    const double scaled = step * std::pow(10.0, decimals);
    // For 0.25 the scaled values are 0.25, 2.5 and 25; the third is whole, so the result is 2. The
    // tolerance absorbs the rounding of binary fractions and grows with the scaled value.
    if (std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled)) break;
    ++decimals;
  }
  return decimals;
}

std::string FormatNumber(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 15) decimals = 15;
  // The longest double has 309 digits before the point, so a sign, the point and 15 decimals still
  // fit.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  // A value that rounds to zero from below would show "-0".
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

std::string FormatDate(double chartTime, const std::string& pattern) {
  const CalendarTime c = calendarTime(chartTime);
  std::string out;
  char buffer[16];
  size_t i = 0;
  auto starts = [&](const char* token) {
    return pattern.compare(i, std::char_traits<char>::length(token), token) == 0;
  };
  while (i < pattern.size()) {
    // yyyy must be tried before yy, or a four-digit year would come out as two short ones.
    if (starts("yyyy")) {
      std::snprintf(buffer, sizeof buffer, "%04d", c.year);
      i += 4;
    } else if (starts("yy")) {
      std::snprintf(buffer, sizeof buffer, "%02d", c.year % 100);
      i += 2;
    } else if (starts("mm")) {
      std::snprintf(buffer, sizeof buffer, "%02d", c.month);
      i += 2;
    } else if (starts("dd")) {
      std::snprintf(buffer, sizeof buffer, "%02d", c.day);
      i += 2;
    } else if (starts("hh")) {
      std::snprintf(buffer, sizeof buffer, "%02d", c.hour);
      i += 2;
    } else if (starts("nn")) {
      std::snprintf(buffer, sizeof buffer, "%02d", c.minute);
      i += 2;
    } else if (starts("ss")) {
      std::snprintf(buffer, sizeof buffer, "%02d", c.second);
      i += 2;
    } else {
      // Other characters are copied byte by byte, so UTF-8 text passes through whole.
      buffer[0] = pattern[i];
      buffer[1] = '\0';
      ++i;
    }
    out += buffer;
  }
  return out;
}

std::string FormatLabel(const std::string& format, double value, bool dateScale,
                        const std::string& defaultText) {
  if (format.empty()) return defaultText;
  std::string out;
  size_t i = 0;
  while (i < format.size()) {
    const size_t open = format.find("{value", i);
    if (open == std::string::npos) {
      out += format.substr(i);
      break;
    }
    const size_t close = format.find('}', open);
    // A field without its closing brace is kept as text, up to the end of the format.
    if (close == std::string::npos) {
      out += format.substr(i);
      break;
    }
    out += format.substr(i, open - i);
    // "{value" has six characters: "{value|2}" leaves "|2" here and "{value}" leaves nothing.
    const std::string field = format.substr(open + 6, close - open - 6);
    if (field.empty()) {
      out += defaultText;
    } else if (field[0] == '|') {
      const std::string pattern = field.substr(1);
      if (dateScale) {
        out += FormatDate(value, pattern);
      } else {
        out += FormatNumber(value, std::atoi(pattern.c_str()));
      }
    } else {
      // Not a field of ours: keep it as text.
      out += format.substr(open, close - open + 1);
    }
    i = close + 1;
  }
  return out;
}

}  // namespace Chart
