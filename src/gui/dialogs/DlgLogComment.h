#pragma once
// The log-comment dialog (template 140): a line of the operator's own in the log file.
#include <functional>
#include <string>

#include "gui/dialogs/DialogTemplate.h"

class QLineEdit;

inline constexpr int IDD_LOG_COMMENT = 140;
inline constexpr int IDC_LOG_COMMENT = 1078;

class CDlgLogComment : public CTemplateDialog {
 public:
  // `logFile` writes one entry to the log file alone, not to the log window (the program's
  // g_LogFile.AddEntry); a CGenException it throws is shown in a box with its report.
  explicit CDlgLogComment(std::function<int(const std::string&)> logFile,
                          QWidget* parent = nullptr);

  void OnBnClickedOk();

 private:
  void OnInitDialog();

  std::function<int(const std::string&)> m_LogFile;
  QLineEdit* m_pEdit = nullptr;
};
