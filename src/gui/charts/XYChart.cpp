/*
 * Draws layers of data over a plot area with an x axis, two y axes and any number of added ones.
 * The add functions hand layers and axes to the chart, which owns them and returns plain pointers
 * for further settings. On painting, layoutAxes first fits each axis to the data of its layers,
 * since everything later asks the axes for pixels. The parts are then stacked from back to front:
 * background, zones, grid, layers, marks, plot edge and axes. When m_swapped is set, x runs down
 * the plot and y across it, which is why the helpers take a direction.
 */
#include "gui/charts/XYChart.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Chart::NoValue marks a gap in the data. Values of that size or larger, infinities and NaN are
// all treated as missing, so they can't stretch a scale.
bool HasValue(double v) { return std::isfinite(v) && std::fabs(v) < Chart::NoValue; }

}  // namespace

XYChart::XYChart(int width, int height, int bgColor, int edgeColor, int raisedEffect)
    : BaseChart(width, height, bgColor, edgeColor, raisedEffect) {}

XYChart::~XYChart() = default;

void XYChart::setPlotArea(int x, int y, int width, int height, int bgColor, int altBgColor,
                          int edgeColor, int hGridColor, int vGridColor) {
  // A plot of at least one pixel each way keeps the axes from having no length.
  m_plot = QRect(x, y, std::max(width, 1), std::max(height, 1));
  m_havePlot = true;
  m_plotBg = bgColor;
  m_plotAltBg = altBgColor;
  m_plotEdge = edgeColor;
  m_hGrid = hGridColor;
  m_vGrid = vGridColor;
}

// A negative m_clipMargin means no clipping to paintChart, so the clamp makes any call here switch
// clipping on; 0 clips exactly at the plot area.
void XYChart::setClipping(int margin) { m_clipMargin = std::max(margin, 0); }

Axis* XYChart::addAxis(int alignment, int offset) {
  // The axis lives on the heap, so the returned pointer stays valid when the vector grows and
  // moves its entries.
  m_addedAxes.push_back({std::make_unique<Axis>(), alignment, offset});
  return m_addedAxes.back().axis.get();
}

template <typename T>
T* XYChart::keep(std::unique_ptr<T> layer) {
  // The pointer is taken before the move, which leaves `layer` empty. It keeps the concrete type,
  // so callers can reach settings that Layer lacks.
  T* raw = layer.get();
  m_layers.push_back(std::move(layer));
  return raw;
}

BarLayer* XYChart::addBarLayer(std::span<const double> data, int color) {
  auto layer = std::make_unique<BarLayer>();
  layer->addDataSet(data, color);
  return keep(std::move(layer));
}

BarLayer* XYChart::addBarLayer(std::span<const double> data, std::span<const int> colors) {
  auto layer = std::make_unique<BarLayer>();
  // The data set needs one colour of its own, so it takes the first of the list, or the default
  // when the list is empty; setBarColors then gets the whole list.
  layer->addDataSet(data, colors.empty() ? Chart::DataColor : colors[0]);
  layer->setBarColors(colors);
  return keep(std::move(layer));
}

LineLayer* XYChart::addLineLayer() { return keep(std::make_unique<LineLayer>()); }

LineLayer* XYChart::addLineLayer(std::span<const double> data, int color) {
  LineLayer* layer = addLineLayer();
  layer->addDataSet(data, color);
  return layer;
}

StepLineLayer* XYChart::addStepLineLayer(std::span<const double> data, int color) {
  auto layer = std::make_unique<StepLineLayer>();
  layer->addDataSet(data, color);
  return keep(std::move(layer));
}

AreaLayer* XYChart::addAreaLayer(std::span<const double> data, int color) {
  auto layer = std::make_unique<AreaLayer>();
  layer->addDataSet(data, color);
  return keep(std::move(layer));
}

const Axis& XYChart::layerAxis(const Layer& layer) const {
  // An axis set on the layer itself wins over the choice between the two standard y axes.
  if (layer.axis() != nullptr) return *layer.axis();
  return layer.usesAxis2() ? m_yAxis2 : m_yAxis;
}

// Keeps an unused second y axis off the chart: it shows only once it has a scale, a title or a
// layer. Axes are compared by address, as two of them may hold equal settings.
bool XYChart::axisInUse(const Axis& axis) const {
  if (&axis == &m_xAxis || &axis == &m_yAxis) return true;
  for (const AddedAxis& added : m_addedAxes) {
    if (added.axis.get() == &axis) return true;
  }
  if (axis.hasScale() || axis.hasTitle()) return true;
  return std::any_of(m_layers.begin(), m_layers.end(),
                     [&](const auto& layer) { return &layerAxis(*layer) == &axis; });
}

void XYChart::layoutAxes() {
  const QRect& p = m_plot;
  const double xStart = m_swapped ? p.top() : p.left();
  const double xEnd = m_swapped ? p.top() + p.height() : p.left() + p.width();
  // Pixel rows grow downwards, so an upright y axis starts at the bottom: a plot with top 20 and
  // height 100 runs from 120 to 20. Swapped, y starts at the left and x at the top.
  const double yStart = m_swapped ? p.left() : p.top() + p.height();
  const double yEnd = m_swapped ? p.left() + p.width() : p.top();

  bool anyXData = false;
  double xLow = 0;
  double xHigh = 0;
  int points = 0;
  for (const auto& layer : m_layers) {
    points = std::max(points, layer->pointCount());
    for (const double v : layer->xData()) {
      if (!HasValue(v)) continue;
      // The first value sets both bounds, so the initial zeros never enter the range: 5 and 8 give
      // 5 to 8, not 0 to 8.
      xLow = anyXData ? std::min(xLow, v) : v;
      xHigh = anyXData ? std::max(xHigh, v) : v;
      anyXData = true;
    }
  }
  // Without a scale or x values the points are placed by index, with room for the longest layer.
  if (m_xAxis.hasScale() || anyXData) {
    m_xAxis.layout(xStart, xEnd, anyXData, xLow, xHigh, false, m_swapped);
  } else {
    m_xAxis.layoutIndices(xStart, xEnd, points);
  }

  auto layoutY = [&](Axis& axis) {
    bool have = false;
    bool zero = false;
    double low = 0;
    double high = 0;
    for (const auto& layer : m_layers) {
      // Only layers drawn against this axis count, so each y axis gets a range of its own. If none
      // has values, `have` stays false and the axis is told so.
      if (&layerAxis(*layer) != &axis) continue;
      double a = 0;
      double b = 0;
      if (layer->valueRange(a, b)) {
        low = have ? std::min(low, a) : a;
        high = have ? std::max(high, b) : b;
        have = true;
      }
      // One bar or area layer sets the flag for the whole axis, even if it has no values to add to
      // the range.
      zero = zero || layer->kind() == Layer::Kind::Bar || layer->kind() == Layer::Kind::Area;
    }
    axis.layout(yStart, yEnd, have, low, high, zero, !m_swapped);
  };
  layoutY(m_yAxis);
  layoutY(m_yAxis2);
  for (AddedAxis& added : m_addedAxes) layoutY(*added.axis);
}

void XYChart::paintZones(QPainter& painter, const Axis& axis, bool horizontal) const {
  for (const Axis::Zone& zone : axis.zones()) {
    const QBrush fill = brush(zone.color);
    if (fill.style() == Qt::NoBrush) continue;
    const double a = axis.toPixel(zone.start);
    const double b = axis.toPixel(zone.end);
    // The smaller pixel comes first because an upright or reversed axis runs backwards. The clamp
    // comes before the cast, since a double too large for an int has no defined result; a zone far
    // outside is then cut to the plot.
    const int from = static_cast<int>(std::lround(std::clamp(std::min(a, b), -1e6, 1e6)));
    const int to = static_cast<int>(std::lround(std::clamp(std::max(a, b), -1e6, 1e6)));
    QRect band = horizontal ? QRect(from, m_plot.top(), to - from, m_plot.height())
                            : QRect(m_plot.left(), from, m_plot.width(), to - from);
    band = band.intersected(m_plot);
    if (!band.isEmpty()) painter.fillRect(band, fill);
  }
}

void XYChart::paintGrid(QPainter& painter, const Axis& axis, bool horizontal, int gridColor) const {
  const QColor c = color(gridColor);
  if (c.alpha() == 0) return;
  painter.setPen(c);
  for (const Axis::Tick& tick : axis.ticks()) {
    if (!tick.major) continue;
    const int p = Axis::PixelOf(tick.pixel);
    if (horizontal) {
      // An axis ends at left + width, one pixel past QRect::right(). With left 50 and width 100 a
      // last tick at 150 is let through and pulled back to 149, so the final grid line isn't lost.
      if (p < m_plot.left() - 1 || p > m_plot.right() + 1) continue;
      const int x = std::clamp(p, m_plot.left(), m_plot.right());
      painter.drawLine(x, m_plot.top(), x, m_plot.bottom());
    } else {
      if (p < m_plot.top() - 1 || p > m_plot.bottom() + 1) continue;
      const int y = std::clamp(p, m_plot.top(), m_plot.bottom());
      painter.drawLine(m_plot.left(), y, m_plot.right(), y);
    }
  }
}

void XYChart::paintMarks(QPainter& painter, const Axis& axis, bool horizontal) const {
  for (const auto& mark : axis.marks()) {
    const QColor c = color(mark->lineColor());
    const double p = axis.toPixel(mark->value());
    if (!HasValue(mark->value())) continue;
    const int at = Axis::PixelOf(std::clamp(p, -1e6, 1e6));
    const int width = std::max(mark->lineWidth(), 1);
    // The line is centred on its value: a width of 3 at pixel 100 covers 99 to 101.
    const int from = at - width / 2;
    QRect line = horizontal ? QRect(from, m_plot.top(), width, m_plot.height())
                            : QRect(m_plot.left(), from, m_plot.width(), width);
    // A mark outside the plot is dropped along with its label; the same one-pixel allowance as in
    // paintGrid keeps marks at the very end of an axis.
    if (at < (horizontal ? m_plot.left() : m_plot.top()) - 1 ||
        at > (horizontal ? m_plot.right() : m_plot.bottom()) + 1) {
      continue;
    }
    line = line.intersected(m_plot);
    if (c.alpha() != 0 && !line.isEmpty()) painter.fillRect(line, c);
    const TextBox& label = mark->label();
    if (!label.text().empty()) {
      // The label goes to the right of an upright line, or just above a level one at the left of
      // the plot. It is drawn even when the line itself is transparent.
      const int x = horizontal ? at + width : m_plot.left() + 2;
      const int y = horizontal ? m_plot.top() + 1 : from - 1;
      TextBox::Draw(painter, label.qfont(), color(label.fontColor()), x, y,
                    horizontal ? Chart::TopLeft : Chart::BottomLeft, 0, label.text());
    }
  }
}

void XYChart::paintChart(QPainter& painter) {
  if (!m_havePlot) {
    // m_havePlot stays false, so this is worked out afresh at each painting. A 400 by 300 chart
    // gets a plot of 320 by 240 at (50, 20), leaving room for labels and titles.
    m_plot = QRect(50, 20, std::max(getWidth() - 80, 1), std::max(getHeight() - 60, 1));
  }
  layoutAxes();
  // Level and upright lines stay sharp on whole pixels without smoothing.
  painter.setRenderHint(QPainter::Antialiasing, false);

  const QBrush plotBg = brush(m_plotBg);
  if (plotBg.style() != Qt::NoBrush) painter.fillRect(m_plot, plotBg);
  const bool xHorizontal = !m_swapped;
  const bool yHorizontal = m_swapped;
  const QBrush alternate = brush(m_plotAltBg);
  if (alternate.style() != Qt::NoBrush) {
    std::vector<double> majors;
    for (const Axis::Tick& t : m_yAxis.ticks()) {
      if (t.major) majors.push_back(t.pixel);
    }
    // Ticks on an upright axis may come with falling pixels, and the bands need them rising.
    // Majors at 20, 60, 100 and 140 give bands from 20 to 60 and from 100 to 140; the gap between
    // keeps the plain background.
    std::sort(majors.begin(), majors.end());
    for (size_t i = 1; i < majors.size(); i += 2) {
      const int a = static_cast<int>(std::lround(majors[i - 1]));
      const int b = static_cast<int>(std::lround(majors[i]));
      const QRect band = yHorizontal ? QRect(a, m_plot.top(), b - a, m_plot.height())
                                     : QRect(m_plot.left(), a, m_plot.width(), b - a);
      painter.fillRect(band.intersected(m_plot), alternate);
    }
  }

  paintZones(painter, m_xAxis, xHorizontal);
  paintZones(painter, m_yAxis, yHorizontal);
  paintZones(painter, m_yAxis2, yHorizontal);
  for (const AddedAxis& added : m_addedAxes) paintZones(painter, *added.axis, yHorizontal);

  // m_hGrid belongs to the y axis and m_vGrid to the x axis, so in a swapped chart the colours
  // follow their axes and not the direction of the lines.
  paintGrid(painter, m_yAxis, yHorizontal, m_hGrid);
  paintGrid(painter, m_xAxis, xHorizontal, m_vGrid);

  // The clip must end with the layers: marks, labels and axes drawn afterwards may reach outside
  // the plot.
  painter.save();
  if (m_clipMargin >= 0) {
    painter.setClipRect(m_plot.adjusted(-m_clipMargin, -m_clipMargin, m_clipMargin, m_clipMargin));
  }
  for (const auto& layer : m_layers) {
    const LayerGeometry geometry{&m_xAxis, &layerAxis(*layer), m_swapped, m_plot};
    layer->paint(painter, *this, geometry);
  }
  painter.restore();

  paintMarks(painter, m_xAxis, xHorizontal);
  paintMarks(painter, m_yAxis, yHorizontal);
  paintMarks(painter, m_yAxis2, yHorizontal);
  for (const AddedAxis& added : m_addedAxes) paintMarks(painter, *added.axis, yHorizontal);

  if (isVisible(m_plotEdge)) {
    painter.setPen(color(m_plotEdge));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen makes drawRect cover one pixel more than the given size, so the rectangle is
    // shrunk to keep the edge inside the plot.
    painter.drawRect(m_plot.adjusted(0, 0, -1, -1));
  }

  using Side = Axis::Side;
  if (!m_swapped) {
    m_xAxis.paint(painter, *this, Side::Bottom, m_plot.bottom(), m_plot);
    // The two y axes always take opposite sides, so m_yOnRight moves both.
    const Side ySide = m_yOnRight ? Side::Right : Side::Left;
    const Side y2Side = m_yOnRight ? Side::Left : Side::Right;
    auto line = [&](Side s) { return s == Side::Left ? m_plot.left() : m_plot.right(); };
    m_yAxis.paint(painter, *this, ySide, line(ySide), m_plot);
    if (axisInUse(m_yAxis2)) m_yAxis2.paint(painter, *this, y2Side, line(y2Side), m_plot);
    for (const AddedAxis& added : m_addedAxes) {
      // Any alignment but Chart::Right means left. The offset pushes the axis away from the plot:
      // with the plot's left at 50, an offset of 30 puts it at 20.
      const bool right = added.alignment == Chart::Right;
      added.axis->paint(painter, *this, right ? Side::Right : Side::Left,
                        right ? m_plot.right() + added.offset : m_plot.left() - added.offset,
                        m_plot);
    }
  } else {
    m_xAxis.paint(painter, *this, Side::Left, m_plot.left(), m_plot);
    const Side ySide = m_yOnRight ? Side::Top : Side::Bottom;
    const Side y2Side = m_yOnRight ? Side::Bottom : Side::Top;
    auto line = [&](Side s) { return s == Side::Top ? m_plot.top() : m_plot.bottom(); };
    m_yAxis.paint(painter, *this, ySide, line(ySide), m_plot);
    if (axisInUse(m_yAxis2)) m_yAxis2.paint(painter, *this, y2Side, line(y2Side), m_plot);
    for (const AddedAxis& added : m_addedAxes) {
      // Here any alignment but Chart::Top means the bottom, again with the offset pointing
      // outwards.
      const bool top = added.alignment == Chart::Top;
      added.axis->paint(painter, *this, top ? Side::Top : Side::Bottom,
                        top ? m_plot.top() - added.offset : m_plot.bottom() + added.offset, m_plot);
    }
  }
}
