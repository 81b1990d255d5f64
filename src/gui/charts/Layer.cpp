/*
 * Holds the data sets of a chart layer and paints them as bars, lines, step lines or filled areas.
 * Each paint method takes a point's x from xValue, turns values into pixels through the two axes
 * of the LayerGeometry, and leaves out points without a value. Both axis pointers must therefore
 * be set before painting. Data sets are painted in the order they were added, and painting leaves
 * the layer's own data unchanged.
 */
#include "gui/charts/Layer.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "gui/charts/Axis.h"
#include "gui/charts/BaseChart.h"

namespace {

// NaN, infinities and anything as large as NoValue, of either sign, count as missing.
bool HasValue(double v) { return std::isfinite(v) && std::fabs(v) < Chart::NoValue; }

// Pixels far outside the plot are brought near it, so that painting never meets coordinates
// that the painter cannot hold; the clipping removes what lies outside.
double Near(double pixel, int low, int high) {
  // With a plot from 50 to 450, a pixel of 1e9 becomes 10450 and one of -1e9 becomes -9950.
  return std::clamp(pixel, static_cast<double>(low) - 10000, static_cast<double>(high) + 10000);
}

void DrawSymbol(QPainter& painter, const BaseChart& chart, const DataSet& ds, QPointF at) {
  const int code = ds.symbol();
  // The low 12 bits select the shape; the bits above them carry the arm width of a cross in
  // 4096ths, so 410 there means about 0.1.
  const int shape = code & 0xFFF;
  if (shape == Chart::NoSymbol || ds.symbolSize() <= 0) return;
  const double r = ds.symbolSize() / 2.0;
  const QBrush fill = chart.brush(ds.symbolFill(), ds.color());
  const QColor edge = chart.color(ds.symbolEdge(), ds.color());
  painter.setBrush(fill);
  if (edge.alpha() != 0 && ds.symbolEdgeWidth() > 0) {
    painter.setPen(QPen(edge, ds.symbolEdgeWidth()));
  } else {
    // An explicit NoPen is needed, as Qt draws a pen of width 0 as a one-pixel line.
    painter.setPen(Qt::NoPen);
  }
  const double x = at.x();
  const double y = at.y();
  switch (shape) {
    case Chart::CircleSymbol:
      painter.drawEllipse(at, r, r);
      break;
    case Chart::TriangleSymbol:
      painter.drawPolygon(
          QPolygonF({QPointF(x, y - r), QPointF(x + r, y + r), QPointF(x - r, y + r)}));
      break;
    case Chart::DiamondSymbol:
      painter.drawPolygon(
          QPolygonF({QPointF(x, y - r), QPointF(x + r, y), QPointF(x, y + r), QPointF(x - r, y)}));
      break;
    case Chart::CrossSymbol: {
      double arm = (code >> 12) / 4096.0;
      if (!(arm > 0)) arm = 0.5;
      // Half the arm's width never falls below 0.5, so thin crosses stay visible: size 5 with arm
      // 0.1 would give 0.25 and is raised to 0.5.
      const double a = std::max(0.5, r * arm);
      painter.drawPolygon(
          QPolygonF({QPointF(x - a, y - r), QPointF(x + a, y - r), QPointF(x + a, y - a),
                     QPointF(x + r, y - a), QPointF(x + r, y + a), QPointF(x + a, y + a),
                     QPointF(x + a, y + r), QPointF(x - a, y + r), QPointF(x - a, y + a),
                     QPointF(x - r, y + a), QPointF(x - r, y - a), QPointF(x - a, y - a)}));
      break;
    }
    default:
      painter.drawRect(QRectF(x - r, y - r, 2 * r, 2 * r));
      break;
  }
}

}  // namespace

QPointF LayerGeometry::map(double xValue, double yValue) const {
  // With swapped axes the x axis yields vertical pixels, so it is bounded by the plot's top and
  // bottom, and the two coordinates change places in the result.
  const double px = Near(x->toPixel(xValue), swapped ? plot.top() : plot.left(),
                         swapped ? plot.bottom() : plot.right());
  const double py = Near(y->toPixel(yValue), swapped ? plot.left() : plot.top(),
                         swapped ? plot.right() : plot.bottom());
  return swapped ? QPointF(py, px) : QPointF(px, py);
}

// The values are copied, so the caller's array may go away afterwards.
DataSet::DataSet(std::span<const double> data, int color)
    : m_data(data.begin(), data.end()), m_color(color) {}

void DataSet::setDataSymbol(int symbol, int size, int fillColor, int edgeColor, int lineWidth) {
  m_symbol = symbol;
  m_symbolSize = size;
  m_symbolFill = fillColor;
  m_symbolEdge = edgeColor;
  m_symbolEdgeWidth = lineWidth;
}

Layer::~Layer() = default;

void Layer::setBorderColor(int color, int raisedEffect) {
  m_borderColor = color;
  m_raisedEffect = raisedEffect;
}

void Layer::setXData(std::span<const double> xData) { m_xData.assign(xData.begin(), xData.end()); }

// The layer owns the data set. Each one is allocated on its own, so the returned pointer stays
// valid when more sets are added, until the layer is destroyed.
DataSet* Layer::addDataSet(std::span<const double> data, int color) {
  m_dataSets.push_back(std::make_unique<DataSet>(data, color));
  return m_dataSets.back().get();
}

int Layer::pointCount() const {
  size_t n = 0;
  for (const auto& ds : m_dataSets) n = std::max(n, ds->data().size());
  return static_cast<int>(n);
}

// The first value found sets both ends, so the caller need not initialise them; when the result is
// false they are left untouched.
bool Layer::valueRange(double& lowest, double& highest) const {
  bool any = false;
  for (const auto& ds : m_dataSets) {
    for (const double v : ds->data()) {
      if (!HasValue(v)) continue;
      lowest = any ? std::min(lowest, v) : v;
      highest = any ? std::max(highest, v) : v;
      any = true;
    }
  }
  return any;
}

// Without x data the index itself is the x value. If the x data is shorter than the data set, the
// surplus points get NoValue and the paint methods skip them.
double Layer::xValue(size_t index) const {
  if (m_xData.empty()) return static_cast<double>(index);
  return index < m_xData.size() ? m_xData[index] : Chart::NoValue;
}

double Layer::BaseValue(const Axis& axis) {
  // A logarithmic axis has no place for 0, so its lower end serves as the base.
  if (axis.isLog()) return axis.lower();
  return std::clamp(0.0, axis.lower(), axis.upper());
}

void BarLayer::setBarColors(std::span<const int> colors) {
  m_barColors.assign(colors.begin(), colors.end());
}

void BarLayer::setBarGap(double barGap, double subBarGap) {
  m_barGap = barGap;
  m_subBarGap = subBarGap;
}

// Places each bar across the x axis first, then along the y axis from the base to the value, and
// rounds both to whole pixels before drawing.
void BarLayer::paint(QPainter& painter, const BaseChart& chart, const LayerGeometry& g) const {
  const auto& sets = dataSets();
  if (sets.empty()) return;
  const bool touch = m_barGap == Chart::TouchBar || m_barGap <= 0;
  // The cap leaves at least a twentieth of the slot for the bars.
  const double gap = touch ? 0 : std::min(m_barGap, 0.95);
  const double subGap =
      (m_subBarGap > 0 && m_subBarGap < 1 && std::fabs(m_subBarGap) < Chart::NoValue) ? m_subBarGap
                                                                                      : 0;
  const double base = BaseValue(*g.y);
  const double basePixel = g.y->toPixel(base);
  const int count = static_cast<int>(sets.size());
  for (int s = 0; s < count; ++s) {
    const DataSet& ds = *sets[s];
    for (size_t i = 0; i < ds.data().size(); ++i) {
      const double v = ds.data()[i];
      const double xv = xValue(i);
      if (!HasValue(v) || !HasValue(xv)) continue;
      const double centre = g.x->toPixel(xv);
      // The slot is one unit of the x axis wide, whatever the distance to the next point. The
      // absolute value covers axes whose pixels fall as values rise.
      const double slot = std::fabs(g.x->toPixel(xv + 0.5) - g.x->toPixel(xv - 0.5));
      const double width = slot * (1 - gap);
      // Several data sets share the bar's width side by side.
      const double each = width / count;
      // With centre 100, slot 40, both gaps 0.2 and two data sets, the width is 32 and each share
      // 16. The first bar runs from 85.6 to 98.4, the second from 101.6 to 114.4. Half the sub-gap
      // lies on either side of a bar, which keeps the group centred.
      const double start = centre - width / 2 + each * s + (count > 1 ? each * subGap / 2 : 0);
      const double end = start + each - (count > 1 ? each * subGap : 0);
      const int a = static_cast<int>(std::lround(start));
      const int b = static_cast<int>(std::lround(end));
      const double valuePixel = g.y->toPixel(v);
      const int lowValueSide = g.swapped ? g.plot.left() : g.plot.top();
      const int highValueSide = g.swapped ? g.plot.right() + 1 : g.plot.bottom() + 1;
      // Bars are cut one pixel outside the plot, so the edge of a bar that runs off the scale is
      // not drawn inside it, and the pixels stay small enough for an int.
      const double p0 =
          std::clamp(std::min(basePixel, valuePixel), lowValueSide - 1.0, highValueSide + 1.0);
      const double p1 =
          std::clamp(std::max(basePixel, valuePixel), lowValueSide - 1.0, highValueSide + 1.0);
      const int c = static_cast<int>(std::lround(p0));
      const int d = static_cast<int>(std::lround(p1));
      // A bar that rounds to no pixels is left out, such as one whose value equals the base.
      if (b <= a || d <= c) continue;
      const QRect bar = g.swapped ? QRect(c, a, d - c, b - a) : QRect(a, c, b - a, d - c);
      int fill = ds.color();
      // Bar colours replace the data set's colour and go by point index, so every data set starts
      // with the first colour; with three colours, the fourth point takes the first again.
      if (!m_barColors.empty()) fill = m_barColors[i % m_barColors.size()];
      const int edge = borderColor() == Chart::SameAsMainColor ? fill : borderColor();
      chart.drawRect(painter, bar, edge, fill, raisedEffect());
    }
  }
}

// Splits each data set into runs of consecutive valid points, so that a missing value leaves a gap
// in the line. Symbols are collected separately and drawn after the lines of their own data set,
// which puts them on top.
void LineLayer::paint(QPainter& painter, const BaseChart& chart, const LayerGeometry& g) const {
  const bool step = kind() == Kind::StepLine;
  painter.save();
  for (const auto& set : dataSets()) {
    const DataSet& ds = *set;
    const int width = ds.lineWidth() >= 0 ? ds.lineWidth() : layerLineWidth();
    std::vector<std::vector<QPointF>> runs(1);
    std::vector<QPointF> symbols;
    for (size_t i = 0; i < ds.data().size(); ++i) {
      const double v = ds.data()[i];
      const double xv = xValue(i);
      if (!HasValue(v) || !HasValue(xv)) {
        // Only a run that has points is closed, so several missing values in a row open just one
        // new run.
        if (!runs.back().empty()) runs.emplace_back();
        continue;
      }
      const QPointF p = g.map(xv, v);
      auto& run = runs.back();
      // A step from (10, 50) to (20, 30) adds the corner (20, 50) first when x runs horizontally.
      if (step && !run.empty()) {
        // Along x at the old value, then to the new value.
        run.push_back(g.swapped ? QPointF(run.back().x(), p.y()) : QPointF(p.x(), run.back().y()));
      }
      run.push_back(p);
      symbols.push_back(p);
    }
    const QColor lineColor = chart.color(ds.color());
    if (width > 0 && lineColor.alpha() != 0) {
      // Step lines have only horizontal and vertical pieces, which stay sharp without
      // anti-aliasing.
      painter.setRenderHint(QPainter::Antialiasing, !step);
      QPen pen(lineColor, width);
      pen.setCapStyle(Qt::FlatCap);
      pen.setJoinStyle(Qt::MiterJoin);
      painter.setPen(pen);
      painter.setBrush(Qt::NoBrush);
      for (const auto& run : runs) {
        // A lone point between two gaps has no line, but its symbol is still drawn.
        if (run.size() >= 2) painter.drawPolyline(run.data(), static_cast<int>(run.size()));
      }
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const QPointF& p : symbols) DrawSymbol(painter, chart, ds, p);
  }
  painter.restore();
}

// Builds runs as the line layer does, fills each down to the base, and then draws the border along
// the data points only, not along the base or the sides.
void AreaLayer::paint(QPainter& painter, const BaseChart& chart, const LayerGeometry& g) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  const double base = BaseValue(*g.y);
  for (const auto& set : dataSets()) {
    const DataSet& ds = *set;
    std::vector<std::vector<QPointF>> runs(1);
    for (size_t i = 0; i < ds.data().size(); ++i) {
      const double v = ds.data()[i];
      const double xv = xValue(i);
      if (!HasValue(v) || !HasValue(xv)) {
        if (!runs.back().empty()) runs.emplace_back();
        continue;
      }
      runs.back().push_back(g.map(xv, v));
    }
    const QBrush fill = chart.brush(ds.color());
    const int edgeValue = borderColor() == Chart::SameAsMainColor ? ds.color() : borderColor();
    const QColor edge = chart.color(edgeValue);
    const int width = ds.lineWidth() >= 0 ? ds.lineWidth() : layerLineWidth();
    for (const auto& run : runs) {
      if (run.size() < 2) continue;
      // The polygon is a copy, because the base corners added to it must not appear in the run
      // that draws the border.
      QPolygonF polygon(QList<QPointF>(run.begin(), run.end()));
      const double firstAlong = g.swapped ? run.front().y() : run.front().x();
      const double lastAlong = g.swapped ? run.back().y() : run.back().x();
      // The x value 0 is only a filler; just the coordinate along the y axis is used.
      const QPointF baseFirst = g.map(0, base);
      const double baseAcross = g.swapped ? baseFirst.x() : baseFirst.y();
      if (g.swapped) {
        polygon << QPointF(baseAcross, lastAlong) << QPointF(baseAcross, firstAlong);
      } else {
        // The corners go back from last to first so that the outline does not cross itself: points
        // (10, 40) and (30, 20) with the base at 90 add (30, 90) and (10, 90).
        polygon << QPointF(lastAlong, baseAcross) << QPointF(firstAlong, baseAcross);
      }
      if (fill.style() != Qt::NoBrush) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPolygon(polygon);
      }
      if (edge.alpha() != 0 && width > 0) {
        painter.setPen(QPen(edge, width));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(run.data(), static_cast<int>(run.size()));
      }
    }
  }
  painter.restore();
}
