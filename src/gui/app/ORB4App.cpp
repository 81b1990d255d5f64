#include "gui/app/ORB4App.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <cstdio>
#include <cstring>

#include "acquisition/KAV2W.h"
#include "acquisition/RawData.h"
#include "acquisition/Settings.h"
#include "foundation/GenException.h"
#include "gui/app/Boxes.h"
#include "gui/app/CommandIds.h"
#include "gui/app/Globals.h"
#include "gui/app/Keys.h"
#include "gui/app/MainFrm.h"
#include "gui/app/ORB4Doc.h"
#include "gui/dialogs/AboutDlg.h"
#include "gui/views/ORB4View.h"
#include "gui/views/ProcessingView.h"
#include "gui/widgets/Controls.h"
#include "platform/CommandLine.h"
#include "platform/Paths.h"

namespace {

constexpr const char* kLogFileName = "KAV2TWR4.log";
constexpr const char* kReadFailed = "Reading the settings file KAV2T.INI failed.";

// The box's form of a report: its first line ends with a line break.
std::string BoxReport(const char* rest) { return std::string(kReadFailed) + "\n" + rest; }
// The log's form: the first line is followed by a blank.
std::string LogReport(const char* rest) { return std::string(kReadFailed) + " " + rest; }

}  // namespace

std::string CommandLineFlight(const QStringList& arguments) {
  for (const QString& argument : arguments) {
    const std::string arg = argument.toStdString();
    if (arg.empty()) continue;
    if (arg[0] != '/' && arg[0] != '-') return arg;
    if (arg[0] == '/' && platform::IsPathArgument(arg)) return arg;
  }
  return {};
}

CORB4App::CORB4App() = default;
CORB4App::~CORB4App() = default;

bool CORB4App::InitInstance(const QStringList& arguments) {
  // The profile; the recent-file list it would keep is shown by no menu.
  m_pProfile = std::make_unique<QSettings>("KAV2", "ORB3");

  // The flight named on the command line is set aside; no document is opened from it.
  m_strCommandLineFlight = CommandLineFlight(arguments);

  // The frame with the acquisition menu, the document and the acquisition view.
  m_pFrame = std::make_unique<CMainFrame>();
  CMainFrame& frame = *m_pFrame;
  const QScreen* screen = QGuiApplication::primaryScreen();
  frame.PreCreateWindow(screen != nullptr ? screen->size() : QSize(1024, 768));
  frame.SetMenuResource(IDR_MAINFRAME);
  m_pDoc = std::make_unique<CORB4Doc>(&frame);
  auto* view = new CORB4View(&frame);
  view->setParent(frame.ViewArea());
  SetControlId(view, AFX_IDW_PANE_FIRST);
  m_pDoc->AddView(view);
  frame.SetActiveView(view, false);
  view->OnInitialUpdate();

  // The accelerator keys reach the frame's commands from here on.
  m_pKeys = std::make_unique<CAcceleratorFilter>(&frame);
  QApplication::instance()->installEventFilter(m_pKeys.get());

  frame.show();
  frame.update();

  frame.m_strAppDir = platform::ProgramDirectory();
  const std::string& dir = frame.m_strAppDir;

  char line[64];
  std::snprintf(line, sizeof line, "Opening log file (%s).", kLogFileName);
  view->LogMessage(line);
  try {
    g_LogFile.OpenSession((dir + kLogFileName).c_str(), FALSE, TRUE);
  } catch (CGenException e) {
    e.ReportError();
  }

  std::memset(&g_Settings, 0, sizeof g_Settings);
  std::memset(&g_NextSettings, 0, sizeof g_NextSettings);
  std::memset(&g_DspStatus, 0, sizeof g_DspStatus);
  std::memset(&g_ProbeStatus, 0, sizeof g_ProbeStatus);

  view->LogMessage("Reading settings file (KAV2T.INI).");
  ActOnSettingsResult(LoadSettings(SETTINGS_VERSION, dir.c_str()), *view, dir);

  view->SetTimer(IDT_PROCESSED_DATA, g_Settings.ProcessedData != 0 ? g_Settings.ProcessedData
                                                                   : 1000);
  view->SetTimer(IDT_STATUS, 500);
  view->SetTimer(IDT_NEW_FILE, 60000);
  view->SetTimer(IDT_COMMS_MESSAGES, 500);

  view->ApplyStartupDisplay();

  if (g_Settings.AutoRunDSP != 0) {
    // Posted: acquisition starts from the message loop once start-up has returned.
    QMetaObject::invokeMethod(
        view, [view] { view->OnAcquisitionStartStop(); }, Qt::QueuedConnection);
  } else if (!m_strCommandLineFlight.empty()) {
    if (!OpenCommandLineFlight(*view)) return false;
  } else if (g_Settings.DataProcessingMode != 0) {
    view->OnFilePostProcessing();
  }
  return true;
}

bool CORB4App::OpenCommandLineFlight(CORB4View& view) {
  const std::string flight = FlightOfFileName(m_strCommandLineFlight);
  CORB4Doc& doc = *m_pDoc;
  view.OnFilePostProcessing();
  CProcessingView* processing = m_pFrame->m_pProcessingView;
  try {
    if (doc.OpenNamedFlight(flight)) processing->LoadFlightHistory();
  } catch (CGenException e) {
    // The program ends after the box: the frame goes with the failed start-up.
    e.ReportError();
    return false;
  }
  processing->Redraw();
  return true;
}

void CORB4App::ActOnSettingsResult(int result, CORB4View& view, const std::string& folder) {
  switch (result) {
    case -1:
      MessageBox(BoxReport("Could not open file.\nCheck that it is in the working directory."),
                 MB_ICONEXCLAMATION);
      LogFileEntry(LogReport("Could not open file."));
      if (MessageBox("Create default settings file ?", MB_YESNO | MB_ICONQUESTION) == IDYES) {
        view.LogMessage("Creating default INI settings file.");
        const int written = WriteDefaultSettings(folder.c_str(), FALSE);
        if (written != 0) {
          char code[48];
          std::snprintf(code, sizeof code, "\nWin Error code: %d", written);
          const std::string text = std::string("Creating the settings file KAV2T.INI failed.") +
                                   code;
          LogFileEntry(text);
          MessageBox(text, MB_ICONEXCLAMATION);
        } else {
          LoadSettings(SETTINGS_VERSION, folder.c_str());
        }
      } else {
        view.LogMessage(kReadFailed);
      }
      break;
    case -2:
      view.LogMessage(LogReport("Version String in thefile not found"));
      MessageBox(BoxReport("Version String in the file not found"));
      break;
    case -3:
      view.LogMessage(LogReport("Corrupt or missing entry!"));
      MessageBox(BoxReport("Corrupt or missing entry!"));
      break;
    case -4:
      view.LogMessage(BoxReport("The file version is incorrect"));
      MessageBox(BoxReport("The file version is incorrect"));
      break;
    default:
      break;
  }
}

void CORB4App::ExitInstance() {
  m_pKeys.reset();
  if (m_pFrame) {
    m_pFrame->OnDestroy();
    m_pFrame.reset();
  }
  m_pDoc.reset();
  g_ProgressDlg.DestroyWindow();
  m_pProfile.reset();
}

void CORB4App::OnAppAbout() {
  CAboutDlg dialog(m_pFrame.get(), &g_FlightData, g_ProbeStatus, m_pFrame.get());
  DoModal(dialog);
}
