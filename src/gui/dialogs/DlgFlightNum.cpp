#include "gui/dialogs/DlgFlightNum.h"

#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "acquisition/RawData.h"
#include "gui/app/Boxes.h"
#include "platform/Paths.h"

CDlgFlightNum::CDlgFlightNum(QWidget* parent)
    : CTemplateDialog(IDD_FLIGHT_NUMBER, "KAV2 - Flight Number", 206, 66, parent) {
  AddLabel("Enter the flight number/name or select the default.", 7, 7, 192, 14);
  m_pEdit = AddEdit(IDC_FLIGHT_NUMBER, 7, 24, 138, 14);
  QPushButton* def = AddButton("Default", IDC_FLIGHT_DEFAULT, 149, 24, 50, 14);
  QPushButton* ok = AddButton("OK", IDOK, 88, 45, 50, 14, true);
  QPushButton* cancel = AddButton("Cancel", IDCANCEL, 149, 45, 50, 14);
  connect(def, &QPushButton::clicked, this, &CDlgFlightNum::OnBnClickedDefault);
  connect(ok, &QPushButton::clicked, this, &CDlgFlightNum::OnBnClickedOk);
  connect(cancel, &QPushButton::clicked, this, &CDlgFlightNum::reject);
  OnInitDialog();
}

void CDlgFlightNum::OnInitDialog() {
  if (g_RawData.m_csFlightName.empty()) {
    g_RawData.MakeBaseName();
    m_pEdit->setText(QString::fromStdString(g_RawData.m_csBaseName));
  } else {
    m_pEdit->setText(QString::fromStdString(g_RawData.m_csFlightName));
  }
  SelectName();
}

void CDlgFlightNum::SelectName() {
  m_pEdit->setFocus(Qt::OtherFocusReason);
  m_pEdit->selectAll();
}

void CDlgFlightNum::OnBnClickedDefault() {
  g_RawData.MakeBaseName();
  m_pEdit->setText(QString::fromStdString(g_RawData.m_csBaseName));
  SelectName();
}

void CDlgFlightNum::OnBnClickedOk() {
  const std::string name = m_pEdit->text().toStdString();
  if (name.empty()) {
    MessageBox("You must enter a flight number!");
    SelectName();
    return;
  }
  // The recorder keeps its old name for one it cannot put into a file path or a header; the
  // flight would then be recorded under a name the operator did not choose.
  if (!CRawData::IsAcceptableName(name)) {
    MessageBox("The flight name must not contain \\ or / and can have at most 252 characters.");
    SelectName();
    return;
  }
  std::string folder;
  g_RawData.GetDataFolder(folder);
  if (!platform::FindFiles(folder, name + "-", "krd").empty()) {
    MessageBox("The Flight No. has already been used!\nSelect another name.");
    SelectName();
    return;
  }
  g_RawData.m_csBaseName = name;
  g_RawData.SetFlightName(name.c_str());
  done(IDOK);
}
