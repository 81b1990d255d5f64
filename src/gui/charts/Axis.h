#pragma once
// An axis of an XY chart: its scale (linear, log, date, or labels), ticks, labels, title,
// colours, zones and marks.
#include <memory>
#include <string>
#include <vector>

#include "gui/charts/Chart.h"
#include "gui/charts/TextBox.h"

class QPainter;
class QRect;
class BaseChart;

// A line across the plot area at one value of its axis.
class Mark {
 public:
  Mark(double value, int lineColor, std::string text, std::string font, double fontSize);
  void setLineWidth(int width) { m_width = width; }

  double value() const { return m_value; }
  int lineColor() const { return m_lineColor; }
  int lineWidth() const { return m_width; }
  const TextBox& label() const { return m_label; }

 private:
  double m_value;
  int m_lineColor;
  int m_width = 1;
  TextBox m_label;
};

class Axis {
 public:
  enum class Side { Left, Right, Top, Bottom };
  enum class Scale { Automatic, Linear, Log, Date };

  // One tick as laid out by the last rendering: its value, its pixel along the axis and its
  // label ("" for none).
  struct Tick {
    double value;
    double pixel;
    bool major;
    std::string label;
  };

  Axis();
  ~Axis();
  Axis(const Axis&) = delete;
  Axis& operator=(const Axis&) = delete;

  // A tick step of 0 lets the axis choose; Chart::NoValue gives no ticks at all.
  void setLinearScale(double lower, double upper, double majorTickInc = 0, double minorTickInc = 0);
  // The labels evenly spread from lower to upper, one tick each; see ParseScaleLabel.
  void setLinearScale(double lower, double upper, const std::vector<std::string>& labels);
  // Ticks at powers of ten; a minor step of Chart::LogTick adds 2 to 9 times each.
  void setLogScale(double lower, double upper, double majorTickInc = 0, double minorTickInc = 0);
  // Times in chart time (seconds); ticks at whole steps of the clock.
  void setDateScale(double lower, double upper, double majorTickInc = 0, double minorTickInc = 0);
  void setLabelFormat(const std::string& format) { m_labelFormat = format; }
  // Category labels: the axis runs over the data's indices, label i at index i.
  TextBox* setLabels(const std::vector<std::string>& labels);
  TextBox* setLabelStyle(const std::string& font = "normal", double fontSize = 8,
                         int fontColor = Chart::TextColor, double fontAngle = 0);
  TextBox* setTitle(const std::string& text, const std::string& font = "normal",
                    double fontSize = 8, int fontColor = Chart::TextColor);
  // -1 leaves the title's colour as it is and gives the ticks the axis colour.
  void setColors(int axisColor, int labelColor = Chart::TextColor, int titleColor = -1,
                 int tickColor = -1);
  // -1 for the minor ticks gives them the major ticks' colour.
  void setTickColor(int majorTickColor, int minorTickColor = -1);
  // A band across the plot area between two values of the axis, under the layers.
  void addZone(double startValue, double endValue, int color);
  Mark* addMark(double value, int lineColor, const std::string& text = "",
                const std::string& font = "normal", double fontSize = 8);

  // --- used by the chart while it renders ---
  bool hasCategories() const { return m_categories && !m_categoryLabels.empty(); }
  int categoryCount() const { return static_cast<int>(m_categoryLabels.size()); }
  bool isDate() const { return m_scale == Scale::Date; }
  bool isLog() const { return m_scale == Scale::Log; }
  bool hasTitle() const { return !m_title.text().empty(); }
  bool hasScale() const { return m_scale != Scale::Automatic || hasCategories(); }
  // Fixes the range and pixels of the axis: `startPixel` is where the lower end lies.
  // An automatic scale takes the data's range (and 0 when `includeZero`).
  void layout(double startPixel, double endPixel, bool haveData, double dataMin, double dataMax,
              bool includeZero, bool vertical);
  // An x axis without a scale or labels, over data without x values: index i of the data lies
  // in the middle of the i-th of `count` equal slots, with no ticks.
  void layoutIndices(double startPixel, double endPixel, int count);
  double lower() const { return m_lower; }
  double upper() const { return m_upper; }
  // The pixel of a value; values outside the range lie beyond the ends; a value a log axis
  // cannot show lies far below its lower end.
  double toPixel(double value) const;
  // The pixel column or row a position along the axis falls in.
  static int PixelOf(double position);
  const std::vector<Tick>& ticks() const { return m_ticks; }
  const std::vector<std::unique_ptr<Mark>>& marks() const { return m_marks; }
  struct Zone {
    double start, end;
    int color;
  };
  const std::vector<Zone>& zones() const { return m_zones; }

  // Draws the axis line, ticks, labels and title on `side` of the plot area, the axis line
  // lying on pixel `linePos` (a column for Left and Right, a row for Top and Bottom).
  void paint(QPainter& painter, const BaseChart& chart, Side side, int linePos,
             const QRect& plot) const;

 private:
  void makeTicks(bool vertical);
  void makeLinearTicks(double minSpacing);
  void makeLogTicks(double minSpacing);
  void makeDateTicks(double minSpacing);
  std::string defaultLabel(double value, double step) const;

  Scale m_scale = Scale::Automatic;
  double m_setLower = 0;
  double m_setUpper = 0;
  double m_majorStep = 0;
  double m_minorStep = 0;
  std::vector<std::string> m_scaleLabels;
  bool m_labelledScale = false;
  bool m_categories = false;
  std::vector<std::string> m_categoryLabels;
  std::string m_labelFormat;

  TextBox m_labelStyle;
  TextBox m_title;
  int m_axisColor = Chart::LineColor;
  int m_tickColor = -1;
  int m_minorTickColor = -1;
  int m_majorTickLength = 3;
  int m_minorTickLength = 2;
  std::vector<Zone> m_zones;
  std::vector<std::unique_ptr<Mark>> m_marks;

  double m_lower = 0;
  double m_upper = 1;
  double m_startPixel = 0;
  double m_endPixel = 1;
  std::vector<Tick> m_ticks;
};
