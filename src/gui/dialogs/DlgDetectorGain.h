#pragma once
// The detector-gain dialog (template 146): the PMT gain 0 to 255 in an edit with its up-down
// control. OK sends a changed gain to the probe and records it (settings, raw-data event, the
// engine's initialisation block); Make Default writes the shown gain to the settings file as
// the default; Restore Default shows the default again. The caller compares g_Settings.PMTGain
// before and after the dialog to log the change.
#include <string>

#include "gui/dialogs/DialogTemplate.h"

class QLineEdit;

inline constexpr int IDD_SET_DETECTOR_GAIN = 146;
inline constexpr int IDC_GAIN = 1082;
inline constexpr int IDC_GAIN_SPIN = 1133;
inline constexpr int IDC_MAKE_DEFAULT = 1121;
inline constexpr int IDC_RESTORE_DEFAULT = 1120;

class CDlgDetectorGain : public CTemplateDialog {
 public:
  explicit CDlgDetectorGain(QWidget* parent = nullptr);

  // The gain an edit text stands for: its leading decimal integer among its first 9
  // characters (0 when there is none), limited to 0 to 255.
  static int GainOfText(const std::string& text);

  // The handlers of the template's controls.
  void OnBnClickedOk();
  void OnBnClickedRestoreDefault();
  void OnBnClickedMakeDefault();
  void OnEnChangeGain();

 private:
  void OnInitDialog();

  QLineEdit* m_pEdit = nullptr;
  CSpinButton* m_pSpin = nullptr;
  // Set while the change handler rewrites its own edit.
  bool m_bInChange = false;
};
