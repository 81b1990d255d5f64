#pragma once
// What every chart has: a size, a background with an edge, texts and titles, gradients, a
// drawing area, and the rendering into a BMP file image in memory. Every object a chart hands
// back (axes, layers, data sets, marks, text boxes, sectors, pointers, the drawing area)
// belongs to the chart and lives until the chart is deleted.
#include <QBrush>
#include <QColor>
#include <memory>
#include <string>
#include <vector>

#include "gui/charts/Chart.h"
#include "gui/charts/DrawArea.h"
#include "gui/charts/TextBox.h"

class QPainter;
class QRect;

// A rendered picture: a pointer to the file image and its length in bytes, valid until the
// chart is deleted or made again.
struct MemBlock {
  const char* data = nullptr;
  int len = 0;
};

class BaseChart {
 public:
  BaseChart(int width, int height, int bgColor, int edgeColor, int raisedEffect);
  virtual ~BaseChart();
  BaseChart(const BaseChart&) = delete;
  BaseChart& operator=(const BaseChart&) = delete;

  void setBackground(int color, int edgeColor = Chart::Transparent, int raisedEffect = 0);
  TextBox* addText(int x, int y, const std::string& text, const std::string& font = "normal",
                   double fontSize = 8, int fontColor = Chart::TextColor,
                   int alignment = Chart::TopLeft, double angle = 0, bool vertical = false);
  TextBox* addTitle(const std::string& text, const std::string& font = "bold", double fontSize = 12,
                    int fontColor = Chart::TextColor, int bgColor = Chart::Transparent,
                    int edgeColor = Chart::Transparent);
  // A title on the side `alignment` names (Top, Bottom, TopLeft...).
  TextBox* addTitle(int alignment, const std::string& text, const std::string& font = "bold",
                    double fontSize = 12, int fontColor = Chart::TextColor,
                    int bgColor = Chart::Transparent, int edgeColor = Chart::Transparent);
  // A colour that runs linearly from startColor at (x1, y1) to endColor at (x2, y2), both in
  // the chart's pixels, and keeps the end colours beyond them.
  int gradientColor(int x1, int y1, int x2, int y2, int startColor, int endColor);
  DrawArea* getDrawArea() { return &m_drawArea; }

  // Renders the chart. Format Chart::BMP gives a BMP file image; any other format an empty
  // block.
  MemBlock makeChart(int format);

  int getWidth() const { return m_width; }
  int getHeight() const { return m_height; }

  // Colour values as the parts of a chart paint them; `mainColor` stands in for
  // Chart::SameAsMainColor.
  QColor color(int value, int mainColor = Chart::LineColor) const;
  QBrush brush(int value, int mainColor = Chart::LineColor) const;
  bool isVisible(int value) const;
  // A rectangle (both corners inside) with an edge line, a fill and a 3D effect of
  // |raisedEffect| pixels: lighter above and left when raised, darker when sunken.
  void drawRect(QPainter& painter, const QRect& rect, int edgeColor, int fillColor,
                int raisedEffect) const;

 protected:
  virtual void paintChart(QPainter& painter) = 0;

 private:
  struct Gradient {
    int x1, y1, x2, y2, startColor, endColor;
  };

  int m_width;
  int m_height;
  int m_bgColor;
  int m_edgeColor;
  int m_raisedEffect;
  DrawArea m_drawArea;
  std::vector<std::unique_ptr<TextBox>> m_texts;
  std::vector<Gradient> m_gradients;
  std::vector<char> m_image;
};
