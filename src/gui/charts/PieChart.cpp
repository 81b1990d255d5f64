/*
 * Draws a pie clockwise from twelve o'clock, with a label outside each share. setData stores the
 * cleaned values and makes the sectors, so sector(i) reaches a drawn sector only after it; before
 * that the call yields the shared m_outside. paintChart turns each value into an angle of the
 * total, draws the sectors first and collects their labels, then draws the labels on top so that
 * no later sector can cover one.
 */
#include "gui/charts/PieChart.h"

#include <QPainter>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "gui/charts/LabelText.h"

// The default radius is two fifths of the shorter side: a 300 by 200 chart gets 80, centred, which
// leaves a margin for the labels.
PieChart::PieChart(int width, int height, int bgColor, int edgeColor, int raisedEffect)
    : BaseChart(width, height, bgColor, edgeColor, raisedEffect),
      m_x(getWidth() / 2),
      m_y(getHeight() / 2),
      m_radius(std::max(1, std::min(getWidth(), getHeight()) * 2 / 5)) {
  m_labelStyle.setStyle("normal", 8, Chart::TextColor, 0);
}

PieChart::~PieChart() = default;

void PieChart::setPieSize(int x, int y, int radius) {
  m_x = x;
  m_y = y;
  m_radius = std::max(radius, 0);
}

void PieChart::setData(std::span<const double> data, const std::vector<std::string>& labels) {
  m_data.clear();
  for (const double v : data) m_data.push_back(std::isfinite(v) && v > 0 ? v : 0.0);
  m_labels = labels;
  // Sectors are added but never removed, so pointers from sector() stay valid and colours set on
  // them survive new data. Shorter data just leaves the extra ones undrawn.
  while (m_sectors.size() < m_data.size()) {
    auto sector = std::make_unique<Sector>();
    sector->setColor(Chart::DataColor + static_cast<int>(m_sectors.size()));
    m_sectors.push_back(std::move(sector));
  }
}

TextBox* PieChart::setLabelStyle(const std::string& font, double fontSize, int fontColor) {
  m_labelStyle.setStyle(font, fontSize, fontColor, 0);
  return &m_labelStyle;
}

Sector* PieChart::sector(int i) {
  if (i < 0 || static_cast<size_t>(i) >= m_sectors.size()) return &m_outside;
  return m_sectors[static_cast<size_t>(i)].get();
}

void PieChart::paintChart(QPainter& painter) {
  double total = 0;
  for (const double v : m_data) total += v;
  // With no data or only zeros there is nothing to share out, and the division by total below
  // would fail.
  if (!(total > 0) || m_radius <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QRectF box(m_x - m_radius, m_y - m_radius, 2.0 * m_radius, 2.0 * m_radius);
  // Qt counts angles in 1/16 degree, counter-clockwise from three o'clock.
  double start = 90.0;
  struct Label {
    double middle;
    std::string text;
  };
  std::vector<Label> labels;
  for (size_t i = 0; i < m_data.size(); ++i) {
    const double span = 360.0 * m_data[i] / total;
    const Sector& s = *m_sectors[i];
    const QBrush fill = brush(s.color());
    const int edgeValue = s.edgeColor() == Chart::SameAsMainColor ? s.color() : s.edgeColor();
    const QColor edge = color(edgeValue);
    if (span > 0) {
      painter.setBrush(fill);
      painter.setPen(edge.alpha() != 0 ? QPen(edge, 1) : QPen(Qt::NoPen));
      // A single full share is drawn as an ellipse because drawPie would add a line from the
      // centre to the rim.
      if (span >= 360.0) {
        painter.drawEllipse(box);
      } else {
        // The negative span makes Qt go clockwise. Data of 1 and 3 gives the first sector a span
        // of 90, so it runs from 1440 by -1440, twelve to three o'clock.
        painter.drawPie(box, static_cast<int>(std::lround(start * 16)),
                        -static_cast<int>(std::lround(span * 16)));
      }
    }
    std::string text = Chart::FormatNumber(100.0 * m_data[i] / total, 1) + "%";
    if (i < m_labels.size() && !m_labels[i].empty()) text = m_labels[i] + " (" + text + ")";
    // The label sits at half the span: for that first sector 90 - 45 = 45 degrees, up and to the
    // right.
    labels.push_back({start - span / 2, text});
    start -= span;
  }
  const QColor labelColor = color(m_labelStyle.fontColor());
  if (labelColor.alpha() != 0) {
    const QFont font = m_labelStyle.qfont();
    for (const Label& label : labels) {
      const double rad = label.middle * std::numbers::pi / 180.0;
      const double x = m_x + (m_radius + 10) * std::cos(rad);
      // The sine is subtracted because pixel rows grow downwards while the angles count upwards.
      const double y = m_y - (m_radius + 10) * std::sin(rad);
      TextBox::Draw(painter, font, labelColor, x, y, Chart::Center, 0, label.text);
    }
  }
  painter.restore();
}
