#include "AppTestSupport.h"

#include <QApplication>
#include <filesystem>

#include "acquisition/KAV2W.h"
#include "acquisition/Settings.h"
#include "common/TestSupport.h"
#include "foundation/GenException.h"
#include "gui/app/Globals.h"
#include "gui/app/MainFrm.h"
#include "gui/app/ORB4App.h"
#include "gui/views/ORB4View.h"
#include "gui/views/ProcessingView.h"
#include "platform/Time.h"

namespace guitest {

ProgramRun::ProgramRun() {
  platform::SetClockForTesting([] { return kProgramClock; });
  ResetExitForTesting();
  SetBoxAnswererForTesting([this](const BoxRequest& request) {
    boxes.push_back(request);
    return answer ? answer(request) : BoxDefaultAnswer(request.type);
  });
  CGenException::SetErrorBoxHook(
      [](const std::string& text) { return MessageBox(text, MB_ICONEXCLAMATION); });
  CORB4View::ResetFirstUpdateForTesting();
  CMainFrame::ResetScreenWarningForTesting();
}

ProgramRun::~ProgramRun() {
  End();
  SetBoxAnswererForTesting({});
  SetDialogAnswererForTesting({});
  CGenException::SetErrorBoxHook({});
  platform::SetClockForTesting({});
}

bool ProgramRun::Start(const QStringList& arguments) {
  m_bStarted = true;
  return theApp.InitInstance(arguments);
}

void ProgramRun::End() {
  if (!m_bStarted) return;
  m_bStarted = false;
  theApp.ExitInstance();
  // The log session of one start ends with it; the next start opens its own.
  if (g_LogFile.IsSessionOpen()) g_LogFile.CloseSession();
  QApplication::processEvents();
}

CMainFrame& ProgramRun::Frame() const { return *theApp.Frame(); }
CORB4View& ProgramRun::AcqView() const { return *theApp.Frame()->m_pAcquisitionView; }
CProcessingView& ProgramRun::ProcView() const { return *theApp.Frame()->m_pProcessingView; }

std::string SettingsPath() { return kavtest::AppDir() + "KAV2T.INI"; }
std::string LogPath() { return kavtest::AppDir() + "KAV2TWR4.log"; }

void WriteSettings(const std::string& replace, const std::string& with) {
  std::error_code ec;
  std::filesystem::remove(SettingsPath(), ec);
  WriteDefaultSettings(kavtest::AppDir().c_str(), TRUE);
  if (replace.empty()) return;
  std::string text = kavtest::ReadFile(SettingsPath());
  const size_t at = text.find(replace);
  if (at != std::string::npos) text.replace(at, replace.size(), with);
  kavtest::WriteFile(SettingsPath(), text);
}

std::string LogHeader() {
  return std::string(90, '-') + "\r\nNew log : 31/12/2007 23:59:59.999 [UTC]\r\n\r\n\r\n\r\n";
}

}  // namespace guitest
