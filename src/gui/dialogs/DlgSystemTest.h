#pragma once
// The system-test dialog (template 139), for testing and debugging only: the comms-loop delay
// of the host's communications thread, freezing the DSP program's communications loop and
// switching its raw-data transfer off and on. What it does is logged through the acquisition
// view's log line.
#include <cstdint>
#include <functional>
#include <string>

#include "gui/dialogs/DialogTemplate.h"

class QCheckBox;
class QLineEdit;

inline constexpr int IDD_SYSTEM_TEST = 139;
inline constexpr int IDC_LOOP_DELAY = 1074;
inline constexpr int IDC_FREEZE_COMMS = 1076;
inline constexpr int IDC_DISABLE_TRANSFER = 1080;

class CDlgSystemTest : public CTemplateDialog {
 public:
  // `log` writes one line to the log file and the log window (the acquisition view's
  // LogMessage); it is called on the GUI thread during OK only.
  explicit CDlgSystemTest(std::function<int(const std::string&)> log, QWidget* parent = nullptr);

  // The delay an edit text stands for: its leading decimal integer as an unsigned 32-bit
  // number, "-1" being 4294967295; a number beyond the range gives 4294967295.
  static uint32_t DelayOfText(const std::string& text);

  void OnBnClickedOk();

  // A comms-loop delay was set by this dialog in this run of the program.
  static bool IsDelayActive() { return s_bDelayActive; }
  static void SetDelayActiveForTesting(bool active) { s_bDelayActive = active; }

 private:
  void OnInitDialog();

  static bool s_bDelayActive;
  std::function<int(const std::string&)> m_Log;
  QLineEdit* m_pDelay = nullptr;
  QCheckBox* m_pFreeze = nullptr;
  QCheckBox* m_pNoTransfer = nullptr;
};
