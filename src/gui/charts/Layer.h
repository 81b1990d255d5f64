#pragma once
// The layers of an XY chart (bars, lines, step lines, areas) and their data sets.
#include <QPointF>
#include <QRect>
#include <memory>
#include <span>
#include <vector>

#include "gui/charts/Chart.h"

class QPainter;
class Axis;
class BaseChart;

class DataSet {
 public:
  DataSet(std::span<const double> data, int color);

  // A symbol at each point: a shape code (Chart::CircleSymbol, Chart::CrossShape(0.1)...), its
  // size in pixels, its fill, its edge and the edge's width.
  void setDataSymbol(int symbol, int size = 5, int fillColor = Chart::SameAsMainColor,
                     int edgeColor = Chart::SameAsMainColor, int lineWidth = 1);
  // The width of the line through the points; 0 draws symbols only.
  void setLineWidth(int width) { m_lineWidth = width; }

  const std::vector<double>& data() const { return m_data; }
  int color() const { return m_color; }
  int lineWidth() const { return m_lineWidth; }
  int symbol() const { return m_symbol; }
  int symbolSize() const { return m_symbolSize; }
  int symbolFill() const { return m_symbolFill; }
  int symbolEdge() const { return m_symbolEdge; }
  int symbolEdgeWidth() const { return m_symbolEdgeWidth; }

 private:
  std::vector<double> m_data;
  int m_color;
  int m_lineWidth = -1;  // -1: the layer's
  int m_symbol = Chart::NoSymbol;
  int m_symbolSize = 5;
  int m_symbolFill = Chart::SameAsMainColor;
  int m_symbolEdge = Chart::SameAsMainColor;
  int m_symbolEdgeWidth = 1;
};

// How a layer finds its place: the axes it uses and whether x runs up the chart.
struct LayerGeometry {
  const Axis* x;
  const Axis* y;
  bool swapped;
  QRect plot;
  // The pixel of a point (x value, y value).
  QPointF map(double xValue, double yValue) const;
};

class Layer {
 public:
  enum class Kind { Bar, Line, StepLine, Area };

  virtual ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  // The edge of bars and areas; Chart::SameAsMainColor is the data's own colour.
  void setBorderColor(int color, int raisedEffect = 0);
  void setLineWidth(int width) { m_lineWidth = width; }
  // x values of the points, one per point, on the x axis's scale.
  void setXData(std::span<const double> xData);
  void setUseYAxis(Axis* axis) {
    m_axis = axis;
    m_useAxis2 = false;
  }
  void setUseYAxis2(bool useAxis2 = true) {
    m_useAxis2 = useAxis2;
    m_axis = nullptr;
  }
  DataSet* addDataSet(std::span<const double> data, int color = Chart::DataColor);

  Kind kind() const { return m_kind; }
  Axis* axis() const { return m_axis; }
  bool usesAxis2() const { return m_useAxis2; }
  bool hasXData() const { return !m_xData.empty(); }
  const std::vector<double>& xData() const { return m_xData; }
  int pointCount() const;
  // The range of the y values with data; false when there are none.
  bool valueRange(double& lowest, double& highest) const;
  double xValue(size_t index) const;

  virtual void paint(QPainter& painter, const BaseChart& chart, const LayerGeometry& g) const = 0;

 protected:
  explicit Layer(Kind kind) : m_kind(kind) {}
  const std::vector<std::unique_ptr<DataSet>>& dataSets() const { return m_dataSets; }
  int borderColor() const { return m_borderColor; }
  int raisedEffect() const { return m_raisedEffect; }
  int layerLineWidth() const { return m_lineWidth; }
  // The baseline value of bars and areas: 0 within the axis, else its nearer end.
  static double BaseValue(const Axis& axis);

 private:
  Kind m_kind;
  std::vector<std::unique_ptr<DataSet>> m_dataSets;
  std::vector<double> m_xData;
  int m_borderColor = Chart::SameAsMainColor;
  int m_raisedEffect = 0;
  int m_lineWidth = 1;
  Axis* m_axis = nullptr;
  bool m_useAxis2 = false;
};

class BarLayer : public Layer {
 public:
  BarLayer() : Layer(Kind::Bar) {}
  // A bar colour per bar, taken in turn.
  void setBarColors(std::span<const int> colors);
  // The gap between bars as a part of the space of one; Chart::TouchBar makes them touch. The
  // sub-bar gap is that between the bars of several data sets at one x.
  void setBarGap(double barGap, double subBarGap = 0.2);

  void paint(QPainter& painter, const BaseChart& chart, const LayerGeometry& g) const override;

 private:
  std::vector<int> m_barColors;
  double m_barGap = 0.2;
  double m_subBarGap = 0.2;
};

class LineLayer : public Layer {
 public:
  LineLayer() : Layer(Kind::Line) {}
  void paint(QPainter& painter, const BaseChart& chart, const LayerGeometry& g) const override;

 protected:
  explicit LineLayer(Kind kind) : Layer(kind) {}
};

// Each value holds until the next point's x, where the line steps to the next value.
class StepLineLayer : public LineLayer {
 public:
  StepLineLayer() : LineLayer(Kind::StepLine) {}
};

// The area between the line through the points and the baseline, filled.
class AreaLayer : public Layer {
 public:
  AreaLayer() : Layer(Kind::Area) {}
  void paint(QPainter& painter, const BaseChart& chart, const LayerGeometry& g) const override;
};
