#include "gui/dialogs/PrSheetGeneral.h"

#include <QFont>
#include <QPushButton>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <utility>

#include "gui/app/Boxes.h"
#include "gui/widgets/Controls.h"

namespace {

QPushButton* AddButton(QWidget* sheet, int id, const char* text) {
  auto* button = new QPushButton(QString::fromUtf8(text), sheet);
  SetControlId(button, id);
  button->setObjectName(QString::number(id));
  button->setProperty("kavForm", "sheet");
  return button;
}

}  // namespace

CPrSheetGeneral::CPrSheetGeneral(const std::string& caption, QWidget* parent,
                                 ChartSettingsExchange exchange, int selectPage)
    : QDialog(parent),
      m_State{std::move(exchange)},
      m_PageData(m_State),
      m_PageCountHist(m_State),
      m_PageConcHist(m_State),
      m_PageDetector(m_State),
      m_PageStartUp(m_State) {
  setWindowTitle(QString::fromStdString(caption));
  setProperty("kavWindow", "sheet");
  setFont(QFont("Tahoma", 8));

  m_pTabs = new QTabWidget(this);
  // All five tabs in one row, as the pages are wide enough for them.
  m_pTabs->setUsesScrollButtons(false);
  for (int i = 0; i < kPageCount; ++i) m_pTabs->addTab(&Page(i), Page(i).Title());
  if (selectPage > 0 && selectPage < kPageCount) m_pTabs->setCurrentIndex(selectPage);

  // The sheet's frame: the tabs 7 units in from the edges, the buttons 7 units below them at
  // the right, each 50 by 14 units with 4 units between them.
  const QRect margin = DialogUnits(0, 0, 7, 7);
  const QRect button = DialogUnits(0, 0, 50, 14);
  const int gap = DialogUnits(0, 0, 4, 0).width();
  m_pTabs->setGeometry(QRect(QPoint(margin.width(), margin.height()), m_pTabs->sizeHint()));

  m_pOk = AddButton(this, IDOK, "OK");
  m_pCancel = AddButton(this, IDCANCEL, "Cancel");
  m_pApply = AddButton(this, IDC_SHEET_APPLY, "&Apply");
  m_pOk->setDefault(true);
  m_pApply->setEnabled(false);
  const int top = m_pTabs->geometry().bottom() + 1 + margin.height();
  int x = m_pTabs->geometry().right() + 1 - 3 * button.width() - 2 * gap;
  for (QPushButton* b : {m_pOk, m_pCancel, m_pApply}) {
    b->setGeometry(x, top, button.width(), button.height());
    x += button.width() + gap;
  }
  setFixedSize(m_pTabs->geometry().right() + 1 + margin.width(),
               top + button.height() + margin.height());

  // Tab goes through the shown page's controls, then the buttons, then the tabs.
  QWidget* previous = m_pTabs->tabBar();
  for (int i = 0; i < kPageCount; ++i) {
    for (QWidget* control : Page(i).TabOrder()) {
      setTabOrder(previous, control);
      previous = control;
    }
  }
  for (QWidget* b : {static_cast<QWidget*>(m_pOk), static_cast<QWidget*>(m_pCancel),
                     static_cast<QWidget*>(m_pApply)}) {
    setTabOrder(previous, b);
    previous = b;
  }

  connect(m_pOk, &QPushButton::clicked, this, &CPrSheetGeneral::accept);
  connect(m_pCancel, &QPushButton::clicked, this, &CPrSheetGeneral::reject);
}

CPrSheetGeneral::~CPrSheetGeneral() {
  // The pages are members: they leave the tabs before they go, with the sheet hidden, so that
  // no other page is shown (and initialised) meanwhile.
  hide();
  for (int i = 0; i < kPageCount; ++i) Page(i).setParent(nullptr);
}

CPrPage& CPrSheetGeneral::Page(int index) {
  switch (index) {
    case 0:
      return m_PageData;
    case 1:
      return m_PageCountHist;
    case 2:
      return m_PageConcHist;
    case 3:
      return m_PageDetector;
    default:
      return m_PageStartUp;
  }
}

void CPrSheetGeneral::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // On opening the focus goes to the first control of the page shown that can take it.
  if (!m_bFocusSet) {
    m_bFocusSet = true;
    auto* page = static_cast<CPrPage*>(m_pTabs->currentWidget());
    if (QWidget* first = page != nullptr ? page->FirstFocus() : nullptr) {
      first->setFocus(Qt::TabFocusReason);
    }
  }
}

void CPrSheetGeneral::accept() {
  m_State.bIniErrorShown = false;
  for (int i = 0; i < kPageCount; ++i) {
    if (Page(i).IsInitialised()) Page(i).OnOK();
  }
  done(IDOK);
}

void CPrSheetGeneral::reject() { done(IDCANCEL); }
