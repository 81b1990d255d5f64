#pragma once
// A row of equal coloured boxes, each with a short text inside and a caption underneath, like
// a row of status lamps. It stands in the place of a static control of its form and paints
// itself; it has no timers and takes no input.
#include <QBrush>
#include <QFont>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "foundation/GenBase.h"
#include "gui/widgets/GuiTypes.h"

class QPaintEvent;
class QPainter;

struct INDICATOR {
  RECT rcBox;
  int nCaptionHeight;
  const QBrush* pBrush;
  std::string strText;
  std::string strCaption;
  RECT rcCaption;
  SIZE szCaption;
  int nEdge;
  int nState;
};

class CIndicatorPanel : public QWidget, public CGenBase {
 public:
  static constexpr int kStates = 10;

  explicit CIndicatorPanel(QWidget* parent = nullptr);
  ~CIndicatorPanel() override;

  // Takes the place of control `id` of `parent`: its parent, geometry and id; the control
  // itself is hidden, so that its own text is never seen. False when there is no such control.
  BOOL SubclassDlgItem(int id, QWidget* parent);

  int Init(int count, int margin, int panelEdge, COLORREF background);
  int SetIndicator(int index, int state, const char* text, const char* caption, int edge);
  int SetIndicatorState(int index, int state, const char* text);
  int CreateBrushes();
  static void GetEdge(int style, UINT& edge, UINT& flags);

  // Read by the owner and the tests.
  bool IsReady() const { return m_bReady != 0; }
  int Count() const { return m_nCount; }
  const INDICATOR& Indicator(int index) const {
    return m_pIndicators.at(static_cast<size_t>(index));
  }
  COLORREF StateTextColor(int state) const { return m_crStateText[StateIndex(state)]; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void OnPaint(QPainter& painter);

 private:
  static int StateIndex(int state);
  void SetState(INDICATOR& box, int state);
  void LayoutCaptions(QPainter& painter);

  BYTE m_bReady = 0;
  QBrush m_brBackground;
  int m_bHasBackground = 0;
  RECT m_rcClient{0, 0, 0, 0};
  int m_nPanelEdge = 0;
  int m_nMargin = 0;
  std::optional<QFont> m_fontCaption;
  std::optional<QFont> m_fontText;
  std::vector<INDICATOR> m_pIndicators;
  QBrush m_brState[kStates];
  COLORREF m_crStateText[kStates] = {};
  int m_nCount = 0;
  // The captions are laid out at the panel's first paint.
  bool m_bFirstPaint = true;
};
