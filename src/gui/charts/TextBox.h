#pragma once
// A text placed on a chart, and the text drawing that every part of a chart uses.
#include <QFont>
#include <QSizeF>
#include <string>

#include "gui/charts/Chart.h"

class QColor;
class QPainter;
class BaseChart;

class TextBox {
 public:
  TextBox() = default;
  TextBox(int x, int y, std::string text, std::string font, double fontSize, int fontColor,
          int alignment, double angle, bool vertical);

  // A filled box behind the text, with an edge and an optional 3D effect.
  void setBackground(int color, int edgeColor = Chart::Transparent, int raisedEffect = 0);

  const std::string& text() const { return m_text; }
  const std::string& font() const { return m_font; }
  double fontSize() const { return m_fontSize; }
  int fontColor() const { return m_fontColor; }
  int alignment() const { return m_alignment; }
  double angle() const { return m_angle; }

  // Axes use text boxes as styles of their labels and titles and change them through these.
  void setStyle(const std::string& font, double fontSize, int fontColor, double angle);
  void setText(const std::string& text) { m_text = text; }
  void setFontColor(int color) { m_fontColor = color; }

  QFont qfont() const;
  void paint(QPainter& painter, const BaseChart& chart) const;

  // The size of a text's box: its advance width by the font's line height, one line per
  // character when vertical.
  static QSizeF Measure(const QFont& font, const std::string& text, bool vertical = false);
  // Draws a text with the point `alignment` names of its box at (x, y), turned by `angle`
  // degrees counter-clockwise about that point.
  static void Draw(QPainter& painter, const QFont& font, const QColor& color, double x, double y,
                   int alignment, double angle, const std::string& text, bool vertical = false);

 private:
  int m_x = 0;
  int m_y = 0;
  std::string m_text;
  std::string m_font = "normal";
  double m_fontSize = 8;
  int m_fontColor = Chart::TextColor;
  int m_alignment = Chart::TopLeft;
  double m_angle = 0;
  bool m_vertical = false;
  int m_bgColor = Chart::Transparent;
  int m_edgeColor = Chart::Transparent;
  int m_raisedEffect = 0;
};
