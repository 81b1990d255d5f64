#pragma once
// The "Detector" page (template 133): the y scale of the detector-output chart, record 3.
#include "gui/dialogs/PrPage.h"

class QRadioButton;

inline constexpr int IDD_PAGE_DETECTOR = 133;
inline constexpr int IDC_DETECTOR_AUTO_SCALE = 1056;
inline constexpr int IDC_DETECTOR_FULL_SCALE = 1057;

class CPrPgDEP : public CPrPage {
 public:
  explicit CPrPgDEP(PrSheetState& state);

  void OnInitDialog() override;
  void OnOK() override;

  // The page's copy of the record.
  const CHARTSETTINGS& Settings() const { return m_Settings; }

 private:
  CHARTSETTINGS m_Settings;
  QRadioButton* m_pAutoScale;
  QRadioButton* m_pFullScale;
};
