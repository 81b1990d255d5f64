#include "gui/app/Commands.h"

#include <algorithm>

#include "acquisition/KAV2W.h"
#include "acquisition/RawData.h"
#include "acquisition/Settings.h"
#include "gui/app/CommandIds.h"
#include "gui/app/MainFrm.h"
#include "gui/app/ORB4App.h"
#include "gui/views/ORB4View.h"
#include "gui/views/ProcessingView.h"

namespace {

using T = CmdTarget;

CORB4View& Acq(CMainFrame& f) { return *f.m_pAcquisitionView; }
CProcessingView& Proc(CMainFrame& f) { return *f.m_pProcessingView; }

bool Running() { return g_Engine.m_bCommsRunning.Get() != 0; }
bool Recording() { return g_RawData.m_bRecording.load() != 0; }

void RuleNotRunning(CMainFrame&, CCmdUI& ui) { ui.Enable(!Running()); }
void RuleRunning(CMainFrame&, CCmdUI& ui) { ui.Enable(Running()); }
void RuleRecording(CMainFrame&, CCmdUI& ui) { ui.Enable(Recording()); }
void RuleMenuTexts(CMainFrame& f, CCmdUI&) { Acq(f).UpdateMenus(); }

// The range items of the history menu: their maximum R in the current mode.
double RangeValue(const CORB4View& view, int id) {
  static constexpr double kCount[] = {10000.0, 1000.0, 100.0};
  static constexpr double kConc[] = {1000.0, 500.0, 100.0};
  const int i = id - ID_HISTORY_RANGE_1;
  return view.m_bCountMode ? kCount[i] : kConc[i];
}
const char* RangeText(const CORB4View& view, int id) {
  static constexpr const char* kCount[] = {"0 - 10,000", "0 - 1,000", "0 - 100"};
  static constexpr const char* kConc[] = {"0 - 1,000", "0 - 500", "0 - 100"};
  const int i = id - ID_HISTORY_RANGE_1;
  return view.m_bCountMode ? kCount[i] : kConc[i];
}

void RuleHistoryLinear(CMainFrame& f, CCmdUI& ui) {
  const CHARTSETTINGS& r = *Acq(f).m_pHistorySettings;
  if (r.bAutoScale) {
    ui.SetCheck(1);
    ui.Enable(false);
  } else {
    ui.Enable(true);
    ui.SetCheck(r.bLog == 0 ? 1 : 0);
  }
}
void RuleHistoryLog(CMainFrame& f, CCmdUI& ui) {
  const CHARTSETTINGS& r = *Acq(f).m_pHistorySettings;
  if (r.bAutoScale) {
    ui.SetCheck(0);
    ui.Enable(false);
  } else {
    ui.Enable(true);
    ui.SetCheck(r.bLog ? 1 : 0);
  }
}
void RuleHistoryAuto(CMainFrame& f, CCmdUI& ui) {
  ui.SetCheck(Acq(f).m_pHistorySettings->bAutoScale ? 1 : 0);
}
void RuleHistoryRange(CMainFrame& f, CCmdUI& ui) {
  const CORB4View& v = Acq(f);
  const CHARTSETTINGS& r = *v.m_pHistorySettings;
  ui.SetText(RangeText(v, ui.id));
  if (r.bLog == 0 && r.bAutoScale == 0) {
    ui.Enable(true);
    ui.SetCheck(r.dMax == RangeValue(v, ui.id) ? 1 : 0);
  } else {
    ui.Enable(false);
    ui.SetCheck(0);
  }
}
void RuleDetectorAuto(CMainFrame& f, CCmdUI& ui) {
  ui.SetCheck(Acq(f).m_DetectorSettings.bAutoScale ? 1 : 0);
}
void RuleDetectorMax(CMainFrame& f, CCmdUI& ui) {
  ui.SetCheck(Acq(f).m_DetectorSettings.bAutoScale == 0 ? 1 : 0);
}
void RuleSaveData(CMainFrame&, CCmdUI& ui) {
  if (Recording() && g_Settings.LowDiskSpace == 0) {
    ui.Enable(true);
    ui.SetCheck(g_RawData.m_bDataSaving.load() ? 1 : 0);
  } else {
    ui.Enable(false);
    ui.SetCheck(0);
  }
}
void RuleLogEvents(CMainFrame& f, CCmdUI& ui) { ui.SetCheck(Acq(f).m_bLogDisabled == 0 ? 1 : 0); }
void RuleLogEnabled(CMainFrame& f, CCmdUI& ui) { ui.Enable(Acq(f).m_bLogDisabled == 0); }
void RuleNameMayChange(CMainFrame&, CCmdUI& ui) {
  ui.Enable(g_RawData.m_bNameMayChange.load() != 0);
}

// The handlers of the view's chart commands change the active record only.
void SetHistoryLog(CMainFrame& f, int log) { Acq(f).m_pHistorySettings->bLog = log; }
void SetHistoryRange(CMainFrame& f, int id) {
  CHARTSETTINGS& r = *Acq(f).m_pHistorySettings;
  r.bAutoScale = 0;
  r.dMin = 0.0;
  r.dMax = RangeValue(Acq(f), id);
}

constexpr int kAcq = IDR_MAINFRAME;
constexpr int kProc = IDR_PROCESSING_MENU;
constexpr int kSub = -1;  // a sub-popup stands here; its title is the row's text

const std::vector<CommandDef> kTable = {
    // ---- menu 145, the acquisition menu
    {kAcq, "&File", ID_FILE_POST_PROCESSING, "Post P&rocessing\tF3", T::AcquisitionView,
     [](CMainFrame& f) { Acq(f).OnFilePostProcessing(); }, RuleNotRunning},
    {kAcq, "&File", 0, nullptr, T::AcquisitionView, nullptr, nullptr},
    {kAcq, "&File", ID_FILE_OPEN_DATA_DIRECTORY, "Open data directory ...\tCtrl+Shift+O",
     T::AcquisitionView, [](CMainFrame& f) { f.OnOpenDataDirectory(); }, nullptr},
    {kAcq, "&File", 0, nullptr, T::AcquisitionView, nullptr, nullptr},
    {kAcq, "&File", ID_FILE_FLIGHT_NUMBER, "&Flight Number ...", T::AcquisitionView,
     [](CMainFrame& f) { Acq(f).OnFileFlightNumber(); }, RuleNameMayChange},
    {kAcq, "&File", 0, nullptr, T::AcquisitionView, nullptr, nullptr},
    {kAcq, "&File", ID_APP_EXIT, "E&xit", T::App, [](CMainFrame& f) { f.OnAppExit(); }, nullptr},

    {kAcq, "&Display", ID_DISPLAY_HISTORY_TYPE, "<History chart type (dynamic)>",
     T::AcquisitionView, [](CMainFrame& f) { Acq(f).OnDisplayHistoryType(); }, RuleMenuTexts},
    {kAcq, "&Display", 0, nullptr, T::AcquisitionView, nullptr, nullptr},
    {kAcq, "&Display", kSub, "History Chart Settings", T::AcquisitionView, nullptr, nullptr},
    {kAcq, "&Display/History Chart Settings", ID_HISTORY_LINEAR, "Linear", T::AcquisitionView,
     [](CMainFrame& f) { SetHistoryLog(f, 0); }, RuleHistoryLinear},
    {kAcq, "&Display/History Chart Settings", ID_HISTORY_LOG, "Log", T::AcquisitionView,
     [](CMainFrame& f) { SetHistoryLog(f, 1); }, RuleHistoryLog},
    {kAcq, "&Display/History Chart Settings", 0, nullptr, T::AcquisitionView, nullptr, nullptr},
    {kAcq, "&Display/History Chart Settings", ID_HISTORY_AUTO_SCALE, "Auto scale",
     T::AcquisitionView,
     [](CMainFrame& f) {
       CHARTSETTINGS& r = *Acq(f).m_pHistorySettings;
       r.bAutoScale = r.bAutoScale ? 0 : 1;
     },
     RuleHistoryAuto},
    {kAcq, "&Display/History Chart Settings", 0, nullptr, T::AcquisitionView, nullptr, nullptr},
    {kAcq, "&Display/History Chart Settings", ID_HISTORY_RANGE_1, "<range 1>", T::AcquisitionView,
     [](CMainFrame& f) { SetHistoryRange(f, ID_HISTORY_RANGE_1); }, RuleHistoryRange},
    {kAcq, "&Display/History Chart Settings", ID_HISTORY_RANGE_2, "<range 2>", T::AcquisitionView,
     [](CMainFrame& f) { SetHistoryRange(f, ID_HISTORY_RANGE_2); }, RuleHistoryRange},
    {kAcq, "&Display/History Chart Settings", ID_HISTORY_RANGE_3, "<range 3>", T::AcquisitionView,
     [](CMainFrame& f) { SetHistoryRange(f, ID_HISTORY_RANGE_3); }, RuleHistoryRange},
    {kAcq, "&Display", kSub, "Detector Output Display", T::AcquisitionView, nullptr, nullptr},
    {kAcq, "&Display/Detector Output Display", ID_DETECTOR_AUTO_SCALE, "Auto-scale",
     T::AcquisitionView, [](CMainFrame& f) { Acq(f).m_DetectorSettings.bAutoScale = 1; },
     RuleDetectorAuto},
    {kAcq, "&Display/Detector Output Display", ID_DETECTOR_MAX_SCALE, "Max-scale",
     T::AcquisitionView, [](CMainFrame& f) { Acq(f).m_DetectorSettings.bAutoScale = 0; },
     RuleDetectorMax},

    {kAcq, "&KAV2T", ID_ACQUISITION_START_STOP, "<Toggle Acquisition status (dynamic)>",
     T::AcquisitionView, [](CMainFrame& f) { Acq(f).OnAcquisitionStartStop(); }, RuleMenuTexts},
    {kAcq, "&KAV2T", 0, nullptr, T::AcquisitionView, nullptr, nullptr},
    {kAcq, "&KAV2T", ID_SET_DETECTOR_GAIN, "Set Detector &Gain ...", T::AcquisitionView,
     [](CMainFrame& f) { Acq(f).OnSetDetectorGain(); }, RuleRunning},
    {kAcq, "&KAV2T", 0, nullptr, T::AcquisitionView, nullptr, nullptr},
    {kAcq, "&KAV2T", ID_SAVE_DATA, "Save &Data\tF5", T::AcquisitionView,
     [](CMainFrame& f) { Acq(f).OnSaveData(); }, RuleSaveData},
    {kAcq, "&KAV2T", 0, nullptr, T::AcquisitionView, nullptr, nullptr},
    {kAcq, "&KAV2T", ID_READ_COMMS_EVENT_FLAG, "Read comms-event flag", T::AcquisitionView,
     [](CMainFrame& f) { Acq(f).OnReadCommsEventFlag(); }, nullptr},

    {kAcq, "S&ettings", ID_SETTINGS_GENERAL, "General ...\tF8", T::AcquisitionView,
     [](CMainFrame& f) { Acq(f).OnSettingsGeneral(); }, nullptr},
    {kAcq, "S&ettings", 0, nullptr, T::AcquisitionView, nullptr, nullptr},
    {kAcq, "S&ettings", ID_SETTINGS_LOG_EVENTS, "Log events", T::AcquisitionView,
     [](CMainFrame& f) { Acq(f).OnSettingsLogEvents(); }, RuleLogEvents},
    {kAcq, "S&ettings", kSub, "Log", T::AcquisitionView, nullptr, nullptr},
    {kAcq, "S&ettings/Log", ID_LOG_READ, "Read\tCtrl-L", T::AcquisitionView,
     [](CMainFrame& f) { f.OnOpenLog(); }, RuleNotRunning},
    {kAcq, "S&ettings/Log", ID_LOG_CLEAR, "Clear", T::AcquisitionView,
     [](CMainFrame& f) { Acq(f).OnLogClear(); }, RuleNotRunning},
    {kAcq, "S&ettings/Log", 0, nullptr, T::AcquisitionView, nullptr, nullptr},
    {kAcq, "S&ettings/Log", ID_LOG_ADD_COMMENT, "Add comment ...\tCtrl-A", T::AcquisitionView,
     [](CMainFrame& f) { Acq(f).OnLogAddComment(); }, RuleLogEnabled},
    {kAcq, "S&ettings", 0, nullptr, T::AcquisitionView, nullptr, nullptr},
    {kAcq, "S&ettings", ID_EDIT_SETTINGS_FILE, "Edit settings file ...", T::AcquisitionView,
     [](CMainFrame& f) { Acq(f).OnEditSettingsFile(); }, RuleNotRunning},
    {kAcq, "S&ettings", ID_CREATE_SETTINGS_FILE, "Create new settings file", T::AcquisitionView,
     [](CMainFrame& f) { Acq(f).OnCreateSettingsFile(); }, RuleNotRunning},
    {kAcq, "S&ettings", 0, nullptr, T::AcquisitionView, nullptr, nullptr},
    {kAcq, "S&ettings", ID_SYSTEM_TEST, "Test ...", T::AcquisitionView,
     [](CMainFrame& f) { Acq(f).OnSystemTest(); }, nullptr},

    {kAcq, "&Help", ID_HELP_CONTENTS, "Help\tF1", T::AcquisitionView,
     [](CMainFrame& f) { f.OnHelp(); }, nullptr},
    {kAcq, "&Help", 0, nullptr, T::AcquisitionView, nullptr, nullptr},
    {kAcq, "&Help", ID_HELP_ABOUT, "&About KAV2W...", T::App,
     [](CMainFrame&) { theApp.OnAppAbout(); }, nullptr},

    // ---- menu 142, the processing menu
    {kProc, "&File", ID_PROC_CLOSE, "&Close\tF4", T::ProcessingView,
     [](CMainFrame& f) { Proc(f).OnFileClose(); }, nullptr},
    {kProc, "&File", ID_PROC_OPEN_FLIGHT, "&Open Flight Data ...\tCtrl+O, F2", T::ProcessingView,
     [](CMainFrame& f) { Proc(f).OnFileOpenFlightData(); }, nullptr},
    {kProc, "&File", 0, nullptr, T::ProcessingView, nullptr, nullptr},
    {kProc, "&File", ID_OPEN_LOG, "Open &Log...\tCtrl+L", T::ProcessingView,
     [](CMainFrame& f) { f.OnOpenLog(); }, nullptr},
    {kProc, "&File", 0, nullptr, T::ProcessingView, nullptr, nullptr},
    {kProc, "&File", ID_PROC_OPEN_DATA_DIRECTORY, "Open &data directory...\tCtlr+Shift+O",
     T::ProcessingView, [](CMainFrame& f) { f.OnOpenDataDirectory(); }, nullptr},
    {kProc, "&File", 0, nullptr, T::ProcessingView, nullptr, nullptr},
    {kProc, "&File", ID_APP_EXIT, "E&xit", T::App, [](CMainFrame& f) { f.OnAppExit(); }, nullptr},
    {kProc, "&Help", ID_PROC_HELP, "Help\tF1", T::ProcessingView,
     [](CMainFrame& f) { f.OnHelp(); }, nullptr},
    {kProc, "&Help", 0, nullptr, T::ProcessingView, nullptr, nullptr},
    {kProc, "&Help", ID_PROC_ABOUT, "About KAV2W...", T::ProcessingView,
     [](CMainFrame&) { theApp.OnAppAbout(); }, nullptr},

    // ---- commands that only keys send
    {0, nullptr, ID_FILE_NEW, nullptr, T::AcquisitionView,
     [](CMainFrame& f) { Acq(f).OnFileNew(); }, RuleRecording},
    {0, nullptr, ID_OPEN_LOG, nullptr, T::Frame, [](CMainFrame& f) { f.OnOpenLog(); }, nullptr},
    {0, nullptr, ID_ACCEL_OPEN_DATA_DIRECTORY, nullptr, T::Frame,
     [](CMainFrame& f) { f.OnOpenDataDirectory(); }, nullptr},
    {0, nullptr, ID_ACCEL_HELP, nullptr, T::Frame, [](CMainFrame& f) { f.OnHelp(); }, nullptr},
    {0, nullptr, ID_FIRST_PARTICLE, nullptr, T::ProcessingView,
     [](CMainFrame& f) { Proc(f).OnFirstParticle(); }, nullptr},
    {0, nullptr, ID_LAST_PARTICLE, nullptr, T::ProcessingView,
     [](CMainFrame& f) { Proc(f).OnLastParticle(); }, nullptr},
    {0, nullptr, IDC_NEXT, nullptr, T::ProcessingView,
     [](CMainFrame& f) { Proc(f).OnBnClickedNext(); }, nullptr},
    {0, nullptr, IDC_PREVIOUS, nullptr, T::ProcessingView,
     [](CMainFrame& f) { Proc(f).OnBnClickedPrevious(); }, nullptr},
    {0, nullptr, IDC_ZOOM, nullptr, T::ProcessingView,
     [](CMainFrame& f) { Proc(f).OnBnClickedZoom(); }, nullptr},
    {0, nullptr, IDC_ALL, nullptr, T::ProcessingView,
     [](CMainFrame& f) { Proc(f).OnBnClickedAll(); }, nullptr},
};

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;

const std::vector<AccelDef> kAccelerators = {
    {Qt::Key_Escape, kNone, ID_ESCAPE},
    {Qt::Key_Home, kNone, ID_FIRST_PARTICLE},
    {Qt::Key_End, kNone, ID_LAST_PARTICLE},
    {Qt::Key_F9, kNone, ID_DISPLAY_HISTORY_TYPE},
    {Qt::Key_C, kCtrl, ID_EDIT_COPY},
    {Qt::Key_Insert, kCtrl, ID_EDIT_COPY},
    {Qt::Key_X, kCtrl, ID_EDIT_CUT},
    {Qt::Key_Delete, kShift, ID_EDIT_CUT},
    {Qt::Key_V, kCtrl, ID_EDIT_PASTE},
    {Qt::Key_Insert, kShift, ID_EDIT_PASTE},
    {Qt::Key_Z, kCtrl, ID_EDIT_UNDO},
    {Qt::Key_Backspace, kAlt, ID_EDIT_UNDO},
    {Qt::Key_N, kCtrl, ID_FILE_NEW},
    {Qt::Key_S, kCtrl, ID_FILE_SAVE},
    {Qt::Key_F6, kNone, ID_NEXT_PANE},
    {Qt::Key_F6, kShift, ID_PREV_PANE},
    {Qt::Key_F3, kNone, ID_FILE_POST_PROCESSING},
    {Qt::Key_O, kCtrl | kShift, ID_ACCEL_OPEN_DATA_DIRECTORY},
    {Qt::Key_L, kCtrl, ID_OPEN_LOG},
    {Qt::Key_A, kCtrl, ID_LOG_ADD_COMMENT},
    {Qt::Key_F8, kNone, ID_SETTINGS_GENERAL},
    {Qt::Key_F5, kNone, ID_SAVE_DATA},
    {Qt::Key_Right, kNone, IDC_NEXT},
    {Qt::Key_Space, kNone, IDC_NEXT},
    {Qt::Key_Left, kNone, IDC_PREVIOUS},
    {Qt::Key_Insert, kNone, IDC_ZOOM},
    {Qt::Key_Delete, kNone, IDC_ALL},
    {Qt::Key_F4, kNone, ID_PROC_CLOSE},
    {Qt::Key_O, kCtrl, ID_PROC_OPEN_FLIGHT},
    {Qt::Key_F2, kNone, ID_PROC_OPEN_FLIGHT},
    {Qt::Key_F1, kNone, ID_ACCEL_HELP},
};

}  // namespace

const std::vector<CommandDef>& CommandTable() { return kTable; }

std::vector<std::string> MenuPopups(int menu) {
  std::vector<std::string> popups;
  for (const CommandDef& row : kTable) {
    if (row.menu != menu || row.popup == nullptr) continue;
    if (std::find(popups.begin(), popups.end(), row.popup) == popups.end()) {
      popups.emplace_back(row.popup);
    }
  }
  return popups;
}

const std::vector<AccelDef>& AcceleratorTable() { return kAccelerators; }

int AcceleratorCommand(int key, Qt::KeyboardModifiers modifiers) {
  // The keypad does not make a key another one; only Shift, Ctrl and Alt count, all exactly.
  const Qt::KeyboardModifiers mods =
      modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  for (const AccelDef& a : kAccelerators) {
    if (a.key == key && a.modifiers == mods) return a.id;
  }
  return 0;
}
