/*
 * Records a chart's settings as they are set and turns them into pixels only when makeChart runs,
 * which paints a fresh image and encodes it into m_image. Painting goes from the background and
 * edge through the drawing area and the derived class's paintChart to the texts, so later parts
 * cover earlier ones. Colour ints stay undecoded until then; color, brush and isVisible resolve
 * them, finding gradients in m_gradients by index. That list only grows, so a gradient value stays
 * valid for the chart that made it and must not be used with another.
 */
#include "gui/charts/BaseChart.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <iterator>

#include "gui/charts/BmpWriter.h"

namespace {

// The upper 16 bits mark palette and gradient values, the lower 16 carry the index. Test for both
// before reading the transparency byte, which is 0xFF in each and would make them invisible.
constexpr uint32_t kPaletteBase = 0xFFFF0000u;
constexpr uint32_t kGradientBase = 0xFFFE0000u;
// No screen holds a larger picture; the bound also limits the memory a wrong size can take.
constexpr int kMaxSide = 8192;

// The automatic data colours, in the order data without colours of their own receive them.
constexpr uint32_t kDataColors[] = {0xFF3333, 0x33FF33, 0x6666FF, 0xFFFF00, 0xFF66FF,
                                    0x99FFFF, 0xFFCC33, 0xCCCCCC, 0xCC9999, 0x339966};

// A side of 0 or -5 becomes 1, so the image is never empty; 10000 becomes 8192.
int ClampSide(int side) { return std::clamp(side, 1, kMaxSide); }

// Moves red, green and blue by the fraction t (0 to 1) from a towards b, but keeps the alpha of a.
QColor Mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t), a.alphaF());
}

}  // namespace

BaseChart::BaseChart(int width, int height, int bgColor, int edgeColor, int raisedEffect)
    : m_width(ClampSide(width)),
      m_height(ClampSide(height)),
      m_bgColor(bgColor),
      m_edgeColor(edgeColor),
      m_raisedEffect(raisedEffect) {}

BaseChart::~BaseChart() = default;

void BaseChart::setBackground(int color, int edgeColor, int raisedEffect) {
  m_bgColor = color;
  m_edgeColor = edgeColor;
  m_raisedEffect = raisedEffect;
}

TextBox* BaseChart::addText(int x, int y, const std::string& text, const std::string& font,
                            double fontSize, int fontColor, int alignment, double angle,
                            bool vertical) {
  // Each box has its own allocation, so the returned pointer survives when the vector grows.
  m_texts.push_back(
      std::make_unique<TextBox>(x, y, text, font, fontSize, fontColor, alignment, angle, vertical));
  return m_texts.back().get();
}

TextBox* BaseChart::addTitle(const std::string& text, const std::string& font, double fontSize,
                             int fontColor, int bgColor, int edgeColor) {
  return addTitle(Chart::Top, text, font, fontSize, fontColor, bgColor, edgeColor);
}

TextBox* BaseChart::addTitle(int alignment, const std::string& text, const std::string& font,
                             double fontSize, int fontColor, int bgColor, int edgeColor) {
  if (alignment < 1 || alignment > 9) alignment = Chart::Top;
  // Splits the keypad number into column and row: 9 gives column 2 and row 2, so the box's top
  // right corner lies at (m_width - 2, 1).
  const int column = (alignment - 1) % 3;
  const int row = (alignment - 1) / 3;
  const int x = column == 0 ? 2 : (column == 1 ? m_width / 2 : m_width - 2);
  const int y = row == 2 ? 1 : (row == 1 ? m_height / 2 : m_height - 1);
  TextBox* box = addText(x, y, text, font, fontSize, fontColor, alignment, 0, false);
  box->setBackground(bgColor, edgeColor, 0);
  return box;
}

int BaseChart::gradientColor(int x1, int y1, int x2, int y2, int startColor, int endColor) {
  // The index has only 16 bits, so once 65535 gradients exist the caller gets the plain start
  // colour instead.
  if (m_gradients.size() >= 0xFFFF) return startColor;
  m_gradients.push_back({x1, y1, x2, y2, startColor, endColor});
  return static_cast<int>(kGradientBase + static_cast<uint32_t>(m_gradients.size() - 1));
}

QColor BaseChart::color(int value, int mainColor) const {
  const auto v = static_cast<uint32_t>(value);
  if ((v & 0xFFFF0000u) == kPaletteBase) {
    const uint32_t index = v & 0xFFFFu;
    switch (index) {
      case 0:
        return QColor(255, 255, 255);
      case 1:
      case 2:
        return QColor(0, 0, 0);
      case 7:
        // The main colour is resolved with the default main colour, so a nested SameAsMainColor
        // ends as black.
        return mainColor == Chart::SameAsMainColor ? QColor(0, 0, 0) : color(mainColor);
      default:
        if (index >= 8 && index < 8 + 0xFF) {
          // The ten colours repeat: index 8 and index 18 both give the first.
          const uint32_t rgb = kDataColors[(index - 8) % std::size(kDataColors)];
          return QColor(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF),
                        static_cast<int>(rgb & 0xFF));
        }
        return QColor(0, 0, 0, 0);
    }
  }
  if ((v & 0xFFFF0000u) == kGradientBase) {
    const uint32_t index = v & 0xFFFFu;
    // Where a single colour is needed, a gradient is represented by its start colour.
    if (index < m_gradients.size()) return color(m_gradients[index].startColor);
    return QColor(0, 0, 0, 0);
  }
  const auto transparency = static_cast<int>(v >> 24);
  if (transparency == 0xFF) return QColor(0, 0, 0, 0);
  // QColor wants opacity, so the byte is inverted: 0x40 becomes alpha 191.
  return QColor(static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>(v & 0xFF), 255 - transparency);
}

// Gives NoBrush for an invisible colour, which lets callers skip the fill. Unlike color, it passes
// mainColor on to both ends of a gradient.
QBrush BaseChart::brush(int value, int mainColor) const {
  const auto v = static_cast<uint32_t>(value);
  if ((v & 0xFFFF0000u) == kGradientBase && (v & 0xFFFFu) < m_gradients.size()) {
    const Gradient& g = m_gradients[v & 0xFFFFu];
    QLinearGradient gradient(g.x1, g.y1, g.x2, g.y2);
    gradient.setColorAt(0, color(g.startColor, mainColor));
    gradient.setColorAt(1, color(g.endColor, mainColor));
    gradient.setSpread(QGradient::PadSpread);
    return QBrush(gradient);
  }
  const QColor c = color(value, mainColor);
  if (c.alpha() == 0) return QBrush(Qt::NoBrush);
  return QBrush(c);
}

bool BaseChart::isVisible(int value) const {
  const auto v = static_cast<uint32_t>(value);
  // A gradient counts as visible whatever its end colours are.
  if ((v & 0xFFFF0000u) == kGradientBase) return (v & 0xFFFFu) < m_gradients.size();
  return color(value).alpha() != 0;
}

void BaseChart::drawRect(QPainter& painter, const QRect& rect, int edgeColor, int fillColor,
                         int raisedEffect) const {
  if (rect.width() <= 0 || rect.height() <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QBrush fill = brush(fillColor);
  if (fill.style() != Qt::NoBrush) painter.fillRect(rect, fill);
  const QColor edge = color(edgeColor);
  if (edge.alpha() != 0) {
    painter.setPen(edge);
    painter.setBrush(Qt::NoBrush);
    // With a one-pixel pen QPainter outlines one pixel beyond the width and height, so the
    // rectangle is shrunk to keep the edge inside it.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
  }
  if (raisedEffect != 0) {
    // The shading is of the fill where there is one, else of the edge.
    QColor base = fill.style() == Qt::SolidPattern ? fill.color() : edge;
    if (base.alpha() == 0) base = color(m_bgColor);
    // The shading must be opaque, since Mix passes this alpha on to both shades.
    base.setAlpha(255);
    const QColor light = Mix(base, QColor(255, 255, 255), 0.5);
    const QColor dark = Mix(base, QColor(0, 0, 0), 0.5);
    const QColor& upperLeft = raisedEffect > 0 ? light : dark;
    const QColor& lowerRight = raisedEffect > 0 ? dark : light;
    // Limits the rings to half the shorter side so that they cannot cross: an effect of -5 on a 6
    // by 20 rectangle gives 3.
    const int depth = std::min(
        {raisedEffect > 0 ? raisedEffect : -raisedEffect, rect.width() / 2, rect.height() / 2});
    // Each pass draws a ring one pixel further in. The first covers the edge line, and the lower
    // right shade, painted last, takes the two corners where the shades meet.
    for (int i = 0; i < depth; ++i) {
      const QRect r = rect.adjusted(i, i, -i, -i);
      painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), upperLeft);
      painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), upperLeft);
      painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), lowerRight);
      painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), lowerRight);
    }
  }
  painter.restore();
}

MemBlock BaseChart::makeChart(int format) {
  // Clearing first means an unsupported format also drops the previous picture.
  m_image.clear();
  if (format != Chart::BMP) return {};
  QImage image(m_width, m_height, QImage::Format_RGB32);
  // 3780 dots per metre: the 96 DPI the chart's point sizes are meant for.
  image.setDotsPerMeterX(3780);
  image.setDotsPerMeterY(3780);
  // The image has no alpha channel, so white is what shows through a transparent background.
  image.fill(QColor(255, 255, 255));
  {
    // The inner block ends the painter before the image is encoded.
    QPainter painter(&image);
    const QBrush background = brush(m_bgColor);
    if (background.style() != Qt::NoBrush) painter.fillRect(image.rect(), background);
    if (isVisible(m_edgeColor) || m_raisedEffect != 0) {
      // The fill is passed as transparent because the background is already painted; a translucent
      // one would otherwise be blended twice.
      drawRect(painter, image.rect(), m_edgeColor, Chart::Transparent, m_raisedEffect);
    }
    m_drawArea.paint(painter, *this);
    paintChart(painter);
    for (const auto& text : m_texts) text->paint(painter, *this);
  }
  m_image = EncodeBmp(image);
  return {m_image.data(), static_cast<int>(m_image.size())};
}
