#pragma once
// What the operator dialogs share: each is built from its template, a list of controls placed
// in dialog units of "MS Shell Dlg" 8 pt. Dialog units convert to pixels by fixed constants
// (x * 6 / 4, y * 13 / 8), never measured, so that every dialog has the same size on every
// machine. Controls carry their template ids (SetControlId, the object name the decimal id);
// the tab order is the order of the template, and the dialog ends with the desktop's answers
// (IDOK, IDCANCEL) whatever closed it.
#include <QDialog>
#include <QRect>
#include <QSpinBox>
#include <Qt>
#include <vector>

#include "gui/widgets/Controls.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The base of the operator dialogs: modal, of fixed size, captioned as its template says, with
// the template id as its window and form name. Esc, the window's close button and a reject of
// any kind end it with IDCANCEL; the OK handlers end it with IDOK.
class CTemplateDialog : public QDialog {
 public:
  CTemplateDialog(int templateId, const char* caption, int width, int height, QWidget* parent);

  void reject() override;

 protected:
  // Controls in the order of the template; each becomes the next in the tab order.
  QLabel* AddLabel(const char* text, int x, int y, int width, int height,
                   Qt::Alignment align = Qt::AlignLeft, int id = -1);
  QLineEdit* AddEdit(int id, int x, int y, int width, int height,
                     Qt::Alignment align = Qt::AlignLeft);
  QPushButton* AddButton(const char* text, int id, int x, int y, int width, int height,
                         bool isDefault = false);
  QCheckBox* AddCheck(const char* text, int id, int x, int y, int width, int height);
  QGroupBox* AddGroup(const char* text, int x, int y, int width, int height);
  // Places a control made by the caller (a child of this dialog) and gives it its id.
  QWidget* Place(QWidget* control, int id, int x, int y, int width, int height);

  // The focus to the first control of the tab order that takes it (enabled, a tab stop).
  void FocusFirstControl();

 private:
  void Chain(QWidget* control);
  std::vector<QWidget*> m_TabOrder;
};

// The up-down control of a numeric edit: two arrows and a position within a range, shown in
// its buddy edit as a decimal integer. Setting the position rewrites the buddy's text without
// a change notification of the edit; the arrow keys in the buddy step it, and it never takes
// the focus itself, so typing goes on in the edit.
class CSpinButton : public QSpinBox {
 public:
  explicit CSpinButton(QWidget* parent);
  void SetBuddy(QLineEdit* buddy);
  QLineEdit* Buddy() const { return m_pBuddy; }
  // The position, within the range.
  void SetPos(int position);
  int GetPos() const { return value(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowInBuddy(int position);
  QLineEdit* m_pBuddy = nullptr;
};
