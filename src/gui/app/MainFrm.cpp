#include "gui/app/MainFrm.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <vector>

#include "acquisition/KAV2W.h"
#include "acquisition/RawData.h"
#include "gui/app/Boxes.h"
#include "gui/app/CommandIds.h"
#include "gui/app/Commands.h"
#include "gui/views/ORB4View.h"
#include "gui/views/ProcessingView.h"
#include "gui/views/View.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/Process.h"

namespace {

constexpr int kFrameWidth = 1024;
constexpr int kFrameHeight = 768;
constexpr const char* kCommandProperty = "kavCommandId";

// Set at load; the small-screen warning is shown once in the process.
bool s_bWarnSmallScreen = true;

CmdTarget ViewTarget(const CMainFrame& frame) {
  const CView* view = frame.GetActiveView();
  if (view != nullptr && view == static_cast<const CView*>(frame.m_pProcessingView)) {
    return CmdTarget::ProcessingView;
  }
  return CmdTarget::AcquisitionView;
}

}  // namespace

FrameStyle FrameStyleFor(QSize screen) {
  if (screen.width() == kFrameWidth && screen.height() == kFrameHeight) {
    return FrameStyle::MaximisedFixed;
  }
  if (screen.width() >= kFrameWidth && screen.height() >= kFrameHeight) return FrameStyle::Fixed;
  return FrameStyle::Platform;
}

void CMainFrame::ResetScreenWarningForTesting() { s_bWarnSmallScreen = true; }

CMainFrame::CMainFrame() {
  KAV_SET_BUILD_INFO(BuildConfiguration());
  setProperty("kavWindow", "frame");
  m_pViewArea = new QWidget(this);
  setCentralWidget(m_pViewArea);
  SetBoxParent(this);
}

CMainFrame::~CMainFrame() {
  if (BoxParent() == this) SetBoxParent(nullptr);
}

void CMainFrame::PreCreateWindow(QSize screen) {
  resize(kFrameWidth, kFrameHeight);
  switch (FrameStyleFor(screen)) {
    case FrameStyle::MaximisedFixed:
      setFixedSize(kFrameWidth, kFrameHeight);
      setWindowState(windowState() | Qt::WindowMaximized);
      break;
    case FrameStyle::Fixed:
      setFixedSize(kFrameWidth, kFrameHeight);
      break;
    case FrameStyle::Platform:
      if (s_bWarnSmallScreen) {
        s_bWarnSmallScreen = false;
        MessageBox("RURU2 is designed to run with a resolution\nof at least 1024 x 768");
      }
      break;
  }
}

QMenu* CMainFrame::BuildPopup(const std::string& path, const QString& title) {
  auto* menu = new QMenu(title, this);
  for (const CommandDef& row : CommandTable()) {
    if (row.menu != m_nMenu || row.popup == nullptr || path != row.popup) continue;
    if (row.id == 0) {
      menu->addSeparator();
    } else if (row.id < 0) {
      menu->addMenu(BuildPopup(path + "/" + row.text, QString::fromUtf8(row.text)));
    } else {
      QAction* action = menu->addAction(QString::fromUtf8(row.text));
      action->setProperty(kCommandProperty, row.id);
      const int id = row.id;
      connect(action, &QAction::triggered, this, [this, id] { RouteCommand(id); });
    }
  }
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    for (QAction* action : menu->actions()) ApplyRule(action);
  });
  return menu;
}

void CMainFrame::SetMenuResource(int menuId) {
  m_nMenu = menuId;
  QMenuBar* bar = menuBar();
  bar->clear();
  for (QMenu* old : findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
  for (const std::string& popup : MenuPopups(menuId)) {
    if (popup.find('/') != std::string::npos) continue;
    bar->addMenu(BuildPopup(popup, QString::fromStdString(popup)));
  }
}

QAction* CMainFrame::MenuItem(int popup, int item) const {
  const QList<QAction*> tops = menuBar()->actions();
  if (popup < 0 || popup >= tops.size() || tops[popup]->menu() == nullptr) return nullptr;
  const QList<QAction*> items = tops[popup]->menu()->actions();
  return item >= 0 && item < items.size() ? items[item] : nullptr;
}

void CMainFrame::SetActiveView(CView* view, bool notify) {
  CView* old = m_pActiveView;
  m_pActiveView = view;
  if (!notify) return;
  if (old != nullptr && old != view) old->OnActivateView(false, view, old);
  if (view != nullptr) view->OnActivateView(true, view, old);
}

void CMainFrame::RecalcLayout() {
  if (m_pActiveView != nullptr) m_pActiveView->setGeometry(m_pViewArea->rect());
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  RecalcLayout();
}

const CommandDef* CMainFrame::FindHandler(int id) const {
  const CmdTarget order[] = {ViewTarget(*this), CmdTarget::Frame, CmdTarget::App};
  for (CmdTarget target : order) {
    for (const CommandDef& row : CommandTable()) {
      if (row.id == id && row.target == target && row.handler != nullptr) return &row;
    }
  }
  return nullptr;
}

const CommandDef* CMainFrame::FindRule(int id) const {
  const CmdTarget order[] = {ViewTarget(*this), CmdTarget::Frame, CmdTarget::App};
  for (CmdTarget target : order) {
    for (const CommandDef& row : CommandTable()) {
      if (row.id == id && row.target == target && row.rule != nullptr) return &row;
    }
  }
  return nullptr;
}

bool CMainFrame::IsCommandEnabled(int id) {
  const CommandDef* row = FindRule(id);
  if (row == nullptr) return true;
  CCmdUI ui;
  ui.id = id;
  row->rule(*this, ui);
  return ui.enabled;
}

bool CMainFrame::RouteCommand(int id) {
  const CommandDef* handler = FindHandler(id);
  if (handler == nullptr) return false;
  if (!IsCommandEnabled(id)) return false;
  handler->handler(*this);
  return true;
}

void CMainFrame::ApplyRule(QAction* action) {
  const QVariant v = action->property(kCommandProperty);
  if (!v.isValid()) return;
  const int id = v.toInt();
  const CommandDef* row = FindRule(id);
  if (row == nullptr) {
    action->setEnabled(true);
    return;
  }
  CCmdUI ui;
  ui.id = id;
  row->rule(*this, ui);
  action->setEnabled(ui.enabled);
  if (ui.checkSet) {
    action->setCheckable(true);
    action->setChecked(ui.checked != 0);
  }
  if (ui.textSet) action->setText(QString::fromStdString(ui.text));
}

void CMainFrame::RunMenuRules() {
  // The menus on the bar now; menus of a replaced bar may still wait for their deletion.
  std::vector<QMenu*> menus;
  for (QAction* top : menuBar()->actions()) {
    if (top->menu() != nullptr) menus.push_back(top->menu());
  }
  for (size_t i = 0; i < menus.size(); ++i) {
    for (QAction* action : menus[i]->actions()) {
      if (action->menu() != nullptr) menus.push_back(action->menu());
      ApplyRule(action);
    }
  }
}

void CMainFrame::OnOpenLog() {
  // The log is not opened while the comms thread writes to it.
  if (g_Engine.m_bCommsRunning.Get() != 0) return;
  const std::string path = m_strAppDir + "KAV2TWR4.log";
  if (!platform::OpenWithDesktop(platform::NativePath(path))) {
    MessageBox("Could not open the log file for editing.\n" + platform::ErrorText(GetLastError()),
               MB_ICONEXCLAMATION);
  }
}

void CMainFrame::OnOpenDataDirectory() {
  std::string folder;
  g_RawData.GetDataFolder(folder);
  if (!platform::OpenWithDesktop(platform::NativePath(folder))) {
    MessageBox("ERROR occured trying to open raw-data directory \n\nWin32 Error : " +
                   platform::ErrorText(GetLastError()),
               MB_ICONEXCLAMATION);
  }
}

void CMainFrame::OnHelp() {
  const std::string path = m_strAppDir + "KAV2HELP.CHM";
  bool started = false;
  if (platform::FileExists(path)) {
    started = platform::OpenWithDesktop(platform::NativePath(path));
  } else {
    platform::SetLastErrorCode(ERROR_FILE_NOT_FOUND, ENOENT);
  }
  if (!started) {
    MessageBox("ERROR occured trying to open KAV2 help. \n\nWin32 Error : " +
                   platform::ErrorText(GetLastError()),
               MB_ICONEXCLAMATION);
  }
}

void CMainFrame::OnAppExit() { close(); }

void CMainFrame::OnDestroy() {
  if (m_bDestroyed) return;
  m_bDestroyed = true;
  g_Engine.Stop();
  if (m_pAcquisitionView != nullptr) m_pAcquisitionView->KillTimers();
  QCoreApplication::exit(0);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  OnDestroy();
  event->accept();
}
