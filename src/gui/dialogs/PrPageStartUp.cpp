#include "gui/dialogs/PrPageStartUp.h"

#include <QCheckBox>
#include <QRadioButton>
#include <cstdint>

#include "acquisition/Settings.h"
#include "gui/app/Boxes.h"

CPrPgStartUp::CPrPgStartUp(PrSheetState& state)
    : CPrPage(IDD_PAGE_START, "Start", 290, 160, state) {
  AddStatic(
      "Start-up Options.\nOptions set here will come into effect the next time the program is "
      "\nrun.",
      7, 7, 256, 26);
  AddGroup("Data Acquisition", 7, 38, 256, 50);
  AddStatic("Data logging:", 16, 53, 50, 8);
  QButtonGroup* logging = AddRadioGroup();
  m_pLoggingOn = AddRadio(IDC_DATA_LOGGING_ON, "On", 70, 52, 30, 10, logging);
  m_pLoggingOff = AddRadio(IDC_DATA_LOGGING_OFF, "Off", 104, 52, 30, 10, logging);
  AddStatic("KAV2 comms:", 16, 70, 50, 8);
  QButtonGroup* comms = AddRadioGroup();
  m_pCommsOn = AddRadio(IDC_COMMS_ON, "On", 70, 69, 30, 10, comms);
  m_pCommsOff = AddRadio(IDC_COMMS_OFF, "Off", 104, 69, 30, 10, comms);
  AddGroup("History plot", 7, 93, 256, 30);
  QButtonGroup* history = AddRadioGroup();
  m_pCount = AddRadio(IDC_HISTORY_COUNT, "Count", 16, 106, 50, 10, history);
  m_pConcentration = AddRadio(IDC_HISTORY_CONCENTRATION, "Concentration", 80, 106, 70, 10, history);
  m_pProcessingMode =
      AddCheck(IDC_PROCESSING_MODE, "Start in data-processing mode", 7, 132, 150, 10);
}

void CPrPgStartUp::OnInitDialog() {
  SetChecked(m_pLoggingOn, g_NextSettings.DataSaving != 0);
  SetChecked(m_pLoggingOff, g_NextSettings.DataSaving == 0);
  SetChecked(m_pCommsOn, g_NextSettings.AutoRunDSP != 0);
  SetChecked(m_pCommsOff, g_NextSettings.AutoRunDSP == 0);
  SetChecked(m_pCount, g_NextSettings.DisplayCount != 0);
  SetChecked(m_pConcentration, g_NextSettings.DisplayCount == 0);
  SetChecked(m_pProcessingMode, g_NextSettings.DataProcessingMode != 0);
}

void CPrPgStartUp::OnOK() {
  // Without the file the choices still hold for the rest of this run.
  if (g_IniFile.Open(nullptr) != 0 && !m_State.bIniErrorShown) {
    MessageBox(kIniErrorText, MB_OK | MB_ICONSTOP, kIniErrorCaption);
    m_State.bIniErrorShown = true;
  }
  const int32_t autoRun = IsChecked(m_pCommsOn) ? 1 : 0;
  g_NextSettings.AutoRunDSP = autoRun;
  g_IniFile.WriteEntry("Startup", "AutoRunDSP", autoRun ? "1" : "0", nullptr);
  const int32_t saving = IsChecked(m_pLoggingOn) ? 1 : 0;
  g_NextSettings.DataSaving = saving;
  g_IniFile.WriteEntry("Startup", "DataSaving", saving ? "1" : "0", nullptr);
  const int32_t count = IsChecked(m_pCount) ? 1 : 0;
  g_NextSettings.DisplayCount = count;
  g_IniFile.WriteEntry("Startup", "DisplayCount", count ? "1" : "0", nullptr);
  const BYTE processing = IsChecked(m_pProcessingMode) ? 1 : 0;
  g_NextSettings.DataProcessingMode = processing;
  g_IniFile.WriteEntry("Startup", "DataProcessingMode", processing ? "1" : "0", nullptr);
  g_IniFile.Close();
}
