/*
 * Measures and draws text placed by an anchor point, for text boxes and for other chart parts that
 * call the static functions directly. Draw gets the size from Measure, turns the alignment into an
 * offset from the anchor and then draws level or turned text. A TextBox holds the settings for one
 * such text; its paint puts the optional background box down first and hands the rest to Draw.
 */
#include "gui/charts/TextBox.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <utility>

#include "gui/charts/BaseChart.h"
#include "gui/charts/ChartFonts.h"

namespace {

// The offset of a box's top-left corner from the point its alignment names.
QPointF AlignmentOffset(int alignment, const QSizeF& size) {
  // Alignments are numbered like a numeric keypad, 1 at the bottom left and 9 at the top right;
  // anything else counts as top left. For a box of 40 by 12, alignment 6 gives column 2 and row 1,
  // so the offset is (-40, -6).
  if (alignment < 1 || alignment > 9) alignment = Chart::TopLeft;
  const int column = (alignment - 1) % 3;  // 0 left, 1 centre, 2 right
  const int row = (alignment - 1) / 3;     // 0 bottom, 1 middle, 2 top
  const double dx = column == 0 ? 0 : (column == 1 ? -size.width() / 2 : -size.width());
  const double dy = row == 2 ? 0 : (row == 1 ? -size.height() / 2 : -size.height());
  return {dx, dy};
}

}  // namespace

TextBox::TextBox(int x, int y, std::string text, std::string font, double fontSize, int fontColor,
                 int alignment, double angle, bool vertical)
    : m_x(x),
      m_y(y),
      m_text(std::move(text)),
      m_font(std::move(font)),
      m_fontSize(fontSize),
      m_fontColor(fontColor),
      m_alignment(alignment),
      m_angle(angle),
      m_vertical(vertical) {}

void TextBox::setBackground(int color, int edgeColor, int raisedEffect) {
  m_bgColor = color;
  m_edgeColor = edgeColor;
  m_raisedEffect = raisedEffect;
}

// Text, position, alignment and background keep their values, so a box can be restyled without
// being placed again.
void TextBox::setStyle(const std::string& font, double fontSize, int fontColor, double angle) {
  m_font = font;
  m_fontSize = fontSize;
  m_fontColor = fontColor;
  m_angle = angle;
}

QFont TextBox::qfont() const { return Chart::FontFromFile(m_font, m_fontSize); }

QSizeF TextBox::Measure(const QFont& font, const std::string& text, bool vertical) {
  const QFontMetricsF metrics(font);
  const QString q = QString::fromStdString(text);
  if (!vertical) return {metrics.horizontalAdvance(q), metrics.height()};
  double width = 0;
  // The column is as wide as its widest character, and each character takes a full line height:
  // three characters at a height of 12 make 36.
  for (const QChar c : q) width = std::max(width, metrics.horizontalAdvance(c));
  return {width, metrics.height() * static_cast<double>(q.size())};
}

void TextBox::Draw(QPainter& painter, const QFont& font, const QColor& color, double x, double y,
                   int alignment, double angle, const std::string& text, bool vertical) {
  if (text.empty() || color.alpha() == 0) return;
  const QSizeF size = Measure(font, text, vertical);
  const QPointF offset = AlignmentOffset(alignment, size);
  const QFontMetricsF metrics(font);
  painter.save();
  painter.setFont(font);
  painter.setPen(color);
  const QString q = QString::fromStdString(text);
  if (angle == 0) {
    // Unturned text starts on whole pixels, as the same text would on a window.
    const double left = std::round(x + offset.x());
    const double top = std::round(y + offset.y());
    // drawText takes the baseline and not the top, hence the ascent added to every y here.
    if (!vertical) {
      painter.drawText(QPointF(left, top + metrics.ascent()), q);
    } else {
      for (int i = 0; i < q.size(); ++i) {
        // Narrow characters are centred in the column, whose width comes from the widest one.
        const double w = metrics.horizontalAdvance(q[i]);
        painter.drawText(
            QPointF(left + (size.width() - w) / 2, top + metrics.height() * i + metrics.ascent()),
            QString(q[i]));
      }
    }
  } else {
    // The origin moves to the anchor before the turn, so the offset turns with the text and the
    // anchor stays put. Qt rotates clockwise for positive angles, so the sign is flipped.
    painter.translate(x, y);
    painter.rotate(-angle);
    if (!vertical) {
      painter.drawText(QPointF(offset.x(), offset.y() + metrics.ascent()), q);
    } else {
      for (int i = 0; i < q.size(); ++i) {
        painter.drawText(QPointF(offset.x(), offset.y() + metrics.height() * i + metrics.ascent()),
                         QString(q[i]));
      }
    }
  }
  painter.restore();
}

void TextBox::paint(QPainter& painter, const BaseChart& chart) const {
  const QFont font = qfont();
  // The text is measured here only if some part of the box would show.
  if (chart.isVisible(m_bgColor) || chart.isVisible(m_edgeColor) || m_raisedEffect != 0) {
    const QSizeF size = Measure(font, m_text, m_vertical);
    const QPointF offset = AlignmentOffset(m_alignment, size);
    // The corner is rounded as in Draw, so box and level text line up. One spare pixel is left on
    // either side: a text 40.3 wide gets a box 41 + 2 = 43 wide.
    const QRect box(static_cast<int>(std::round(m_x + offset.x())) - 1,
                    static_cast<int>(std::round(m_y + offset.y())),
                    static_cast<int>(std::ceil(size.width())) + 2,
                    static_cast<int>(std::ceil(size.height())));
    chart.drawRect(painter, box, m_edgeColor, m_bgColor, m_raisedEffect);
  }
  Draw(painter, font, chart.color(m_fontColor), m_x, m_y, m_alignment, m_angle, m_text, m_vertical);
}
