/*
 * Draws a straight meter, horizontal or vertical, with coloured zones, a rail, an axis line,
 * labelled ticks and pointers. The base class keeps the scale, the styles and the pointers;
 * makeTicks turns the scale into a tick list. Zones, ticks and pointers all find their pixel
 * through along, so they agree with each other. paintChart works from back to front and draws
 * nothing of the meter until setMeter has given it a place with a positive width and height.
 */
#include "gui/charts/LinearMeter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "gui/charts/LabelText.h"

namespace {

// Bounds the work when a step is tiny against the range or a label list is very long.
constexpr int kMaxTicks = 2000;

bool HasValue(double v) { return std::isfinite(v) && std::fabs(v) < Chart::NoValue; }

}  // namespace

// A ratio that is missing, zero or negative leaves the former one in place, so a caller can change
// the shape alone.
void MeterPointer::setShape(int shape, double lengthRatio, double widthRatio) {
  m_shape = shape;
  if (HasValue(lengthRatio) && lengthRatio > 0) m_length = lengthRatio;
  if (HasValue(widthRatio) && widthRatio > 0) m_width = widthRatio;
}

BaseMeter::BaseMeter(int width, int height, int bgColor, int edgeColor, int raisedEffect)
    : BaseChart(width, height, bgColor, edgeColor, raisedEffect) {
  m_labelStyle.setStyle("normal", 8, Chart::TextColor, 0);
}

BaseMeter::~BaseMeter() = default;

// Replaces any label list set before; of the two forms of setScale, the last call decides how
// ticks are made.
void BaseMeter::setScale(double lowerLimit, double upperLimit, double majorTickInc,
                         double minorTickInc, double microTickInc) {
  m_lower = lowerLimit;
  m_upper = upperLimit;
  m_majorInc = majorTickInc;
  m_minorInc = minorTickInc;
  m_microInc = microTickInc;
  m_labelled = false;
  m_labels.clear();
}

void BaseMeter::setScale(double lowerLimit, double upperLimit,
                         const std::vector<std::string>& labels) {
  // This call clears the labels and the labelled flag, so it must come before both are set.
  setScale(lowerLimit, upperLimit, 0, 0, 0);
  m_labels = labels;
  m_labelled = true;
}

void BaseMeter::setLabelPos(bool labelInside, int labelOffset) {
  m_labelInside = labelInside;
  m_labelOffset = labelOffset;
}

// INT_MIN keeps the present length. A length of 0 or less is stored and makes that level's ticks
// invisible.
void BaseMeter::setTickLength(int majorLen, int minorLen, int microLen) {
  if (majorLen != INT_MIN) m_tickLength[0] = majorLen;
  if (minorLen != INT_MIN) m_tickLength[1] = minorLen;
  if (microLen != INT_MIN) m_tickLength[2] = microLen;
}

void BaseMeter::setMeterColors(int axisColor, int labelColor, int tickColor) {
  // Here -1 means "leave as it is" for each of the three colours.
  if (axisColor != -1) m_axisColor = axisColor;
  if (labelColor != -1) m_labelStyle.setFontColor(labelColor);
  if (tickColor != -1) m_tickColor = tickColor;
}

void BaseMeter::setLineWidth(int axisWidth, int majorTickWidth, int minorTickWidth,
                             int microTickWidth) {
  m_axisWidth = axisWidth;
  m_tickWidth[0] = majorTickWidth;
  m_tickWidth[1] = minorTickWidth;
  m_tickWidth[2] = microTickWidth;
}

TextBox* BaseMeter::setLabelStyle(const std::string& font, double fontSize, int fontColor,
                                  double fontAngle) {
  m_labelStyle.setStyle(font, fontSize, fontColor, fontAngle);
  // The box belongs to the meter; changes made through the pointer take effect at the next paint.
  return &m_labelStyle;
}

// The meter owns the pointer object, and its address stays valid when further pointers are added.
MeterPointer* BaseMeter::addPointer(double value, int fillColor, int edgeColor) {
  m_pointers.push_back(std::make_unique<MeterPointer>(value, fillColor, edgeColor));
  return m_pointers.back().get();
}

// Gives ticks at level 0 (major), 1 (minor) or 2 (micro); the level later selects the tick's
// length and width. Ticks come from the label list if there is one, otherwise from the three
// steps.
std::vector<BaseMeter::MeterTick> BaseMeter::makeTicks() const {
  std::vector<MeterTick> ticks;
  const double range = m_upper - m_lower;
  if (m_labelled) {
    const size_t n = m_labels.size();
    for (size_t i = 0; i < n && i < kMaxTicks; ++i) {
      // Labels are spread evenly with one at each end: five labels on 0 to 100 stand at 0, 25, 50,
      // 75 and 100. A single label goes to the lower end, which avoids dividing by zero.
      const double v = n == 1 ? m_lower : m_lower + range * static_cast<double>(i) / (n - 1);
      const Chart::ScaleLabel label = Chart::ParseScaleLabel(m_labels[i]);
      ticks.push_back({v, label.minor ? 1 : 0, label.text});
    }
    return ticks;
  }
  const double steps[3] = {m_majorInc, m_minorInc, m_microInc};
  // Without a valid major step or a rising scale there are no ticks at all, even if finer steps
  // are given.
  if (!(steps[0] > 0) || !HasValue(steps[0]) || !(range > 0)) return ticks;
  const int decimals = Chart::DecimalsForStep(steps[0]);
  for (int level = 0; level < 3; ++level) {
    const double step = steps[level];
    // A level with too many ticks is left out as a whole, not cut off partway along the scale.
    if (!(step > 0) || !HasValue(step) || range / step > kMaxTicks) continue;
    for (int k = 0; k <= kMaxTicks; ++k) {
      // Multiplying from the lower end keeps rounding errors from adding up over many ticks.
      const double v = m_lower + k * step;
      // The small slack keeps the last tick: on a scale from 0 to 0.3, three steps of 0.1 come to
      // slightly more than 0.3.
      if (v > m_upper + step * 1e-9) break;
      // A finer tick where a coarser one stands is left out.
      bool taken = false;
      for (int coarser = 0; coarser < level; ++coarser) {
        // With a major step of 10 and a minor step of 5, the value 5 gives 0.5 and stays, while 10
        // gives 1 and is dropped. A coarser step of 0 makes this quotient meaningless, and the
        // test on the step below rejects it.
        const double q = (v - m_lower) / steps[coarser];
        if (steps[coarser] > 0 && std::fabs(q - std::round(q)) < 1e-6) taken = true;
      }
      if (taken) continue;
      ticks.push_back({v, level, level == 0 ? Chart::FormatNumber(v, decimals) : ""});
    }
  }
  return ticks;
}

LinearMeter::LinearMeter(int width, int height, int bgColor, int edgeColor, int raisedEffect)
    : BaseMeter(width, height, bgColor, edgeColor, raisedEffect) {}

LinearMeter::~LinearMeter() = default;

void LinearMeter::setMeter(int leftX, int topY, int width, int height, int axisPos,
                           bool isReversed) {
  m_left = leftX;
  m_top = topY;
  m_meterWidth = width;
  m_meterHeight = height;
  m_axisPos = axisPos;
  m_reversed = isReversed;
  m_haveMeter = true;
}

void LinearMeter::setRail(int railColor, int railWidth, int railOffset) {
  m_railColor = railColor;
  m_railWidth = railWidth;
  m_railOffset = railOffset;
}

// The zone owns the label box, whose address survives the addition of more zones. Its position of
// 0, 0 has no effect, as painting centres the text in the zone.
TextBox* LinearMeter::addZone(double startValue, double endValue, int color,
                              const std::string& label) {
  auto box = std::make_unique<TextBox>(0, 0, label, "normal", 8, Chart::TextColor, Chart::Center, 0,
                                       false);
  TextBox* raw = box.get();
  m_zones.push_back({startValue, endValue, color, std::move(box)});
  return raw;
}

// Turns a value into a pixel along the meter. Values beyond the scale stop at its ends, and a
// missing value sits at the lower end. For a vertical meter with top 20, height 200 and scale 0 to
// 100, the value 25 lands at 170, or at 70 when reversed.
double LinearMeter::along(double value) const {
  const bool horizontal = m_axisPos != Chart::Left && m_axisPos != Chart::Right;
  // A scale that does not rise gets a range of 1, so that the division below stays defined.
  const double range = m_upper > m_lower ? m_upper - m_lower : 1.0;
  double fraction = HasValue(value) ? (value - m_lower) / range : 0;
  fraction = std::clamp(fraction, 0.0, 1.0);
  if (horizontal) {
    return m_reversed ? m_left + m_meterWidth * (1 - fraction) : m_left + m_meterWidth * fraction;
  }
  return m_reversed ? m_top + m_meterHeight * fraction : m_top + m_meterHeight * (1 - fraction);
}

void LinearMeter::paintChart(QPainter& painter) {
  // A meter without length has nothing to show; the picture keeps its background and texts.
  if (!m_haveMeter || m_meterWidth <= 0 || m_meterHeight <= 0) return;
  const bool horizontal = m_axisPos != Chart::Left && m_axisPos != Chart::Right;
  // True when the scale is on the top or left side, where "outward" means towards smaller pixels.
  const bool scaleFirst = m_axisPos == Chart::Top || m_axisPos == Chart::Left;
  const QRect meter(m_left, m_top, m_meterWidth, m_meterHeight);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);

  // The part of the meter between two pixels along it.
  auto part = [&](double a, double b) {
    // The end pixel is not part of the rectangle, so zones that share a limit meet without gap or
    // overlap, whichever way round their values were given.
    const int from = static_cast<int>(std::lround(std::min(a, b)));
    const int to = static_cast<int>(std::lround(std::max(a, b)));
    return horizontal ? QRect(from, m_top, to - from, m_meterHeight)
                      : QRect(m_left, from, m_meterWidth, to - from);
  };

  for (const Zone& zone : m_zones) {
    const QRect r = part(along(zone.start), along(zone.end)).intersected(meter);
    const QBrush fill = brush(zone.color);
    if (!r.isEmpty() && fill.style() != Qt::NoBrush) painter.fillRect(r, fill);
    if (!zone.label->text().empty() && !r.isEmpty()) {
      // QRect's centre is a whole pixel; the half moves the text to that pixel's middle.
      TextBox::Draw(painter, zone.label->qfont(), color(zone.label->fontColor()),
                    r.center().x() + 0.5, r.center().y() + 0.5, Chart::Center, 0,
                    zone.label->text());
    }
  }

  const QColor rail = color(m_railColor);
  if (rail.alpha() != 0 && m_railWidth > 0) {
    QRect band;
    if (horizontal) {
      // The offset counts from the scale side. With top 10, height 30, offset 5, width 4 and the
      // scale below, the rail fills rows 31 to 34 and leaves five rows under it.
      const int y =
          scaleFirst ? m_top + m_railOffset : m_top + m_meterHeight - m_railOffset - m_railWidth;
      band = QRect(m_left, y, m_meterWidth, m_railWidth);
    } else {
      const int x =
          scaleFirst ? m_left + m_railOffset : m_left + m_meterWidth - m_railOffset - m_railWidth;
      band = QRect(x, m_top, m_railWidth, m_meterHeight);
    }
    painter.fillRect(band, rail);
  }

  // The axis lies on the meter's scale side; ticks point away from the meter.
  const int axisLine = horizontal ? (scaleFirst ? m_top : m_top + m_meterHeight - 1)
                                  : (scaleFirst ? m_left : m_left + m_meterWidth - 1);
  const int outward = scaleFirst ? -1 : 1;
  const QColor axisColor = color(m_axisColor);
  if (axisColor.alpha() != 0 && m_axisWidth > 0) {
    // A thicker axis grows away from the meter, so only its first line lies on the meter itself.
    for (int w = 0; w < m_axisWidth; ++w) {
      const int at = axisLine + outward * w;
      if (horizontal) {
        painter.fillRect(QRect(m_left, at, m_meterWidth, 1), axisColor);
      } else {
        painter.fillRect(QRect(at, m_top, 1, m_meterHeight), axisColor);
      }
    }
  }

  const std::vector<MeterTick> ticks = makeTicks();
  const QColor tickColor = color(m_tickColor);
  const QFont labelFont = m_labelStyle.qfont();
  const QColor labelColor = color(m_labelStyle.fontColor());
  const QFontMetricsF metrics(labelFont);
  const int low = horizontal ? m_left : m_top;
  const int high = horizontal ? m_left + m_meterWidth - 1 : m_top + m_meterHeight - 1;
  for (const MeterTick& tick : ticks) {
    // The top value maps one pixel past the last: with left 10 and width 200 it gives 210, which
    // is brought back to 209. The tiny addition keeps floor from losing a pixel to rounding.
    const int pos = std::clamp(static_cast<int>(std::floor(along(tick.value) + 1e-6)), low, high);
    const int length = m_tickLength[tick.level];
    const int width = m_tickWidth[tick.level];
    if (tickColor.alpha() != 0 && length > 0 && width > 0) {
      // A tick starts just outside the axis line.
      const int start = axisLine + outward;
      // With the axis at 50, ticks pointing to larger pixels and length 5, the tick covers 51 to
      // 55.
      const int end = axisLine + outward * length;
      const int a = std::min(start, end);
      const int b = std::max(start, end);
      // Odd widths are centred on the position; an even width puts its extra pixel on the higher
      // side.
      const int first = pos - (width - 1) / 2;
      if (horizontal) {
        painter.fillRect(QRect(first, a, width, b - a + 1), tickColor);
      } else {
        painter.fillRect(QRect(a, first, b - a + 1, width), tickColor);
      }
    }
    if (tick.label.empty() || labelColor.alpha() == 0) continue;
    // Outside labels clear their own tick's length plus the offset; inside labels use the offset
    // alone.
    const int gap = std::max(length, 0) + m_labelOffset;
    double x = pos;
    double y = pos;
    int alignment = Chart::Center;
    // Only the coordinate across the meter is set here; the one along it stays at the tick.
    if (horizontal) {
      if (m_labelInside) {
        y = scaleFirst ? m_top + m_labelOffset : m_top + m_meterHeight - m_labelOffset;
        alignment = scaleFirst ? Chart::TopCenter : Chart::BottomCenter;
      } else if (scaleFirst) {
        // The label stands on the tick ends: its baseline lies a pixel above them.
        y = axisLine - gap - 1 + metrics.descent();
        alignment = Chart::BottomCenter;
      } else {
        y = axisLine + gap + 1;
        alignment = Chart::TopCenter;
      }
    } else {
      if (m_labelInside) {
        x = scaleFirst ? m_left + m_labelOffset : m_left + m_meterWidth - m_labelOffset;
        alignment = scaleFirst ? Chart::Left : Chart::Right;
      } else {
        x = scaleFirst ? axisLine - gap - 1 : axisLine + gap + 1;
        alignment = scaleFirst ? Chart::Right : Chart::Left;
      }
    }
    TextBox::Draw(painter, labelFont, labelColor, x, y, alignment, m_labelStyle.angle(),
                  tick.label);
  }

  // Pointers have slanted sides, so they need anti-aliasing, unlike the rectangles before them.
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (const auto& pointer : m_pointers) {
    const double p = along(pointer->value());
    // Both pointer ratios refer to the meter's thickness: at 20 pixels, a length of 0.5 and a
    // width of 0.4 give length 10 and half-width 4.
    const double thickness = horizontal ? m_meterHeight : m_meterWidth;
    const double length = thickness * pointer->lengthRatio();
    const double half = thickness * pointer->widthRatio() / 2;
    // Points as (along, across), across measured from the scale side into the meter.
    std::vector<std::pair<double, double>> shape;
    // Shape 5 is a triangle with its tip at the scale side. Any other code gives five corners:
    // with p 100, half-width 4 and length 10, the tip is at (100, 0), the shoulders at depth 4 and
    // the flat end at depth 10.
    if (pointer->shape() == 5) {
      shape = {{p, 0}, {p + half, length}, {p - half, length}};
    } else {
      shape = {{p, 0}, {p + half, half}, {p + half, length}, {p - half, length}, {p - half, half}};
    }
    // Unlike the axis line, this is the outer border of the meter and not its last pixel, because
    // polygon corners lie between pixels.
    const double edgeAt = horizontal ? (scaleFirst ? m_top : m_top + m_meterHeight)
                                     : (scaleFirst ? m_left : m_left + m_meterWidth);
    const double inward = scaleFirst ? 1 : -1;
    QPolygonF polygon;
    for (const auto& [a, c] : shape) {
      // Turns depth into the meter into a real pixel, so one shape serves all four scale sides.
      const double across = edgeAt + inward * c;
      polygon << (horizontal ? QPointF(a, across) : QPointF(across, a));
    }
    const QColor edge = color(pointer->edgeColor());
    painter.setPen(edge.alpha() != 0 ? QPen(edge, 1) : QPen(Qt::NoPen));
    painter.setBrush(brush(pointer->fillColor()));
    painter.drawPolygon(polygon);
  }
  painter.restore();
}
