#include "gui/dialogs/PrPageHistoryAxis.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>

CPrPgHistoryAxis::CPrPgHistoryAxis(int templateId, const char* title, int record,
                                   const std::array<Range, 3>& ranges, PrSheetState& state)
    : CPrPage(templateId, title, 290, 160, state), m_nRecord(record), m_Ranges(ranges) {
  AddGroup("Y-axis", 7, 7, 256, 140);
  m_pAutoScale = AddCheck(IDC_AUTO_SCALE, "Auto-scale", 16, 22, 60, 10);
  AddGroup("Manual scaling", 16, 40, 238, 98);
  QButtonGroup* kind = AddRadioGroup();
  m_pLinear = AddRadio(IDC_LINEAR, "Linear", 26, 56, 50, 10, kind);
  m_pLog = AddRadio(IDC_LOG, "Log", 26, 72, 50, 10, kind);
  AddGroup("Range", 100, 50, 124, 80);
  QButtonGroup* range = AddRadioGroup();
  for (size_t i = 0; i < m_Ranges.size(); ++i) {
    m_pRange[i] = AddRadio(m_Ranges[i].id, m_Ranges[i].text, 110, 64 + 16 * static_cast<int>(i), 70,
                           10, range);
  }
  connect(m_pAutoScale, &QCheckBox::clicked, this, &CPrPgHistoryAxis::OnBnClickedAutoScale);
  connect(m_pLinear, &QRadioButton::clicked, this, &CPrPgHistoryAxis::OnBnClickedLinear);
  connect(m_pLog, &QRadioButton::clicked, this, &CPrPgHistoryAxis::OnBnClickedLog);
}

CHARTSETTINGS CPrPgHistoryAxis::StoredSettings() const {
  CHARTSETTINGS stored;
  if (m_State.exchange) m_State.exchange(&stored, m_nRecord, nullptr);
  return stored;
}

void CPrPgHistoryAxis::EnableRanges(bool enable) {
  for (QRadioButton* r : m_pRange) r->setEnabled(enable);
}

void CPrPgHistoryAxis::CheckRange(double dMax) {
  for (size_t i = 0; i < m_Ranges.size(); ++i) {
    if (m_Ranges[i].dMax == dMax) {
      SetChecked(m_pRange[i], true);
      return;
    }
  }
}

void CPrPgHistoryAxis::OnInitDialog() {
  m_Settings = StoredSettings();
  if (m_Settings.bAutoScale) {
    SetChecked(m_pAutoScale, true);
    SetChecked(m_pLinear, false);
    SetChecked(m_pLog, false);
    m_pLinear->setEnabled(false);
    m_pLog->setEnabled(false);
    EnableRanges(false);
  } else if (m_Settings.bLog) {
    SetChecked(m_pAutoScale, false);
    SetChecked(m_pLog, true);
    SetChecked(m_pLinear, false);
    EnableRanges(false);
  } else {
    SetChecked(m_pAutoScale, false);
    SetChecked(m_pLinear, true);
    SetChecked(m_pLog, false);
    EnableRanges(true);
    CheckRange(m_Settings.dMax);
  }
}

void CPrPgHistoryAxis::OnBnClickedAutoScale() {
  if (IsChecked(m_pAutoScale)) {
    m_pLinear->setEnabled(false);
    m_pLog->setEnabled(false);
    EnableRanges(false);
    return;
  }
  m_pLinear->setEnabled(true);
  m_pLog->setEnabled(true);
  const CHARTSETTINGS stored = StoredSettings();
  if (stored.bLog) {
    SetChecked(m_pLog, true);
  } else {
    EnableRanges(true);
    SetChecked(m_pLinear, true);
    CheckRange(stored.dMax);
  }
}

void CPrPgHistoryAxis::OnBnClickedLinear() {
  EnableRanges(true);
  CheckRange(StoredSettings().dMax);
}

void CPrPgHistoryAxis::OnBnClickedLog() { EnableRanges(false); }

void CPrPgHistoryAxis::OnOK() {
  if (IsChecked(m_pAutoScale)) {
    m_Settings.bAutoScale = 1;
  } else {
    m_Settings.bAutoScale = 0;
    if (IsChecked(m_pLinear)) {
      m_Settings.bLog = 0;
      for (size_t i = 0; i < m_Ranges.size(); ++i) {
        if (IsChecked(m_pRange[i])) {
          m_Settings.dMax = m_Ranges[i].dMax;
          m_Settings.dMin = 0.0;
          break;
        }
      }
    } else {
      m_Settings.bLog = 1;
    }
  }
  if (m_State.exchange) {
    CHARTSETTINGS old;
    m_State.exchange(&old, m_nRecord, &m_Settings);
  }
}
