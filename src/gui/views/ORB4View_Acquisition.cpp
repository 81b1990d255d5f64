// The acquisition view's control half: starting and stopping acquisition, the four timers that
// poll the engine and drive file rotation, and the commands of the acquisition menu.
//
// A box opened by a timer does not wait: the tick's later steps run once it is answered, and
// each tick clears its trigger before its box, so that ticks which come meanwhile do not
// report the same thing again.
#include <QThread>
#include <cstdio>
#include <functional>

#include "acquisition/KAV2Exception.h"
#include "acquisition/KAV2W.h"
#include "acquisition/M6xException.h"
#include "acquisition/RawData.h"
#include "acquisition/Settings.h"
#include "flightdata/KRDFormat.h"
#include "foundation/GenException.h"
#include "gui/app/Boxes.h"
#include "gui/app/Globals.h"
#include "gui/app/MainFrm.h"
#include "gui/dialogs/DlgDetectorGain.h"
#include "gui/dialogs/DlgFlightNum.h"
#include "gui/dialogs/DlgLogComment.h"
#include "gui/dialogs/DlgSystemTest.h"
#include "gui/dialogs/PrSheetGeneral.h"
#include "gui/views/ORB4View.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/Process.h"

namespace {

// The status tick's counters: both start above their threshold of 5, so that the first tick
// checks the file size and the disk space at once.
int s_nSizeTicks = 15;
int s_nDiskTicks = 10;
int s_nProbeTicks = 0;
bool s_bProbeCheckArmed = false;

bool Running() { return g_Engine.m_bCommsRunning.Get() != 0; }

std::string Format(const char* format, auto... args) {
  char text[512];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

constexpr const char* kLogFile = "KAV2TWR4.log";

}  // namespace

void CORB4View::ResetTimerStateForTesting() {
  s_nSizeTicks = 15;
  s_nDiskTicks = 10;
  s_nProbeTicks = 0;
  s_bProbeCheckArmed = false;
}

void CORB4View::SetDataSaving(bool on) { g_RawData.SetDataSaving(on ? TRUE : FALSE); }

// ---- start and stop --------------------------------------------------------------------------

void CORB4View::OnAcquisitionStartStop() {
  Redraw();
  if (!Running()) {
    if (!CheckDataDirectory()) {
      LogMessage("Could not start data acquisition. Data directory could not be created.");
    } else {
      StartAcquisition();
      m_pFrame->setWindowTitle(
          QString::fromStdString(Format("%s - %s", "KAV2T", g_RawData.m_csFlightName.c_str())));
    }
  } else {
    g_Engine.Stop();
    SetDataSaving(false);
    const std::string line = "--- END OF FLIGHT: " + g_RawData.m_csFlightName + " ---";
    g_RawData.StopCapture();
    LogMessage(line);
    m_nMinutes = 0;
    m_pFrame->setWindowTitle("KAV2T");
  }
  UpdateMenus();
}

bool CORB4View::CheckDataDirectory() {
  std::string folder;
  g_RawData.GetDataFolder(folder);
  if (platform::PathExists(folder)) return true;
  const DWORD code = GetLastError();
  // A missing folder is created with its missing parents, whether only its last part is
  // missing (2) or a parent is too (3).
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
    if (platform::CreateDirectoryTree(folder)) {
      LogMessage(Format("Data directory %s created", folder.c_str()));
      return true;
    }
    const DWORD error = GetLastError();
    LogMessage("ERROR: Could not create data directory.");
    MessageBox(Format("Error attempting to create data directory.\nSystem error %u!", error));
    return false;
  }
  if (code == ERROR_BAD_PATHNAME) {
    LogMessage("ERROR: Could not create data directory.");
    MessageBox(Format("The pathname %s specified for the data", folder.c_str()) +
               "\ndirectory is not valid.");
    return false;
  }
  LogMessage("ERROR: Could not access directory information.");
  MessageBox(Format("Error accessing directory information.\nSystem error %u!", code));
  return false;
}

void CORB4View::StartAcquisition() {
  if (g_RawData.m_csFlightName.empty()) {
    CDlgFlightNum dialog(m_pFrame);
    const int result = DoModal(dialog);
    Redraw();
    if (result == IDCANCEL) return;
  }
  LogMessage("Starting KAV2 comms initialization (Please wait ...)");
  try {
    std::string path = g_Settings.COFFLocation;
    if (IsProgramDirectoryLocation(path)) path = m_pFrame->m_strAppDir;
    path += g_Settings.COFFName;
    g_Engine.Run(path.c_str(), TRUE, nullptr);
    DrainEngineTexts();
    LogMessage("Initialising Data Acquisition (Please wait ...)");
    QThread::msleep(1000);
    const int result = g_RawData.StartCapture();
    switch (result) {
      case RAWDATA_CANNOT_CREATE:
      case RAWDATA_LOCK_TIMEOUT: {
        std::string text;
        if (result == RAWDATA_CANNOT_CREATE) {
          std::string system;
          CGenBase::GetLastErrorText(system);
          text = Format("ERROR creating raw-data file:-  %s\n\n", g_RawData.m_csFilePath.c_str()) +
                 system;
        } else {
          text = "ERROR: the raw-data recorder was busy; no raw-data file was opened.";
        }
        MessageBox(text, MB_ICONEXCLAMATION);
        g_RawData.ClearNames();
        SetDataSaving(false);
        break;
      }
      case RAWDATA_LOW_DISK:
        SetDataSaving(false);
        LogMessage("THERE IS NOT ENOUGH DISK SPACE TO SAVE DATA !");
        break;
      case RAWDATA_NO_PROBE:
        LogMessage("*** KAV NOT RESPONDING ***");
        MessageBox(std::string("ERROR: KAV is not responding, it may not be powered-up.\n") +
                       "\nEnsure that power is switched on and try starting" +
                       "\nacquisition again.",
                   MB_ICONEXCLAMATION);
        g_Engine.Stop();
        SetDataSaving(false);
        g_RawData.StopCapture();
        break;
      case RAWDATA_NO_CLOCK:
        g_Engine.Stop();
        LogMessage("*** KAV NOT RESPONDING ***");
        MessageBox(std::string("ERROR in CRawData::StartCapture():") +
                       "\nTime-out occured waiting for  KAV clock start time to be sent to" +
                       "\nthe HOST." + "\nThe Omnibus card may not be plugged-in.",
                   MB_ICONEXCLAMATION);
        break;
      case RAWDATA_STARTED: {
        DWORD word = 0;
        DWORD param = 0;
        if (g_Engine.M6xGetEventStatus(&word, &param)) {
          LogMessage(Format("Event status of M6x at start-up: 0x%08X (%u) [param: 0x%08X (%u)]",
                            word, word, param, param));
        } else {
          LogMessage("Event status of M6x at start-up: No flag set");
        }
        LogMessage("KAV2 Running.");
        LogMessage("--- START OF FLIGHT: " + g_RawData.m_csFlightName + " ---");
        if (g_Settings.DataSaving != 0) SetDataSaving(true);
        break;
      }
      default:
        break;
    }
    UpdateMenus();
  } catch (CM6xException e) {
    LogMessage("M6x program initialisation FAILED");
    MessageBox(std::string("M6x program initialisation failed\nCM6x class exception thrown:\n") +
                   e.GetMessageText(),
               MB_ICONEXCLAMATION);
    g_Engine.Stop();
    SetDataSaving(false);
    g_RawData.StopCapture();
    UpdateMenus();
  } catch (CKAV2Exception e) {
    g_RawData.WriteEvent(EVENT_EXCEPTION, nullptr);
    LogMessage("M6x program initialisation FAILED");
    MessageBox(std::string("M6x program initialisation failed\nCKAV2 class exception thrown:\n") +
                   e.GetReport(),
               MB_ICONEXCLAMATION);
    g_Engine.Stop();
    SetDataSaving(false);
    g_RawData.StopCapture();
    UpdateMenus();
  }
}

void CORB4View::DrainEngineTexts() {
  std::string text;
  while (g_Engine.GetErrorText(text)) LogMessage(text);
  while (g_Engine.GetStatusText(text)) LogMessage(text);
}

// ---- the timers --------------------------------------------------------------------------------

void CORB4View::OnTimer(int id) {
  switch (id) {
    case IDT_STATUS: OnStatusTick(); break;
    case IDT_NEW_FILE: OnMinuteTick(); break;
    case IDT_PROCESSED_DATA: OnProcessedDataTick(); break;
    case IDT_COMMS_MESSAGES: OnCommsTick(); break;
    default: break;
  }
}

void CORB4View::OnStatusTick() {
  if (!Running()) g_Engine.ClearProbeStatus();

  if (++s_nSizeTicks >= 5) {
    // The limit in bytes in 64 bits: 4096 MB and more do not wrap.
    const ULONGLONG limit = static_cast<ULONGLONG>(static_cast<uint32_t>(g_RawData.MaxFileSize(0))) *
                            1048576ULL;
    if (g_RawData.GetFileBytes() > limit) g_RawData.NewFile();
    s_nSizeTicks = 0;
  }

  auto rest = [this] {
    // Exactly 200 MB neither sets nor clears the latch.
    if (g_Settings.DiskFreeMB > RAWDATA_MIN_FREE_MB) g_Settings.LowDiskSpace = 0;
    g_Engine.GetDspStatus(&g_DspStatus);
    g_Engine.GetProbeStatus(&g_ProbeStatus);
    ++s_nProbeTicks;
    auto last = [this] {
      if (!Running()) {
        s_bProbeCheckArmed = true;
        s_nProbeTicks = 0;
      }
      Redraw();
    };
    // The probe type is tested once per start, 31 ticks after the last tick that found comms
    // stopped; a type that arrives later does not stop a running flight.
    if (s_nProbeTicks > 30 && s_bProbeCheckArmed && Running()) {
      s_bProbeCheckArmed = false;
      if (g_ProbeStatus.InstrumentType != 1) {
        MessageBoxLater(std::string("Incorrect probe type.\n") +
                            "This version of the software is desinged to interface to a " +
                            "KAV2 (TORVEL)" + " type instrument",
                        MB_OK, [this, last](int) {
                          Redraw();
                          g_Engine.Stop();
                          SetDataSaving(false);
                          g_RawData.StopCapture();
                          LogMessage("Incorrect probe attached.");
                          UpdateMenus();
                          last();
                        });
        return;
      }
    }
    last();
  };

  if (++s_nDiskTicks >= 5) {
    platform::DiskSpace space;
    // A failed query changes neither the figures nor the latch.
    if (platform::GetDiskSpace(g_RawData.m_csDataDrive + "\\", space)) {
      g_Settings.DiskTotalMB = static_cast<uint32_t>(space.totalBytes >> 20);
      g_Settings.DiskFreeMB = static_cast<uint32_t>(space.freeBytes >> 20);
      if (g_Settings.DiskFreeMB < RAWDATA_MIN_FREE_MB && g_Settings.LowDiskSpace == 0) {
        g_RawData.WriteEvent(EVENT_LOW_DISK, nullptr);
        SetDataSaving(false);
        g_Settings.LowDiskSpace = 1;
        LogMessage("Data saving disabled due to low disk space.");
        s_nDiskTicks = 0;
        MessageBoxLater(
            std::string("Disk space is getting low. Data-saving has been disabled.\n\n") +
                "To re-enable data-saving, stop acquisition if it is running and clear\n" +
                "some disk space then re-start acquisition.",
            MB_ICONEXCLAMATION, [rest](int) { rest(); });
        return;
      }
    }
    s_nDiskTicks = 0;
  }
  rest();
}

void CORB4View::OnMinuteTick() {
  ++m_nMinutes;
  if (m_nMinutes >= g_RawData.NewFileInterval(0)) {
    g_RawData.NewFile();
    m_nMinutes = 0;
  }
}

void CORB4View::OnProcessedDataTick() {
  g_Engine.ProcessParticleCounts(m_bCountMode ? TRUE : FALSE);
  if (m_DetectorSettings.bShow) {
    DWORD words[28] = {};
    g_Engine.GetDetectorData(words);
    for (int i = 0; i < 28; ++i) {
      m_DetectorWords[i] = static_cast<int32_t>(words[i]);
      m_DetectorValues[i] = static_cast<double>(m_DetectorWords[i]);
    }
  }
  Redraw();
}

void CORB4View::ActOnException(const CKAV2Exception& error, std::function<void()> then) {
  CKAV2Exception e = error;
  const std::string msg = e.GetMessageText();
  switch (e.GetAction()) {
    case ACTION_RESTART:
      MessageBoxLater(msg + "\n\nTerminate the program and re-start !", MB_ICONEXCLAMATION,
                      [then](int) { then(); });
      return;
    case ACTION_TERMINATE_TARGET:
      QThread::msleep(500);
      g_Engine.M6xClose(0);
      MessageBoxLater(msg + "\n\nThe TARGET program has been terminated!", MB_ICONEXCLAMATION,
                      [then](int) { then(); });
      return;
    case ACTION_WARNING:
      LogMessage("** WARNING: " + msg + " **");
      break;
    case ACTION_REPORT:
      MessageBoxLater(e.GetReport(), MB_ICONEXCLAMATION, [then](int) { then(); });
      return;
    case ACTION_STOP_ACQUISITION:
      MessageBoxLater(msg + "\n\nData acquisition will be terminated. Acquisition must be" +
                          "\n restarted from the menu option.",
                      MB_ICONEXCLAMATION, [this, then](int) {
                        g_Engine.Stop();
                        UpdateMenus();
                        SetDataSaving(false);
                        g_RawData.StopCapture();
                        then();
                      });
      return;
    default:
      break;
  }
  then();
}

void CORB4View::OnCommsTick() {
  DrainEngineTexts();
  auto interrupt = [this] {
    if (g_Engine.m_bInterruptError.Get() != 0) {
      g_RawData.WriteEvent(EVENT_EXCEPTION, nullptr);
      g_Engine.m_bInterruptError.Set(0);
      ActOnException(g_Engine.GetException(), [] {});
    }
  };
  if (g_Engine.m_bCommsError.Get() != 0) {
    g_Engine.m_bCommsError.Set(0);
    g_RawData.WriteEvent(EVENT_EXCEPTION, nullptr);
    const CKAV2Exception error = g_Engine.GetException();
    ActOnException(error, [this, error, interrupt] {
      CKAV2Exception e = error;
      g_RawData.StopCapture();
      g_Engine.ResetData();
      LogMessage("Exception in Comms thread has forced it to abort.");
      LogMessage("COMMS THREAD ERROR - " + std::string(e.GetMessageText()) +
                 Format(" (#%d)", e.GetErrorNumber()));
      interrupt();
    });
    return;
  }
  interrupt();
}

// ---- commands ----------------------------------------------------------------------------------

void CORB4View::OnFileFlightNumber() {
  CDlgFlightNum dialog(m_pFrame);
  DoModal(dialog);
}

void CORB4View::OnSaveData() {
  if (g_RawData.m_bDataSaving.load()) {
    SetDataSaving(false);
    LogMessage("Data-saving switched OFF.");
  } else {
    SetDataSaving(true);
    LogMessage("Data-saving switched ON.");
  }
}

void CORB4View::OnReadCommsEventFlag() {
  int number = 0;
  int param = 0;
  g_Engine.GetCommsEvent(&number, &param);
  if (number != 0) {
    LogMessage(Format("Current comms-thread event number: %d (parameter: %d)", number, param));
  } else {
    LogMessage("Current comms-thread event number: NOT SET");
  }
}

void CORB4View::OnSettingsLogEvents() {
  if (m_bLogDisabled) {
    m_bLogDisabled = 0;
    g_LogFile.SetDisabled(FALSE);
    LogMessage("Enabling log");
  } else {
    LogMessage("Disabling log");
    m_bLogDisabled = 1;
    g_LogFile.SetDisabled(TRUE);
  }
}

void CORB4View::OnLogClear() {
  if (MessageBox("Are you sure you want to delete the contents of the log file ?", MB_YESNO) !=
      IDYES) {
    return;
  }
  try {
    g_LogFile.OpenSession((m_pFrame->m_strAppDir + kLogFile).c_str(), FALSE, FALSE);
    g_LogFile.AddEntry("Log cleared.");
  } catch (CGenException e) {
    MessageBox(e.GetReport());
  }
}

void CORB4View::OnEditSettingsFile() {
  MessageBox("Any changes made to the file will not take\neffect until the application is "
             "restarted!");
  const std::string path = m_pFrame->m_strAppDir + SETTINGS_FILE_NAME;
  if (!platform::OpenWithDesktop(platform::NativePath(path))) {
    MessageBox(std::string("Could not open the settings file for editing.") +
                   "\n\nWin32 Error : " + platform::ErrorText(GetLastError()),
               MB_ICONEXCLAMATION);
  }
}

void CORB4View::OnFileNew() {
  const std::string before = g_RawData.m_csFileName;
  g_RawData.NewFile();
  // A rotation that kept the current file (the next could not be created) names no new file;
  // the engine's error text reports the failure.
  if (g_RawData.m_csFileName != before) {
    LogMessage(Format("New file created by operator (%s).", g_RawData.m_csFileName.c_str()));
  }
}

void CORB4View::OnSetDetectorGain() {
  const int before = g_Settings.PMTGain;
  CDlgDetectorGain dialog(m_pFrame);
  DoModal(dialog);
  if (g_Settings.PMTGain != before) LogMessage(Format("PMT Gain set to %d", g_Settings.PMTGain));
}

void CORB4View::OnSettingsGeneral() {
  CPrSheetGeneral sheet("General Settings", m_pFrame,
                        [this](CHARTSETTINGS* out, int which, const CHARTSETTINGS* in) {
                          ExchangeChartSettings(out, which, in);
                        });
  DoModal(sheet);
}

void CORB4View::OnLogAddComment() {
  CDlgLogComment dialog([](const std::string& text) { return g_LogFile.AddEntry(text); },
                        m_pFrame);
  DoModal(dialog);
}

void CORB4View::OnSystemTest() {
  CDlgSystemTest dialog([this](const std::string& text) { return LogMessage(text); }, m_pFrame);
  DoModal(dialog);
}
