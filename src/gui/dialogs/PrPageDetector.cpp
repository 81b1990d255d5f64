#include "gui/dialogs/PrPageDetector.h"

#include <QRadioButton>

namespace {
constexpr int kDetectorRecord = 3;
}

CPrPgDEP::CPrPgDEP(PrSheetState& state) : CPrPage(IDD_PAGE_DETECTOR, "Detector", 290, 160, state) {
  AddGroup("Y-axis", 7, 7, 256, 60);
  QButtonGroup* scale = AddRadioGroup();
  m_pAutoScale = AddRadio(IDC_DETECTOR_AUTO_SCALE, "Auto-scale", 20, 24, 60, 10, scale);
  m_pFullScale = AddRadio(IDC_DETECTOR_FULL_SCALE, "Full-scale", 20, 40, 60, 10, scale);
}

void CPrPgDEP::OnInitDialog() {
  if (m_State.exchange) m_State.exchange(&m_Settings, kDetectorRecord, nullptr);
  SetChecked(m_pAutoScale, m_Settings.bAutoScale != 0);
  SetChecked(m_pFullScale, m_Settings.bAutoScale == 0);
}

void CPrPgDEP::OnOK() {
  m_Settings.bAutoScale = IsChecked(m_pAutoScale) ? 1 : 0;
  if (m_State.exchange) {
    CHARTSETTINGS old;
    m_State.exchange(&old, kDetectorRecord, &m_Settings);
  }
}
