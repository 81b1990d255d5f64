#pragma once
// A chart of layers over a plot area with an x axis, a y axis on each side and added axes.
#include <memory>
#include <span>
#include <vector>

#include "gui/charts/Axis.h"
#include "gui/charts/BaseChart.h"
#include "gui/charts/Layer.h"

class XYChart : public BaseChart {
 public:
  XYChart(int width, int height, int bgColor = Chart::BackgroundColor,
          int edgeColor = Chart::Transparent, int raisedEffect = 0);
  ~XYChart() override;

  // The plot area: its place and size, its background, a second background for every other
  // band between the y axis's major ticks, its edge, and the colours of the grid lines at the
  // y axis's major ticks (hGridColor) and at the x axis's (vGridColor). With x and y swapped
  // the y axis's grid lines run up the chart.
  void setPlotArea(int x, int y, int width, int height, int bgColor = Chart::Transparent,
                   int altBgColor = -1, int edgeColor = Chart::LineColor, int hGridColor = 0xC0C0C0,
                   int vGridColor = Chart::Transparent);
  // Layers draw only within the plot area widened by `margin` pixels.
  void setClipping(int margin = 0);

  Axis* xAxis() { return &m_xAxis; }
  Axis* yAxis() { return &m_yAxis; }
  Axis* yAxis2() { return &m_yAxis2; }
  // A further y axis `offset` pixels outside the plot area on the side `alignment` names.
  Axis* addAxis(int alignment, int offset);
  // The x axis runs down the left side and the y axis along the bottom.
  void swapXY(bool swap = true) { m_swapped = swap; }
  // The y axis takes the second y axis's side, and the second y axis the first's.
  void setYAxisOnRight(bool onRight = true) { m_yOnRight = onRight; }

  BarLayer* addBarLayer(std::span<const double> data, int color = Chart::DataColor);
  BarLayer* addBarLayer(std::span<const double> data, std::span<const int> colors);
  LineLayer* addLineLayer();
  LineLayer* addLineLayer(std::span<const double> data, int color = Chart::DataColor);
  StepLineLayer* addStepLineLayer(std::span<const double> data, int color = Chart::DataColor);
  AreaLayer* addAreaLayer(std::span<const double> data, int color = Chart::DataColor);

 protected:
  void paintChart(QPainter& painter) override;

 private:
  struct AddedAxis {
    std::unique_ptr<Axis> axis;
    int alignment;
    int offset;
  };

  const Axis& layerAxis(const Layer& layer) const;
  void layoutAxes();
  void paintZones(QPainter& painter, const Axis& axis, bool alongX) const;
  void paintMarks(QPainter& painter, const Axis& axis, bool alongX) const;
  void paintGrid(QPainter& painter, const Axis& axis, bool alongX, int color) const;
  bool axisInUse(const Axis& axis) const;
  template <typename T>
  T* keep(std::unique_ptr<T> layer);

  QRect m_plot{0, 0, 0, 0};
  bool m_havePlot = false;
  int m_plotBg = Chart::Transparent;
  int m_plotAltBg = -1;
  int m_plotEdge = Chart::LineColor;
  int m_hGrid = 0xC0C0C0;
  int m_vGrid = Chart::Transparent;
  int m_clipMargin = -1;  // -1: no clipping
  bool m_swapped = false;
  bool m_yOnRight = false;
  Axis m_xAxis;
  Axis m_yAxis;
  Axis m_yAxis2;
  std::vector<AddedAxis> m_addedAxes;
  std::vector<std::unique_ptr<Layer>> m_layers;
};
