/*
 * Keeps the settings of a bar gauge and renders them on demand. The setters store values and draw
 * nothing; Draw builds a fresh meter from them, uses MeasureCaption to find where the bar can
 * start, and hands the finished picture to the parent's control. Init must come first, or Draw
 * returns without drawing. Set the scale before the value, because a value is clamped once, to the
 * scale in force when it is stored.
 */
#include "gui/widgets/BarIndicator.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QWidget>
#include <cstdio>

#include "gui/charts/ChartFonts.h"
#include "gui/charts/LinearMeter.h"
#include "gui/widgets/ChartBitmap.h"
#include "gui/widgets/Controls.h"

CBarIndicator::CBarIndicator() {
  SetDefaults();
  // Room for the full table up front, so adding labels never reallocates it.
  m_ppLabels.reserve(kMaxLabels);
}

void CBarIndicator::SetDefaults() {
  m_crEdge = 0x000000;
  m_crBackground = 0xECE9D8;
  m_nBarHeight = 10;
  m_nRightMargin = 15;
  m_crRail = 0xAABFAA;
  m_crBar = 0x0000FF;
  m_crText = 0xFFFFFF;
  m_Caption.m_strChartFont = "arial";
  m_Caption.m_strGdiFont = "arial";
  m_nFontSize = 8;
  m_strValueText.clear();
  m_dValue = 0.0;
  m_dMin = 0.0;
  m_dMax = 100.0;
  m_dTickStep = (100.0 - 0.0) / 10;
  m_bHideAxis = 0;
  m_bMajorTicks = 0;
  m_bNamedScale = 0;
  m_bNoValueText = 0;
  m_bUseValueText = 0;
}

int CBarIndicator::Init(int ctrlId, int width, int height, const char* caption) {
  m_nCtrlId = ctrlId;
  m_nWidth = width;
  m_nHeight = height;
  m_Caption.m_strCaption = caption != nullptr ? caption : "";
  m_bInitialised = 1;
  return 1;
}

int CBarIndicator::SetBarStyle(int barHeight, int noValueText, int rightMargin, int railColor) {
  m_nBarHeight = barHeight;
  m_bNoValueText = noValueText;
  m_nRightMargin = rightMargin;
  m_crRail = railColor;
  return 1;
}

void CBarIndicator::SetEdgeColor(int use, int color) {
  m_crEdge = use != 0 ? color : Chart::Transparent;
}

// Keeps the bar's end on the scale: with 0 to 100, 130 becomes 100 and -5 becomes 0.
double CBarIndicator::Clamp(double value) const {
  // A value that does not compare (not a number) passes unchanged.
  if (value < m_dMin) return m_dMin;
  if (value > m_dMax) return m_dMax;
  return value;
}

void CBarIndicator::SetValue(double value, int barColor, int textColor) {
  m_dValue = Clamp(value);
  m_crBar = barColor;
  m_crText = textColor;
  m_bUseValueText = 0;
}

// The value still sets the bar's length; the text only replaces the printed number. SetValue and
// Reset switch back to the number by clearing the flag and leave the stored text in place.
void CBarIndicator::SetValueText(double value, const char* text, int barColor, int textColor) {
  m_dValue = Clamp(value);
  m_strValueText = text != nullptr ? text : "";
  m_crBar = barColor;
  m_crText = textColor;
  m_bUseValueText = 1;
}

// The tick step is the range split evenly: 0 to 50 in 5 divisions gives 10. Zero divisions give a
// step of 0 instead of a division by zero. The current value is not clamped again here.
int CBarIndicator::SetScale(double min, double max, int divisions, int hideAxis, int majorTicks) {
  m_dMin = min;
  m_dMax = max;
  m_dTickStep = divisions != 0 ? (max - min) / divisions : 0.0;
  m_bHideAxis = hideAxis;
  m_bMajorTicks = majorTicks;
  m_bNamedScale = 0;
  return 1;
}

// Splits at commas and keeps empty pieces: "Low,,High" gives three labels, the middle one empty.
// Null or empty text gives one empty label, so the count is at least 1.
int CBarIndicator::SetScaleLabels(double min, double max, const char* labels, int hideAxis,
                                  int majorTicks) {
  m_dMin = min;
  m_dMax = max;
  m_bHideAxis = hideAxis;
  m_bMajorTicks = majorTicks;
  m_bNamedScale = 1;
  const std::string text = labels != nullptr ? labels : "";
  int count = 0;
  size_t start = 0;
  // Every comma ends a label; labels beyond the table's 40 are left out.
  while (count < kMaxLabels) {
    const size_t comma = text.find(',', start);
    std::string label =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (label.size() > kMaxLabelLength) label.resize(kMaxLabelLength);
    // Slots left from an earlier list are overwritten before the table grows. It never shrinks, so
    // only m_nLabels tells how many entries belong to the current list.
    if (static_cast<size_t>(count) < m_ppLabels.size()) {
      m_ppLabels[count] = label;
    } else {
      m_ppLabels.push_back(label);
    }
    ++count;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  m_nLabels = count;
  return 1;
}

// Returns the bar to the scale's minimum in the default colours; the scale, caption and bar style
// stay as they were.
void CBarIndicator::Reset() {
  m_dValue = Clamp(m_dMin);
  m_crBar = 0x0000FF;
  m_crText = 0xFFFFFF;
  m_bUseValueText = 0;
}

// Uses m_font when it is held, as during Draw, and otherwise builds a font from the face and
// m_nFontSize. A null device gives the metrics of Qt's default resolution.
int CBarIndicator::MeasureCaption(QPaintDevice* dc) {
  const QFont font = m_Caption.m_font ? *m_Caption.m_font
                                      : Chart::FontFromFace(m_Caption.m_strGdiFont, m_nFontSize);
  const QFontMetrics metrics = dc != nullptr ? QFontMetrics(font, dc) : QFontMetrics(font);
  const QString caption = QString::fromStdString(m_Caption.m_strCaption);
  m_Caption.m_nCaptionWidth = metrics.horizontalAdvance(caption);
  m_Caption.m_nCaptionHeight = metrics.height();
  return 1;
}

int CBarIndicator::Draw(QWidget* parent, QPaintDevice* dc) {
  if (!m_bInitialised) return 0;
  LinearMeter meter(m_nWidth, m_nHeight, m_crBackground, m_crEdge, 0);

  // The text size follows the bar: height 10 gives 8 and 16 gives 14, while 17 and above give 12.
  // Bars lower than 10 use 8.
  int fontSize = m_nBarHeight >= 10 ? m_nBarHeight - 2 : 8;
  if (fontSize > 14) fontSize = 12;
  m_nFontSize = fontSize;

  m_Caption.m_font = Chart::FontFromFace(m_Caption.m_strGdiFont, m_nFontSize);
  // Must run after the font size is chosen and before the meter is placed, since the caption's
  // width decides the bar's left end.
  MeasureCaption(dc);
  m_Caption.m_font.reset();

  m_nMeterTop = m_nHeight / 2 - m_nBarHeight / 2;
  // With a width of 300, a caption 60 wide and a right margin of 15, the bar starts at 80 and is
  // 205 wide.
  m_nMeterLeft = m_Caption.m_nCaptionWidth + 20;
  m_nMeterWidth = m_nWidth - m_nRightMargin - m_nMeterLeft;
  meter.setMeter(m_nMeterLeft, m_nMeterTop, m_nMeterWidth, m_nBarHeight, Chart::Top, false);

  meter.addText(5, m_nHeight / 2 - 2, m_Caption.m_strCaption, m_Caption.m_strChartFont + ".ttf",
                m_nFontSize, 0x000000, Chart::Left, 0, false);

  if (m_bMajorTicks) {
    meter.setLabelPos(false, 0);
    meter.setTickLength(7, 0, 0);
  } else {
    meter.setLabelPos(false, 1);
  }
  if (m_bHideAxis) meter.setMeterColors(Chart::Transparent, -1, Chart::Transparent);
  meter.setLineWidth(1, 1, 1, 1);
  meter.setRail(Chart::Transparent, 1, 4);
  meter.setLabelStyle("normal", -1, Chart::TextColor, 0);

  if (m_bNamedScale) {
    // Copies only the current list; entries beyond m_nLabels may hold text of a longer earlier
    // one.
    const std::vector<std::string> labels(m_ppLabels.begin(), m_ppLabels.begin() + m_nLabels);
    meter.setScale(m_dMin, m_dMax, labels);
  } else {
    meter.setScale(m_dMin, m_dMax, m_dTickStep, 0, 0);
  }

  meter.addZone(m_dMin, m_dMax, m_crRail);
  meter.getDrawArea()->rect(m_nMeterLeft - 2, m_nMeterTop - 2, m_nMeterLeft + m_nMeterWidth + 2,
                            m_nMeterTop + m_nBarHeight, 0xECE9D8, Chart::Transparent, -1);
  meter.addZone(m_dMin, m_dValue, m_crBar);

  if (!m_bNoValueText) {
    char text[kMaxValueText + 1];
    if (m_bUseValueText) {
      // Longer texts are cut to 127 characters plus the terminating null.
      std::snprintf(text, sizeof text, "%s", m_strValueText.c_str());
    } else {
      // A precision without digits counts as 0, so 99.6 is shown as "100".
      std::snprintf(text, sizeof text, "%.lf", m_dValue);
    }
    meter.addText(m_nMeterLeft + m_nMeterWidth / 2, m_nMeterTop - (m_nBarHeight - 2) / 2 + 2, text,
                  "arial.ttf", m_nBarHeight - 2, m_crText, Chart::TopCenter, 0, false);
  }

  const QImage picture = ChartToBitmap(&meter);
  SetStaticImage(parent, m_nCtrlId, picture);
  return 1;
}
