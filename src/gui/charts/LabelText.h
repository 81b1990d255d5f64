#pragma once
// Texts of scale labels: the marks in label lists and the formatting of numbers and times.
#include <string>

namespace Chart {

// One entry of a label list. A leading "-" makes the entry a minor tick without a label; a
// leading backslash is dropped and keeps what follows as text ("\-60" shows "-60").
struct ScaleLabel {
  std::string text;
  bool minor = false;
};
ScaleLabel ParseScaleLabel(const std::string& entry);

// The decimals that a tick step needs so that neighbouring labels differ (0.2 needs 1).
int DecimalsForStep(double step);
// A number in the "C" locale with a fixed count of decimals; "-0" is shown as "0".
std::string FormatNumber(double value, int decimals);
// A chart time by a pattern of yyyy, yy, mm, dd, hh, nn (minutes), ss and literal text.
std::string FormatDate(double chartTime, const std::string& pattern);

// A label by a format such as "{value|hh:nn:ss}" or "{value|2} mW": the text outside braces
// is kept, "{value}" is the value in its default form, and the part after "|" is a date
// pattern on a date scale or a count of decimals otherwise. An empty format gives the
// default form.
std::string FormatLabel(const std::string& format, double value, bool dateScale,
                        const std::string& defaultText);

}  // namespace Chart
