#pragma once
// A pie of sectors, the first starting at twelve o'clock and the others following clockwise.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gui/charts/BaseChart.h"

class Sector {
 public:
  // The sector's fill and edge; Chart::SameAsMainColor draws the edge in the fill colour.
  void setColor(int color, int edgeColor = Chart::SameAsMainColor) {
    m_color = color;
    m_edgeColor = edgeColor;
  }
  int color() const { return m_color; }
  int edgeColor() const { return m_edgeColor; }

 private:
  int m_color = Chart::DataColor;
  int m_edgeColor = Chart::SameAsMainColor;
};

class PieChart : public BaseChart {
 public:
  PieChart(int width, int height, int bgColor = Chart::BackgroundColor,
           int edgeColor = Chart::Transparent, int raisedEffect = 0);
  ~PieChart() override;

  void setPieSize(int x, int y, int radius);
  // Values below zero count as zero. Each sector is labelled with its label, if any, and its
  // share in per cent.
  void setData(std::span<const double> data, const std::vector<std::string>& labels = {});
  TextBox* setLabelStyle(const std::string& font = "normal", double fontSize = 8,
                         int fontColor = Chart::TextColor);
  // Sector i of the data; an index outside the data gives a sector that draws nothing.
  Sector* sector(int i);

 protected:
  void paintChart(QPainter& painter) override;

 private:
  int m_x;
  int m_y;
  int m_radius;
  std::vector<double> m_data;
  std::vector<std::string> m_labels;
  std::vector<std::unique_ptr<Sector>> m_sectors;
  Sector m_outside;
  TextBox m_labelStyle;
};
