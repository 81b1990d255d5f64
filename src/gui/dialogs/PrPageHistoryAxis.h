#pragma once
// The y axis of a history chart, the page that the "Count History" and "Concentration History"
// pages share: automatic scale, or a linear axis over one of three ranges, or a logarithmic one.
// The page edits a copy of the view's record and writes the copy back on OK.
#include <array>

#include "gui/dialogs/PrPage.h"

class QButtonGroup;
class QCheckBox;
class QRadioButton;

inline constexpr int IDC_AUTO_SCALE = 1048;
inline constexpr int IDC_LINEAR = 1049;
inline constexpr int IDC_LOG = 1050;

class CPrPgHistoryAxis : public CPrPage {
 public:
  struct Range {
    int id;
    const char* text;
    double dMax;  // the linear axis runs from 0 to this
  };

  // `record` is the view's record (1 count history, 2 concentration history); `ranges` in the
  // order in which OK takes the first checked one.
  CPrPgHistoryAxis(int templateId, const char* title, int record,
                   const std::array<Range, 3>& ranges, PrSheetState& state);

  void OnInitDialog() override;
  void OnOK() override;

  void OnBnClickedAutoScale();
  void OnBnClickedLinear();
  void OnBnClickedLog();

  // The page's copy of the record.
  const CHARTSETTINGS& Settings() const { return m_Settings; }

 private:
  // The view's record as it stands now (not the page's copy).
  CHARTSETTINGS StoredSettings() const;
  void EnableRanges(bool enable);
  // Checks the range whose upper end is `dMax` exactly and clears the others; nothing changes
  // when no range has that end.
  void CheckRange(double dMax);

  const int m_nRecord;
  const std::array<Range, 3> m_Ranges;
  CHARTSETTINGS m_Settings;
  QCheckBox* m_pAutoScale = nullptr;
  QRadioButton* m_pLinear = nullptr;
  QRadioButton* m_pLog = nullptr;
  std::array<QRadioButton*, 3> m_pRange{};
};
