/*
 * Records rectangles as they are requested and replays them in call order when the chart paints,
 * so later ones lie on top; corners are sorted on entry because QRect expects top-left before
 * bottom-right.
 */
#include "gui/charts/DrawArea.h"

#include <QRect>
#include <algorithm>

#include "gui/charts/BaseChart.h"

void DrawArea::rect(int x1, int y1, int x2, int y2, int edgeColor, int fillColor,
                    int raisedEffect) {
  m_shapes.push_back({std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2),
                      edgeColor, fillColor, raisedEffect});
}

void DrawArea::paint(QPainter& painter, const BaseChart& chart) const {
  for (const Shape& s : m_shapes) {
    chart.drawRect(painter, QRect(QPoint(s.x1, s.y1), QPoint(s.x2, s.y2)), s.edgeColor, s.fillColor,
                   s.raisedEffect);
  }
}
