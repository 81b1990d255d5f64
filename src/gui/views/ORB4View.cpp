#include "gui/views/ORB4View.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <cstdio>
#include <ctime>

#include "acquisition/KAV2W.h"
#include "acquisition/RawData.h"
#include "acquisition/Settings.h"
#include "foundation/GenException.h"
#include "gui/app/Boxes.h"
#include "gui/app/CommandIds.h"
#include "gui/app/Globals.h"
#include "gui/app/MainFrm.h"
#include "gui/app/ORB4Doc.h"
#include "gui/views/AcquisitionForm.h"
#include "gui/views/ProcessingView.h"
#include "gui/widgets/Controls.h"
#include "platform/Time.h"

namespace {

// Cleared by the first initial update, which makes the processing view.
int s_bFirstUpdate = 1;
// A box about a log file that cannot be written is open: later failures add no box.
bool s_bLogBoxOpen = false;

void ReportLogFailure(CGenException& e) {
  if (s_bLogBoxOpen) return;
  s_bLogBoxOpen = true;
  MessageBoxLater(e.GetReport(), MB_OK, [](int) { s_bLogBoxOpen = false; });
}

}  // namespace

void LogFileEntry(const std::string& text) {
  if (!g_LogFile.IsSessionOpen()) return;
  try {
    g_LogFile.AddEntry(text);
  } catch (CGenException e) {
    ReportLogFailure(e);
  }
}

CORB4View::CORB4View(CMainFrame* frame) : m_pFrame(frame) {
  KAV_SET_BUILD_INFO(BuildConfiguration());
  setProperty("kavForm", "145");
  BuildAcquisitionForm(this);
  m_pLogWindow = qobject_cast<QPlainTextEdit*>(FindControl(this, 1012));
  // An edit's tab stops stand every 32 dialog units.
  if (m_pLogWindow != nullptr) m_pLogWindow->setTabStopDistance(32 * 6 / 4);
  SetDefaultChartSettings();
  m_nMinutes = 0;
}

CORB4View::~CORB4View() = default;

void CORB4View::SetDefaultChartSettings() {
  m_DetectorSettings = {1, 0, 0, 0.0, 2500.0};
  m_CountSettings = {1, 1, 0, 0.1, 10000.0};
  m_ConcSettings = {1, 1, 0, 0.01, 1000.0};
  m_bCountMode = true;
  m_pHistorySettings = &m_CountSettings;
}

void CORB4View::ExchangeChartSettings(CHARTSETTINGS* out, int which, const CHARTSETTINGS* in) {
  CHARTSETTINGS* record = nullptr;
  switch (which) {
    case 1: record = &m_CountSettings; break;
    case 2: record = &m_ConcSettings; break;
    case 3: record = &m_DetectorSettings; break;
    default: return;
  }
  if (out != nullptr) *out = *record;
  if (in != nullptr) *record = *in;
}

void CORB4View::OnInitialUpdate() {
  m_pFrame->RecalcLayout();
  if (s_bFirstUpdate) {
    if (m_pFrame->m_pProcessingView == nullptr) {
      auto* view = new CProcessingView(m_pFrame, m_pFrame->ViewArea());
      SetControlId(view, IDW_PROCESSING_VIEW);
      view->hide();
      m_pFrame->m_pProcessingView = view;
    }
    if (m_pFrame->m_pAcquisitionView == nullptr) m_pFrame->m_pAcquisitionView = this;
    s_bFirstUpdate = 0;
  }
  m_bLogDisabled = 0;
  InitLiveDisplays();
  SetHistoryTitle();
  UpdateMenus();
  m_pFrame->setWindowTitle("KAV2T");
}

std::string CORB4View::LogText() const {
  return m_pLogWindow != nullptr ? m_pLogWindow->toPlainText().toStdString() : std::string();
}

void CORB4View::ResetFirstUpdateForTesting() {
  s_bFirstUpdate = 1;
  s_bLogBoxOpen = false;
}

void CORB4View::SetHistoryTitle() {
  if (auto* group = qobject_cast<QGroupBox*>(FindControl(this, 1044))) {
    group->setTitle(m_bCountMode ? "Particle Count-history" : "Particle Concentration-history");
  }
}

int CORB4View::LogMessage(const std::string& text) {
  LogFileEntry(text);
  if (m_pLogWindow == nullptr) return 1;
  SYSTEMTIME now{};
  GetSystemTime(&now);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02u:%02u:%02u", now.wHour, now.wMinute, now.wSecond);
  // A new block per line keeps the append cheap however long the window grows.
  m_pLogWindow->appendPlainText(QString::fromStdString(std::string(stamp) + "\t  " + text));
  QScrollBar* bar = m_pLogWindow->verticalScrollBar();
  bar->setValue(bar->maximum());
  return 1;
}

int CORB4View::UpdateMenus() {
  if (m_pFrame->CurrentMenu() != IDR_MAINFRAME) return 1;
  if (QAction* item = m_pFrame->MenuItem(1, 0)) {
    item->setText(m_bCountMode ? "&Display Concentration History\tF9"
                               : "&Display Count History\tF9");
  }
  if (QAction* item = m_pFrame->MenuItem(2, 0)) {
    item->setText(g_Engine.m_bCommsRunning.Get() != 0 ? "&Stop data acquisition"
                                                      : "Start data acquisition");
  }
  return 1;
}

void CORB4View::ApplyStartupDisplay() {
  m_bCountMode = g_Settings.DisplayCount != 0;
  m_pHistorySettings = m_bCountMode ? &m_CountSettings : &m_ConcSettings;
  SetHistoryTitle();
  UpdateMenus();
  Redraw();
}

void CORB4View::SetTimer(int id, int periodMs) {
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(periodMs);
  connect(timer.get(), &QTimer::timeout, this, [this, id] { OnTimer(id); });
  timer->start();
  m_Timers[id] = std::move(timer);
}

void CORB4View::KillTimer(int id) { m_Timers.erase(id); }

void CORB4View::KillTimers() {
  for (int id : {IDT_STATUS, IDT_NEW_FILE, IDT_PROCESSED_DATA, IDT_COMMS_MESSAGES}) KillTimer(id);
}

bool CORB4View::HasTimer(int id) const { return m_Timers.count(id) != 0; }

int CORB4View::TimerPeriod(int id) const {
  auto it = m_Timers.find(id);
  return it == m_Timers.end() ? 0 : it->second->interval();
}

void CORB4View::OnFilePostProcessing() {
  m_pFrame->SetMenuResource(IDR_PROCESSING_MENU);
  if (CORB4Doc* doc = GetDocument()) doc->SwitchView(m_pFrame->m_pProcessingView);
  m_pFrame->update();
}

void CORB4View::OnCreateSettingsFile() {
  if (MessageBox("Creating a new default INI file will overwrite any exisiting"
                 "\nfile in the working directory\nContinue ?",
                 MB_YESNO) != IDYES) {
    return;
  }
  const int result = WriteDefaultSettings(m_pFrame->m_strAppDir.c_str(), TRUE);
  if (result != 0) {
    char code[48];
    std::snprintf(code, sizeof code, "\nWin Error code: %d", result);
    MessageBox(std::string("Creating the settings file KAV2T.INI failed.") + code,
               MB_ICONEXCLAMATION);
  }
}

void CORB4View::OnDisplayHistoryType() {
  m_bCountMode = !m_bCountMode;
  m_pHistorySettings = m_bCountMode ? &m_CountSettings : &m_ConcSettings;
  SetHistoryTitle();
  UpdateMenus();
}

