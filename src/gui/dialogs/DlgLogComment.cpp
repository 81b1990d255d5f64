#include "gui/dialogs/DlgLogComment.h"

#include <QLineEdit>
#include <QPushButton>
#include <utility>

#include "foundation/GenException.h"
#include "gui/app/Boxes.h"

CDlgLogComment::CDlgLogComment(std::function<int(const std::string&)> logFile, QWidget* parent)
    : CTemplateDialog(IDD_LOG_COMMENT, "Add a comment to the log", 398, 58, parent),
      m_LogFile(std::move(logFile)) {
  AddLabel("Text:", 7, 19, 18, 8, Qt::AlignRight);
  m_pEdit = AddEdit(IDC_LOG_COMMENT, 31, 16, 360, 14);
  QPushButton* ok = AddButton("OK", IDOK, 285, 37, 50, 14, true);
  QPushButton* cancel = AddButton("Cancel", IDCANCEL, 341, 37, 50, 14);
  connect(ok, &QPushButton::clicked, this, &CDlgLogComment::OnBnClickedOk);
  connect(cancel, &QPushButton::clicked, this, &CDlgLogComment::reject);
  OnInitDialog();
}

void CDlgLogComment::OnInitDialog() {
  m_pEdit->clear();
  FocusFirstControl();
}

void CDlgLogComment::OnBnClickedOk() {
  const std::string text = m_pEdit->text().toStdString();
  if (!text.empty()) {
    try {
      m_LogFile("COMMENT: " + text);
    } catch (CGenException& e) {
      MessageBox(e.GetReport());
    }
  }
  done(IDOK);
}
