#pragma once
// The flight-number dialog (template 130): the name under which the next flight is recorded.
// It proposes the recorder's flight name, or a default built from the UTC time; OK refuses an
// empty name, a name the recorder cannot use and a name whose raw-data files already lie in
// the recorder's data folder, and otherwise gives the name to the recorder g_RawData.
#include "gui/dialogs/DialogTemplate.h"

class QLineEdit;

inline constexpr int IDD_FLIGHT_NUMBER = 130;
inline constexpr int IDC_FLIGHT_NUMBER = 1038;
inline constexpr int IDC_FLIGHT_DEFAULT = 1039;

class CDlgFlightNum : public CTemplateDialog {
 public:
  // Opens with the proposed name selected in the edit.
  explicit CDlgFlightNum(QWidget* parent = nullptr);

  // The handlers of the template's buttons.
  void OnBnClickedOk();
  void OnBnClickedDefault();

 private:
  void OnInitDialog();
  // The edit takes the focus with its whole text selected.
  void SelectName();

  QLineEdit* m_pEdit = nullptr;
};
