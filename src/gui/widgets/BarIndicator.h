#pragma once
// A small horizontal bar gauge: a caption on the left, a bar filled from the scale's minimum
// to the value, a scale above the bar and a value text on it. Drawn as a linear meter into a
// picture on a picture control of its parent.
#include <QFont>
#include <optional>
#include <string>
#include <vector>

class QPaintDevice;
class QWidget;

// The caption and the fonts it is shown and measured with.
class CCaptionFont {
 public:
  std::string m_strCaption;
  int m_nCaptionWidth = 0;
  int m_nCaptionHeight = 0;
  std::string m_strChartFont = "arial";  // the picture's font, as m_strChartFont + ".ttf"
  std::string m_strGdiFont = "arial";    // the face the caption is measured in
  std::optional<QFont> m_font;           // held only while drawing
};

class CBarIndicator {
 public:
  static constexpr int kMaxLabels = 40;
  static constexpr size_t kMaxLabelLength = 25;
  static constexpr size_t kMaxValueText = 127;

  CBarIndicator();

  void SetDefaults();
  int Init(int ctrlId, int width, int height, const char* caption);
  int SetBarStyle(int barHeight, int noValueText, int rightMargin, int railColor);
  void SetEdgeColor(int use, int color);
  void SetValue(double value, int barColor, int textColor);
  void SetValueText(double value, const char* text, int barColor, int textColor);
  int SetScale(double min, double max, int divisions, int hideAxis, int majorTicks);
  int SetScaleLabels(double min, double max, const char* labels, int hideAxis, int majorTicks);
  void Reset();
  // Measures the caption in m_font as the device shows it.
  int MeasureCaption(QPaintDevice* dc);
  // Draws the gauge onto the picture control m_nCtrlId of `parent`; 0 when not initialised.
  int Draw(QWidget* parent, QPaintDevice* dc);

  int m_bInitialised = 0;
  int m_nCtrlId = 0;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_crEdge;
  int m_crBackground;
  int m_nMeterTop = 0;
  int m_nMeterLeft = 0;
  int m_nBarHeight;
  int m_nMeterWidth = 0;
  int m_nRightMargin;
  int m_crRail;
  int m_crBar;
  int m_crText;
  CCaptionFont m_Caption;
  int m_nFontSize;
  std::string m_strValueText;
  double m_dValue;
  double m_dMin;
  double m_dMax;
  double m_dTickStep;
  int m_bHideAxis;
  int m_bMajorTicks;
  int m_bNamedScale;
  int m_bNoValueText;
  int m_bUseValueText;
  std::vector<std::string> m_ppLabels;  // label buffers, kept for later lists
  int m_nLabels = 0;

 private:
  double Clamp(double value) const;
};
