/*
 * Shows a row of state boxes, each with a text inside and an optional caption below.
 * SubclassDlgItem puts the panel in a placeholder control's place, Init then divides its current
 * size into boxes, and the SetIndicator calls fill them in. Painting reads that stored data.
 * Captions are measured once, at the first paint after Init, so a box needs its caption before
 * then to get space for it.
 */
#include "gui/widgets/IndicatorPanel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include "gui/charts/ChartFonts.h"
#include "gui/widgets/Controls.h"
#include "gui/widgets/Edge.h"

namespace {

// Both colours are 0x00BBGGRR: the fill 0xCC5200 is red 0, green 0x52 and blue 0xCC.
struct StateColors {
  COLORREF fill;
  COLORREF text;
};

// Fill and text of the states 0 idle, 1 good, 2 waiting and 3 alarm.
constexpr StateColors kStateColors[4] = {
    {0x383838, 0x9D9D9D},
    {0xCC5200, 0xFFFFFF},
    {0x0080FF, 0xFFFFFF},
    {0x021DD2, 0xFFFFFF},
};

}  // namespace

CIndicatorPanel::CIndicatorPanel(QWidget* parent) : QWidget(parent) {}

CIndicatorPanel::~CIndicatorPanel() = default;

// Takes over the placeholder's parent, position and id. It must precede Init, which reads the
// panel's size once.
BOOL CIndicatorPanel::SubclassDlgItem(int id, QWidget* parent) {
  QWidget* control = FindControl(parent, id);
  if (control == nullptr) return FALSE;
  // The geometry is relative to the parent, so the parent is set first. Changing it also hides the
  // widget, which is why show() follows.
  setParent(control->parentWidget());
  setGeometry(control->geometry());
  control->hide();
  // The hidden control gives up the id so that FindControl reaches the panel instead.
  SetControlId(control, -1);
  SetControlId(this, id);
  show();
  return TRUE;
}

int CIndicatorPanel::StateIndex(int state) {
  // States beyond the table show as idle.
  return state >= 0 && state < 4 ? state : 0;
}

int CIndicatorPanel::CreateBrushes() {
  for (int i = 0; i < 4; ++i) {
    m_brState[i] = QBrush(ToQColor(kStateColors[i].fill));
    m_crStateText[i] = kStateColors[i].text;
  }
  return 1;
}

// Translates a style number into DrawEdge's arguments. Unknown styles give an edge of 0, which
// draws nothing.
void CIndicatorPanel::GetEdge(int style, UINT& edge, UINT& flags) {
  switch (style) {
    case 1:
      edge = EDGE_BUMP;
      flags = BF_RECT | BF_FLAT;
      break;
    case 2:
      edge = EDGE_BUMP;
      flags = BF_RECT | BF_ADJUST;
      break;
    case 3:
      edge = EDGE_ETCHED;
      flags = BF_RECT | BF_ADJUST;
      break;
    case 4:
      edge = EDGE_RAISED;
      flags = BF_RECT | BF_ADJUST;
      break;
    case 5:
      edge = EDGE_SUNKEN;
      flags = BF_RECT | BF_ADJUST;
      break;
    default:
      edge = 0;
      flags = 0;
      break;
  }
}

// Lays out the boxes once; a second call returns 0 and changes nothing.
int CIndicatorPanel::Init(int count, int margin, int panelEdge, COLORREF background) {
  // A panel without boxes has nothing to lay out.
  if (m_bReady || count <= 0) return 0;
  CreateBrushes();
  m_nCount = count;
  m_nMargin = margin;
  m_nPanelEdge = panelEdge;
  m_rcClient = {0, 0, width(), height()};
  // With width 300, 3 boxes and margin 10, the boxes span 10 to 95, 105 to 195 and 205 to 290. The
  // outer ends keep the full margin, and neighbours share it, half each. Pixels left over by the
  // division stay at the right.
  const int w = m_rcClient.right / count;
  const int h = margin / 2;
  m_pIndicators.assign(static_cast<size_t>(count), INDICATOR{});
  for (int i = 0; i < count; ++i) {
    INDICATOR& box = m_pIndicators[static_cast<size_t>(i)];
    box.rcBox.left = i == 0 ? margin : i * w + h;
    box.rcBox.right = i == count - 1 ? (i + 1) * w - margin : (i + 1) * w - h;
    box.rcBox.top = margin;
    box.rcBox.bottom = m_rcClient.bottom - margin;
    box.nEdge = 5;
    box.nState = 0;
    box.pBrush = &m_brState[0];
    // The space now reserved below the box, which LayoutCaptions enlarges or reduces to fit the
    // caption.
    box.nCaptionHeight = margin;
    box.rcCaption = {0, 0, 0, 0};
    box.szCaption = {0, 0};
  }
  // A background of 0 means no fill, so black cannot be chosen here.
  if (background != 0) {
    m_bHasBackground = 1;
    m_brBackground = QBrush(ToQColor(background));
  }
  m_bReady = 1;
  return 1;
}

// Keeps the state as given, even one outside the table; StateIndex maps it for the brush here and
// for the text colour when painting.
void CIndicatorPanel::SetState(INDICATOR& box, int state) {
  box.nState = state;
  box.pBrush = &m_brState[StateIndex(state)];
}

int CIndicatorPanel::SetIndicator(int index, int state, const char* text, const char* caption,
                                  int edge) {
  if (index < 0 || index >= m_nCount) return 0;
  INDICATOR& box = m_pIndicators[static_cast<size_t>(index)];
  box.strText = text != nullptr ? text : "";
  box.strCaption = caption != nullptr ? caption : "";
  box.nEdge = edge;
  SetState(box, state);
  return 1;
}

// Changes state and text but keeps the caption and edge. The new values appear at the next paint.
int CIndicatorPanel::SetIndicatorState(int index, int state, const char* text) {
  if (index < 0 || index >= m_nCount) return 0;
  INDICATOR& box = m_pIndicators[static_cast<size_t>(index)];
  SetState(box, state);
  box.strText = text != nullptr ? text : "";
  return 1;
}

void CIndicatorPanel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  OnPaint(painter);
}

void CIndicatorPanel::LayoutCaptions(QPainter& painter) {
  // Both fonts are made even if no box has a caption, because OnPaint uses them without checking.
  m_fontCaption = Chart::FontFromFace("Tahoma Bold", 8);
  m_fontText = Chart::FontFromFace("Tahoma", 7);
  const QFontMetrics metrics(*m_fontCaption, painter.device());
  for (INDICATOR& box : m_pIndicators) {
    if (box.strCaption.empty()) continue;
    const QString caption = QString::fromStdString(box.strCaption);
    box.szCaption = {metrics.horizontalAdvance(caption), metrics.height()};
    const int height = box.szCaption.cy + 4;
    // Swaps the old reserve for the new one: with a panel 60 high, margin 10 and text 13 high, the
    // reserve becomes 17 and the bottom moves from 50 to 43. The caption then runs from 45 to 58.
    box.rcBox.bottom -= height - box.nCaptionHeight;
    box.nCaptionHeight = height;
    box.rcCaption = box.rcBox;
    box.rcCaption.top = box.rcBox.bottom + 2;
    box.rcCaption.bottom = m_rcClient.bottom - 2;
  }
}

void CIndicatorPanel::OnPaint(QPainter& painter) {
  if (!m_bReady) return;
  if (m_bFirstPaint) {
    m_bFirstPaint = false;
    LayoutCaptions(painter);
  }
  painter.setRenderHint(QPainter::Antialiasing, false);

  // A copy, because DrawEdge may shrink it and the stored area must stay the same for the next
  // paint.
  RECT panel = m_rcClient;
  if (m_nPanelEdge != 0) {
    UINT edge = 0;
    UINT flags = 0;
    GetEdge(m_nPanelEdge, edge, flags);
    DrawEdge(painter, panel, edge, flags);
  }
  if (m_bHasBackground) painter.fillRect(ToQRect(panel), m_brBackground);

  for (const INDICATOR& box : m_pIndicators) {
    if (!box.strCaption.empty()) {
      painter.save();
      painter.setFont(*m_fontCaption);
      painter.setPen(QColor(0, 0, 0));
      painter.drawText(ToQRect(box.rcCaption), Qt::AlignCenter | Qt::TextSingleLine,
                       QString::fromStdString(box.strCaption));
      painter.restore();
    }
    // Styles 2 to 5 shrink this copy by the edge's two lines, which keeps the fill inside them.
    RECT fill = box.rcBox;
    if (box.nEdge != 0) {
      UINT edge = 0;
      UINT flags = 0;
      GetEdge(box.nEdge, edge, flags);
      DrawEdge(painter, fill, edge, flags);
    }
    if (box.pBrush != nullptr) painter.fillRect(ToQRect(fill), *box.pBrush);
    if (!box.strText.empty()) {
      painter.save();
      painter.setFont(*m_fontText);
      painter.setPen(ToQColor(m_crStateText[StateIndex(box.nState)]));
      painter.drawText(ToQRect(box.rcBox), Qt::AlignCenter | Qt::TextSingleLine,
                       QString::fromStdString(box.strText));
      painter.restore();
    }
  }
}
