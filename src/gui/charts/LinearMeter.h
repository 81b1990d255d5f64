#pragma once
// Meters: a scale with ticks and labels, coloured zones, a rail and pointers. The linear meter
// is a straight bar with its scale along one side.
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "gui/charts/BaseChart.h"

class MeterPointer {
 public:
  MeterPointer(double value, int fillColor, int edgeColor)
      : m_value(value), m_fill(fillColor), m_edge(edgeColor) {}
  // Shape 5 is a triangle with its tip on the scale; any other shape an arrow. The length is a
  // part of the meter's thickness, the width a part of its thickness too.
  void setShape(int shape, double lengthRatio = Chart::NoValue, double widthRatio = Chart::NoValue);

  double value() const { return m_value; }
  int fillColor() const { return m_fill; }
  int edgeColor() const { return m_edge; }
  int shape() const { return m_shape; }
  double lengthRatio() const { return m_length; }
  double widthRatio() const { return m_width; }

 private:
  double m_value;
  int m_fill;
  int m_edge;
  int m_shape = 1;
  double m_length = 1.0;
  double m_width = 0.6;
};

class BaseMeter : public BaseChart {
 public:
  ~BaseMeter() override;

  // Ticks every majorTickInc with a label each, and minor and micro ticks between. A major
  // step of 0 gives a bare scale without ticks or labels.
  void setScale(double lowerLimit, double upperLimit, double majorTickInc = 0,
                double minorTickInc = 0, double microTickInc = 0);
  // The labels evenly spread from the lower to the upper limit, a major tick each; see
  // ParseScaleLabel for minor ticks among them.
  void setScale(double lowerLimit, double upperLimit, const std::vector<std::string>& labels);
  void setLabelPos(bool labelInside, int labelOffset = 0);
  // INT_MIN leaves a length as it is.
  void setTickLength(int majorLen, int minorLen = INT_MIN, int microLen = INT_MIN);
  // -1 leaves a colour as it is.
  void setMeterColors(int axisColor, int labelColor = -1, int tickColor = -1);
  void setLineWidth(int axisWidth, int majorTickWidth = 1, int minorTickWidth = 1,
                    int microTickWidth = 1);
  // A size of -1 (or any below 1) is the default size.
  TextBox* setLabelStyle(const std::string& font = "normal", double fontSize = -1,
                         int fontColor = Chart::TextColor, double fontAngle = 0);
  MeterPointer* addPointer(double value, int fillColor = Chart::LineColor, int edgeColor = -1);

 protected:
  BaseMeter(int width, int height, int bgColor, int edgeColor, int raisedEffect);

  struct MeterTick {
    double value;
    int level;  // 0 major, 1 minor, 2 micro
    std::string label;
  };
  std::vector<MeterTick> makeTicks() const;
  double lowerLimit() const { return m_lower; }
  double upperLimit() const { return m_upper; }

  double m_lower = 0;
  double m_upper = 100;
  double m_majorInc = 0;
  double m_minorInc = 0;
  double m_microInc = 0;
  bool m_labelled = false;
  std::vector<std::string> m_labels;
  bool m_labelInside = false;
  int m_labelOffset = 1;
  int m_tickLength[3] = {4, 3, 2};
  int m_tickWidth[3] = {1, 1, 1};
  int m_axisWidth = 1;
  int m_axisColor = Chart::LineColor;
  int m_tickColor = Chart::LineColor;
  TextBox m_labelStyle;
  std::vector<std::unique_ptr<MeterPointer>> m_pointers;
};

class LinearMeter : public BaseMeter {
 public:
  LinearMeter(int width, int height, int bgColor = Chart::BackgroundColor,
              int edgeColor = Chart::Transparent, int raisedEffect = 0);
  ~LinearMeter() override;

  // The bar of the meter and the side its scale is on: Chart::Top or Chart::Bottom for a
  // horizontal meter, Chart::Left or Chart::Right for an upright one. Reversed runs the
  // scale from right to left (or top to bottom).
  void setMeter(int leftX, int topY, int width, int height, int axisPos = Chart::Top,
                bool isReversed = false);
  // A band `railWidth` pixels wide along the whole meter, `railOffset` pixels in from the
  // scale side.
  void setRail(int railColor, int railWidth = 2, int railOffset = 6);
  // A part of the meter between two values, filled, with an optional label in its middle.
  TextBox* addZone(double startValue, double endValue, int color, const std::string& label = "");

 protected:
  void paintChart(QPainter& painter) override;

 private:
  // The pixel along the meter of a value, clamped to the meter.
  double along(double value) const;

  int m_left = 0;
  int m_top = 0;
  int m_meterWidth = 0;
  int m_meterHeight = 0;
  int m_axisPos = Chart::Top;
  bool m_reversed = false;
  bool m_haveMeter = false;
  int m_railColor = Chart::Transparent;
  int m_railWidth = 2;
  int m_railOffset = 6;
  struct Zone {
    double start, end;
    int color;
    std::unique_ptr<TextBox> label;
  };
  std::vector<Zone> m_zones;
};
