/*
 * Turns a value range or a list of categories into pixel positions, ticks and a drawn axis. The
 * setters merely store what is wanted; layout then settles the bounds and pixel ends and builds
 * the tick list from them. Painting walks that stored list and computes no values, so layout has
 * to run after a change of scale or labels and before paint. The tick makers share one
 * value-to-pixel conversion, which is valid only once bounds and pixel ends are set.
 */
#include "gui/charts/Axis.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <cmath>

#include "gui/charts/BaseChart.h"
#include "gui/charts/LabelText.h"

namespace {

// More ticks than this cannot be told apart on any axis; a step that would make more is
// replaced by one of the axis's own.
constexpr int kMaxTicks = 2000;

// NaN, the infinities and any size from Chart::NoValue upwards count as no value, whatever the
// sign. A major step of this kind switches the ticks off.
bool IsNoValue(double v) { return !std::isfinite(v) || std::fabs(v) >= Chart::NoValue; }

// Finds the smallest step of 1, 2, 5 or 10 times a power of ten that needs no more than
// `maxIntervals` steps. A range of 95 in 8 intervals gives raw 11.875 and magnitude 10; 10 is too
// small, so the step is 20. A range that is not positive gives 1.
double NiceStep(double range, double maxIntervals) {
  if (!(range > 0) || !(maxIntervals >= 1)) return range > 0 ? range : 1;
  const double raw = range / maxIntervals;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    // The small allowance keeps a raw step of 20.00000001, which is 20 but for rounding, from
    // jumping to 50.
    if (m * magnitude >= raw * (1 - 1e-9)) return m * magnitude;
  }
  return 10 * magnitude;
}

// The pixel a position falls in; a hair is added so that a tick computed as 353.99999999 lies
// in pixel 354 like its neighbours.
int PixelAt(double p) { return static_cast<int>(std::floor(p + 1e-6)); }

// Steps of 0.1 up from -0.3 can end a hair away from zero. Such a value becomes an exact 0, so its
// label is not made from the rounding error.
double SnapZero(double v, double step) { return std::fabs(v) < std::fabs(step) * 1e-9 ? 0 : v; }

}  // namespace

Mark::Mark(double value, int lineColor, std::string text, std::string font, double fontSize)
    : m_value(value),
      m_lineColor(lineColor),
      m_label(0, 0, std::move(text), std::move(font), fontSize, Chart::TextColor, Chart::TopLeft, 0,
              false) {}

Axis::Axis() {
  m_labelStyle.setStyle("normal", 8, Chart::TextColor, 0);
  m_title.setStyle("normal", 8, Chart::TextColor, 0);
}

Axis::~Axis() = default;

// Also the base of the other scale setters: it clears the label and category modes, so they call
// it first and set their own mode afterwards. The label lists themselves are kept, and the limits
// are not checked until layout.
void Axis::setLinearScale(double lower, double upper, double majorTickInc, double minorTickInc) {
  m_scale = Scale::Linear;
  m_setLower = lower;
  m_setUpper = upper;
  m_majorStep = majorTickInc;
  m_minorStep = minorTickInc;
  m_labelledScale = false;
  m_categories = false;
}

void Axis::setLinearScale(double lower, double upper, const std::vector<std::string>& labels) {
  setLinearScale(lower, upper, 0, 0);
  m_scaleLabels = labels;
  // Set after the call above, which clears it.
  m_labelledScale = true;
}

void Axis::setLogScale(double lower, double upper, double majorTickInc, double minorTickInc) {
  setLinearScale(lower, upper, majorTickInc, minorTickInc);
  m_scale = Scale::Log;
}

void Axis::setDateScale(double lower, double upper, double majorTickInc, double minorTickInc) {
  setLinearScale(lower, upper, majorTickInc, minorTickInc);
  m_scale = Scale::Date;
}

// Category mode takes precedence over m_scale in layout. It lasts until one of the scale setters
// is called.
TextBox* Axis::setLabels(const std::vector<std::string>& labels) {
  m_categoryLabels = labels;
  m_categories = true;
  m_scale = Scale::Automatic;
  m_labelledScale = false;
  return &m_labelStyle;
}

TextBox* Axis::setLabelStyle(const std::string& font, double fontSize, int fontColor,
                             double fontAngle) {
  m_labelStyle.setStyle(font, fontSize, fontColor, fontAngle);
  return &m_labelStyle;
}

TextBox* Axis::setTitle(const std::string& text, const std::string& font, double fontSize,
                        int fontColor) {
  m_title.setText(text);
  m_title.setStyle(font, fontSize, fontColor, 0);
  return &m_title;
}

void Axis::setColors(int axisColor, int labelColor, int titleColor, int tickColor) {
  m_axisColor = axisColor;
  m_labelStyle.setFontColor(labelColor);
  // -1 leaves the title's colour alone, whereas a `tickColor` of -1 is stored and makes the ticks
  // follow the axis colour in paint.
  if (titleColor != -1) m_title.setFontColor(titleColor);
  m_tickColor = tickColor;
}

void Axis::setTickColor(int majorTickColor, int minorTickColor) {
  m_tickColor = majorTickColor;
  m_minorTickColor = minorTickColor;
}

void Axis::addZone(double startValue, double endValue, int color) {
  m_zones.push_back({startValue, endValue, color});
}

// The axis owns the mark. Each one is allocated by itself, so the returned pointer stays valid
// when the vector grows.
Mark* Axis::addMark(double value, int lineColor, const std::string& text, const std::string& font,
                    double fontSize) {
  m_marks.push_back(std::make_unique<Mark>(value, lineColor, text, font, fontSize));
  return m_marks.back().get();
}

void Axis::layout(double startPixel, double endPixel, bool haveData, double dataMin, double dataMax,
                  bool includeZero, bool vertical) {
  m_startPixel = startPixel;
  m_endPixel = endPixel;
  const double length = std::fabs(endPixel - startPixel);
  if (hasCategories()) {
    // Category i sits at value i with half a slot on either side. Four categories run from -0.5 to
    // 3.5, so on 400 pixels the first is centred at 50.
    m_lower = -0.5;
    m_upper = categoryCount() - 0.5;
  } else if (m_scale == Scale::Automatic) {
    // Without data the axis covers 0 to 1; equal extremes are widened by 1 below, so that the
    // range cannot be zero.
    double lo = haveData ? dataMin : 0;
    double hi = haveData ? dataMax : 1;
    if (includeZero) {
      lo = std::min(lo, 0.0);
      hi = std::max(hi, 0.0);
    }
    if (!(hi > lo)) hi = lo + 1;
    // The bounds are widened to whole steps. Data from 3 to 97 on a horizontal axis of 400 pixels
    // allows 8 intervals, which gives step 20 and bounds 0 and 100. The spacings are those
    // makeTicks uses for a linear axis.
    const double step = NiceStep(hi - lo, std::max(1.0, length / (vertical ? 25.0 : 50.0)));
    m_lower = std::floor(lo / step) * step;
    m_upper = std::ceil(hi / step) * step;
  } else if (m_scale == Scale::Log) {
    double lo = m_setLower;
    double hi = m_setUpper;
    if (!std::isfinite(hi) || hi <= 0) hi = 1;
    // A log axis cannot start at zero; it then starts at 1, or a decade below its top.
    if (!std::isfinite(lo) || lo <= 0) lo = hi > 1 ? 1 : hi / 10;
    // A top at or below the bottom moves to a decade above it: 100 to 50 becomes 100 to 1000.
    if (!(hi > lo)) hi = lo * 10;
    m_lower = lo;
    m_upper = hi;
  } else {
    // Linear and date scales keep finite limits as given, without rounding to steps. Limits in the
    // wrong order give a range of 1 from the lower one: 10 to 5 becomes 10 to 11.
    double lo = std::isfinite(m_setLower) ? m_setLower : 0;
    double hi = std::isfinite(m_setUpper) ? m_setUpper : lo + 1;
    if (!(hi > lo)) hi = lo + 1;
    m_lower = lo;
    m_upper = hi;
  }
  // Comes last because the ticks need the final bounds and pixel ends.
  makeTicks(vertical);
}

// Gives callers the same rounding that paint uses for ticks, so that their drawing can line up
// with it.
int Axis::PixelOf(double position) { return PixelAt(position); }

// Uses the half-slot bounds of a category axis but makes no ticks. A count of 0 is treated as 1 to
// keep the range above zero.
void Axis::layoutIndices(double startPixel, double endPixel, int count) {
  m_startPixel = startPixel;
  m_endPixel = endPixel;
  m_lower = -0.5;
  m_upper = std::max(count, 1) - 0.5;
  m_ticks.clear();
}

double Axis::toPixel(double value) const {
  double fraction;
  if (m_scale == Scale::Log && !hasCategories()) {
    // Such a value has no logarithm, so it is put 1000 axis lengths before the start, far outside
    // the plot.
    if (!(value > 0) || !std::isfinite(value))
      return m_startPixel - (m_endPixel - m_startPixel) * 1000;
    fraction =
        (std::log10(value) - std::log10(m_lower)) / (std::log10(m_upper) - std::log10(m_lower));
  } else {
    fraction = (value - m_lower) / (m_upper - m_lower);
  }
  // NaN is replaced before the clamp, which would not remove it. The limit of 1000 axis lengths
  // keeps far values small enough for the later conversion to a whole pixel.
  if (!std::isfinite(fraction)) fraction = fraction > 0 ? 1000 : -1000;
  fraction = std::clamp(fraction, -1000.0, 1000.0);
  return m_startPixel + fraction * (m_endPixel - m_startPixel);
}

void Axis::makeTicks(bool vertical) {
  m_ticks.clear();
  if (hasCategories()) {
    for (int i = 0; i < categoryCount(); ++i) {
      // The label text itself can ask for a minor tick; such a tick still carries its text.
      const Chart::ScaleLabel label = Chart::ParseScaleLabel(m_categoryLabels[i]);
      m_ticks.push_back({static_cast<double>(i), toPixel(i), !label.minor, label.text});
    }
    return;
  }
  // The least distance between labels in pixels. Labels on a vertical axis are stacked and need
  // little room; on a horizontal one they lie side by side, and dates are the widest.
  const double minSpacing = vertical ? 25.0 : (m_scale == Scale::Date ? 70.0 : 50.0);
  switch (m_scale) {
    case Scale::Log:
      makeLogTicks(minSpacing);
      break;
    case Scale::Date:
      makeDateTicks(minSpacing);
      break;
    default:
      makeLinearTicks(minSpacing);
      break;
  }
}

// The decimals follow from the step and not from the value, so the ticks of one axis agree in
// their number.
std::string Axis::defaultLabel(double value, double step) const {
  const std::string text = Chart::FormatNumber(value, Chart::DecimalsForStep(step));
  return Chart::FormatLabel(m_labelFormat, value, false, text);
}

void Axis::makeLinearTicks(double minSpacing) {
  const double range = m_upper - m_lower;
  const double length = std::fabs(m_endPixel - m_startPixel);
  if (m_labelledScale) {
    const size_t n = m_scaleLabels.size();
    for (size_t i = 0; i < n; ++i) {
      // The labels are spread evenly with one on each bound: five labels on 0 to 100 stand at 0,
      // 25, 50, 75 and 100. A single label goes to the lower bound, which avoids a division by
      // zero.
      const double v = n == 1 ? m_lower : m_lower + range * static_cast<double>(i) / (n - 1);
      const Chart::ScaleLabel label = Chart::ParseScaleLabel(m_scaleLabels[i]);
      m_ticks.push_back({v, toPixel(v), !label.minor, label.text});
    }
    return;
  }
  // Returns before the minor ticks too, so no major step means no ticks at all.
  if (IsNoValue(m_majorStep)) return;
  double step = m_majorStep;
  // A step of 0 or less asks for an automatic one. So does a step that is too fine: 1 on a range
  // of 10000 would pass kMaxTicks.
  if (!(step > 0) || range / step > kMaxTicks) {
    step = NiceStep(range, std::max(1.0, length / minSpacing));
  }
  // The first multiple of the step inside the range: 10 for a lower bound of 7 and step 5. The
  // allowance stops a quotient such as 3.0000000000000004 from being rounded up to 4 and losing
  // the tick on the bound.
  const double first = std::ceil(m_lower / step - 1e-9) * step;
  for (int k = 0; k <= kMaxTicks; ++k) {
    // Each value is computed from k, not by repeated adding, so rounding errors do not pile up
    // along the axis.
    const double v = SnapZero(first + k * step, step);
    if (v > m_upper + step * 1e-9) break;
    m_ticks.push_back({v, toPixel(v), true, defaultLabel(v, step)});
  }
  const double minor = m_minorStep;
  // A minor step is used only if it is finer than the major step in force, which may be the
  // automatic one, and does not make too many ticks.
  if (minor > 0 && !IsNoValue(minor) && minor < step && range / minor <= kMaxTicks) {
    const double firstMinor = std::ceil(m_lower / minor - 1e-9) * minor;
    for (int k = 0; k <= kMaxTicks; ++k) {
      const double v = firstMinor + k * minor;
      if (v > m_upper + minor * 1e-9) break;
      // The distance to the nearest major tick, in major steps. With step 5, the value 10 gives 0
      // and is skipped; 7 gives 0.4 and is kept.
      const double onMajor = std::fabs(v / step - std::round(v / step));
      if (onMajor < 1e-6) continue;
      m_ticks.push_back({v, toPixel(v), false, ""});
    }
  }
}

void Axis::makeLogTicks(double minSpacing) {
  if (IsNoValue(m_majorStep)) return;
  const double logLo = std::log10(m_lower);
  const double logHi = std::log10(m_upper);
  const double length = std::fabs(m_endPixel - m_startPixel);
  // The powers of ten inside the range. From 2 to 8 there is none: the first is 1 and the last 0,
  // so the decade loop does not run.
  const int firstDecade = static_cast<int>(std::ceil(logLo - 1e-9));
  const int lastDecade = static_cast<int>(std::floor(logHi + 1e-9));
  if (m_majorStep > 1 && !IsNoValue(m_majorStep)) {
    // An explicit step multiplies: 10 gives every power of ten, 100 every second one.
    double v = m_lower;
    // Starts at the lower bound even if that is no power of ten: 2 with step 10 gives 2, 20, 200.
    // The count limit ends the loop for a multiplier close to 1.
    for (int k = 0; k <= kMaxTicks && v <= m_upper * (1 + 1e-9); ++k) {
      m_ticks.push_back({v, toPixel(v), true, Chart::FormatNumber(v, Chart::DecimalsForStep(v))});
      v *= m_majorStep;
    }
  } else {
    const double perDecade = length / std::max(logHi - logLo, 1e-9);
    // Finds how many decades one label needs. Ten decades on 200 pixels have 20 each, so a spacing
    // of 50 gives 3; the decades between become minor ticks without text.
    int every = 1;
    while (every < 1000 && perDecade * every < minSpacing) ++every;
    for (int d = firstDecade; d <= lastDecade; ++d) {
      const double v = std::pow(10.0, d);
      const bool major = ((d - firstDecade) % every) == 0;
      // Powers below one need as many decimals as their exponent: 0.01 gets two, 1000 none.
      const std::string text = major ? Chart::FormatLabel(m_labelFormat, v, false,
                                                          Chart::FormatNumber(v, std::max(0, -d)))
                                     : "";
      m_ticks.push_back({v, toPixel(v), major, text});
    }
  }
  if (m_minorStep == Chart::LogTick) {
    // Begins one decade early to cover the part below the first power of ten. For 20 to 500 that
    // adds 20 to 90 before 200 to 500. The factors 2 to 9 leave out the powers themselves.
    for (int d = firstDecade - 1; d <= lastDecade; ++d) {
      for (int j = 2; j <= 9; ++j) {
        const double v = j * std::pow(10.0, d);
        if (v < m_lower * (1 - 1e-9) || v > m_upper * (1 + 1e-9)) continue;
        m_ticks.push_back({v, toPixel(v), false, ""});
      }
    }
  }
}

// Values and steps count seconds. The order of decisions is that of makeLinearTicks, but automatic
// steps come from clock and calendar units instead of powers of ten.
void Axis::makeDateTicks(double minSpacing) {
  if (IsNoValue(m_majorStep)) return;
  const double range = m_upper - m_lower;
  const double length = std::fabs(m_endPixel - m_startPixel);
  double step = m_majorStep;
  if (!(step > 0) || range / step > kMaxTicks) {
    static const double kSteps[] = {1,     2,     5,     10,    15,     20,     30,     60,
                                    120,   300,   600,   900,   1200,   1800,   3600,   7200,
                                    10800, 21600, 43200, 86400, 172800, 604800, 1209600};
    const double maxIntervals = std::max(1.0, length / minSpacing);
    step = 0;
    // The first step that leaves few enough intervals wins. A day on 700 horizontal pixels allows
    // 10: two hours would make 12, so three hours are taken, making 8.
    for (const double s : kSteps) {
      if (range / s <= maxIntervals) {
        step = s;
        break;
      }
    }
    // Ranges too long for the table get whole days, rounded up: 365 days in 10 intervals give a
    // step of 37 days.
    if (step == 0) step = std::ceil(range / maxIntervals / 86400.0) * 86400.0;
  }
  const char* pattern = step < 60 ? "hh:nn:ss" : (step < 86400 ? "hh:nn" : "yyyy-mm-dd");
  // Ticks are multiples of the step counted from value 0, not from the lower bound, so they keep
  // their places when the range moves.
  const double first = std::ceil(m_lower / step - 1e-9) * step;
  for (int k = 0; k <= kMaxTicks; ++k) {
    const double v = first + k * step;
    if (v > m_upper + 1e-6) break;
    // Without a label format of the axis's own, the pattern chosen for the step is wrapped into
    // one, for example "{value|hh:nn}".
    const std::string text = Chart::FormatLabel(
        m_labelFormat.empty() ? "{value|" + std::string(pattern) + "}" : m_labelFormat, v, true,
        Chart::FormatDate(v, pattern));
    m_ticks.push_back({v, toPixel(v), true, text});
  }
  const double minor = m_minorStep;
  if (minor > 0 && !IsNoValue(minor) && minor < step && range / minor <= kMaxTicks) {
    const double firstMinor = std::ceil(m_lower / minor - 1e-9) * minor;
    for (int k = 0; k <= kMaxTicks; ++k) {
      const double v = firstMinor + k * minor;
      if (v > m_upper + 1e-6) break;
      if (std::fabs(v / step - std::round(v / step)) < 1e-9) continue;
      m_ticks.push_back({v, toPixel(v), false, ""});
    }
  }
}

// `linePos` is the x of a vertical axis line and the y of a horizontal one. Labels are drawn along
// with the ticks, and the title last, because its distance depends on the widest label found on
// the way.
void Axis::paint(QPainter& painter, const BaseChart& chart, Side side, int linePos,
                 const QRect& plot) const {
  const bool vertical = side == Side::Left || side == Side::Right;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QColor axisColor = chart.color(m_axisColor);
  // -1 means inherit: minor ticks fall back to the major colour, and major ticks to the axis
  // colour.
  const QColor majorColor = m_tickColor == -1 ? axisColor : chart.color(m_tickColor);
  const QColor minorColor = m_minorTickColor == -1 ? majorColor : chart.color(m_minorTickColor);
  // A fully transparent axis colour drops the line alone; labels and title are still drawn.
  if (axisColor.alpha() != 0) {
    painter.setPen(axisColor);
    if (vertical) {
      painter.drawLine(linePos, plot.top(), linePos, plot.bottom());
    } else {
      painter.drawLine(plot.left(), linePos, plot.right(), linePos);
    }
  }
  const int low = vertical ? plot.top() : plot.left();
  const int high = vertical ? plot.bottom() : plot.right();
  const QFont labelFont = m_labelStyle.qfont();
  const QColor labelColor = chart.color(m_labelStyle.fontColor());
  double widest = 0;
  bool anyLabel = false;
  for (const Tick& tick : m_ticks) {
    // A tick up to one pixel outside is pulled onto the edge. With a plot from 100 to 299, a tick
    // at 300 is drawn at 299, and one at 302 is left out.
    if (tick.pixel < low - 1 || tick.pixel > high + 1) continue;
    const int pos = std::clamp(PixelAt(tick.pixel), low, high);
    const int length = tick.major ? m_majorTickLength : m_minorTickLength;
    const QColor& tickColor = tick.major ? majorColor : minorColor;
    if (tickColor.alpha() != 0 && length > 0) {
      painter.setPen(tickColor);
      switch (side) {
        case Side::Left:
          painter.drawLine(linePos - length, pos, linePos - 1, pos);
          break;
        case Side::Right:
          painter.drawLine(linePos + 1, pos, linePos + length, pos);
          break;
        case Side::Top:
          painter.drawLine(pos, linePos - length, pos, linePos - 1);
          break;
        case Side::Bottom:
          painter.drawLine(pos, linePos + 1, pos, linePos + length);
          break;
      }
    }
    if (tick.label.empty()) continue;
    anyLabel = true;
    widest = std::max(widest, TextBox::Measure(labelFont, tick.label).width());
    const double angle = m_labelStyle.angle();
    switch (side) {
      case Side::Left:
        // The distance uses the major length for minor ticks too, so their labels line up.
        TextBox::Draw(painter, labelFont, labelColor, linePos - m_majorTickLength - 2, pos,
                      Chart::Right, angle, tick.label);
        break;
      case Side::Right:
        TextBox::Draw(painter, labelFont, labelColor, linePos + m_majorTickLength + 3, pos,
                      Chart::Left, angle, tick.label);
        break;
      case Side::Top:
        TextBox::Draw(painter, labelFont, labelColor, pos, linePos - m_majorTickLength - 1,
                      Chart::BottomCenter, angle, tick.label);
        break;
      case Side::Bottom:
        TextBox::Draw(painter, labelFont, labelColor, pos, linePos + m_majorTickLength + 2,
                      Chart::TopCenter, angle, tick.label);
        break;
    }
  }
  if (!m_title.text().empty()) {
    const QFont titleFont = m_title.qfont();
    const QColor titleColor = chart.color(m_title.fontColor());
    // Labels that were not drawn take no room, and the title moves closer to the axis. Left and
    // right titles clear the widest label, top and bottom ones the height of the label font.
    const double labelHeight = anyLabel ? QFontMetricsF(labelFont).height() : 0;
    const double labelWidth = anyLabel ? widest + 3 : 0;
    // The bottom and right of a QRect are its last pixels, hence the 1: a plot from 100 to 299 has
    // its middle at 250.
    const double middleY = (plot.top() + plot.bottom() + 1) / 2.0;
    const double middleX = (plot.left() + plot.right() + 1) / 2.0;
    switch (side) {
      case Side::Left:
        TextBox::Draw(painter, titleFont, titleColor, linePos - m_majorTickLength - 3 - labelWidth,
                      middleY, Chart::BottomCenter, 90, m_title.text());
        break;
      case Side::Right:
        TextBox::Draw(painter, titleFont, titleColor, linePos + m_majorTickLength + 4 + labelWidth,
                      middleY, Chart::TopCenter, 90, m_title.text());
        break;
      case Side::Top:
        TextBox::Draw(painter, titleFont, titleColor, middleX,
                      linePos - m_majorTickLength - 2 - labelHeight, Chart::BottomCenter, 0,
                      m_title.text());
        break;
      case Side::Bottom:
        TextBox::Draw(painter, titleFont, titleColor, middleX,
                      linePos + m_majorTickLength + 3 + labelHeight, Chart::TopCenter, 0,
                      m_title.text());
        break;
    }
  }
  painter.restore();
}
