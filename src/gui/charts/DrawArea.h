#pragma once
// The chart's drawing surface for shapes of the caller's own, drawn over the chart's
// background and under everything the chart draws itself.
#include <vector>

class QPainter;
class BaseChart;

class DrawArea {
 public:
  // A rectangle whose corners (x1, y1) and (x2, y2) are both part of it; a raised effect above
  // 0 lifts it by that many pixels, below 0 sinks it.
  void rect(int x1, int y1, int x2, int y2, int edgeColor, int fillColor, int raisedEffect = 0);

  void paint(QPainter& painter, const BaseChart& chart) const;

 private:
  struct Shape {
    int x1, y1, x2, y2, edgeColor, fillColor, raisedEffect;
  };
  std::vector<Shape> m_shapes;
};
