#pragma once
// The "Start" page (template 134): the four start-up options. It works on the next-start copy
// g_NextSettings and the settings file only, never on the settings in force, so its choices
// take effect at the next start.
#include "gui/dialogs/PrPage.h"

class QCheckBox;
class QRadioButton;

inline constexpr int IDD_PAGE_START = 134;
inline constexpr int IDC_DATA_LOGGING_ON = 1058;
inline constexpr int IDC_DATA_LOGGING_OFF = 1059;
inline constexpr int IDC_COMMS_ON = 1060;
inline constexpr int IDC_COMMS_OFF = 1061;
inline constexpr int IDC_HISTORY_COUNT = 1062;
inline constexpr int IDC_HISTORY_CONCENTRATION = 1063;
inline constexpr int IDC_PROCESSING_MODE = 1119;

class CPrPgStartUp : public CPrPage {
 public:
  explicit CPrPgStartUp(PrSheetState& state);

  void OnInitDialog() override;
  void OnOK() override;

 private:
  QRadioButton* m_pLoggingOn;
  QRadioButton* m_pLoggingOff;
  QRadioButton* m_pCommsOn;
  QRadioButton* m_pCommsOff;
  QRadioButton* m_pCount;
  QRadioButton* m_pConcentration;
  QCheckBox* m_pProcessingMode;
};
