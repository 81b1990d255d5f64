#include "gui/dialogs/DialogTemplate.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QString>

#include "gui/app/Boxes.h"
#include "gui/charts/ChartFonts.h"
#include "gui/widgets/Controls.h"

CTemplateDialog::CTemplateDialog(int templateId, const char* caption, int width, int height,
                                 QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  const QString id = QString::number(templateId);
  setProperty("kavWindow", id);
  setProperty("kavForm", id);
  setWindowTitle(QString::fromLatin1(caption));
  setModal(true);
  setFont(Chart::FontFromFace("Tahoma", 8));
  const QRect client = DialogUnitsToPixels(0, 0, width, height);
  setFixedSize(client.size());
}

void CTemplateDialog::reject() { done(IDCANCEL); }

QWidget* CTemplateDialog::Place(QWidget* control, int id, int x, int y, int width, int height) {
  SetControlId(control, id);
  control->setGeometry(DialogUnitsToPixels(x, y, width, height));
  Chain(control);
  return control;
}

void CTemplateDialog::Chain(QWidget* control) {
  if (control->focusPolicy() == Qt::NoFocus) return;
  if (!m_TabOrder.empty()) QWidget::setTabOrder(m_TabOrder.back(), control);
  m_TabOrder.push_back(control);
}

QLabel* CTemplateDialog::AddLabel(const char* text, int x, int y, int width, int height,
                                  Qt::Alignment align, int id) {
  auto* label = new QLabel(QString::fromLatin1(text), this);
  label->setAlignment(align | Qt::AlignTop);
  label->setTextFormat(Qt::PlainText);
  Place(label, id, x, y, width, height);
  const QFontMetrics metrics(label->font());
  if (label->height() >= 2 * metrics.lineSpacing()) {
    // A static text of the desktop wraps at its right edge and starts at its top.
    label->setWordWrap(true);
  } else if (id == -1) {
    // A caption of one line keeps its one line: the free Tahoma runs a little wider than the
    // font the templates were laid out for, so a caption that does not fit grows away from
    // its aligned edge. Controls with an id stay where their template puts them.
    const int need = metrics.horizontalAdvance(label->text()) + 1;
    if (need > label->width()) {
      QRect r = label->geometry();
      if (align & Qt::AlignRight) {
        r.setLeft(r.right() + 1 - need);
      } else {
        r.setWidth(need);
      }
      label->setGeometry(r);
    }
  }
  return label;
}

QLineEdit* CTemplateDialog::AddEdit(int id, int x, int y, int width, int height,
                                    Qt::Alignment align) {
  auto* edit = new QLineEdit(this);
  edit->setAlignment(align | Qt::AlignVCenter);
  Place(edit, id, x, y, width, height);
  return edit;
}

QPushButton* CTemplateDialog::AddButton(const char* text, int id, int x, int y, int width,
                                        int height, bool isDefault) {
  auto* button = new QPushButton(QString::fromLatin1(text), this);
  button->setAutoDefault(true);
  button->setDefault(isDefault);
  Place(button, id, x, y, width, height);
  return button;
}

QCheckBox* CTemplateDialog::AddCheck(const char* text, int id, int x, int y, int width,
                                     int height) {
  auto* check = new QCheckBox(QString::fromLatin1(text), this);
  Place(check, id, x, y, width, height);
  return check;
}

QGroupBox* CTemplateDialog::AddGroup(const char* text, int x, int y, int width, int height) {
  auto* group = new QGroupBox(QString::fromLatin1(text), this);
  group->setFocusPolicy(Qt::NoFocus);
  Place(group, -1, x, y, width, height);
  // The controls it frames are the dialog's own, placed over it.
  group->lower();
  return group;
}

void CTemplateDialog::FocusFirstControl() {
  for (QWidget* control : m_TabOrder) {
    if (control->isEnabled() && (control->focusPolicy() & Qt::TabFocus) != 0) {
      control->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}

// ---- CSpinButton ----------------------------------------------------------------------------

CSpinButton::CSpinButton(QWidget* parent) : QSpinBox(parent) {
  // The arrows alone: the number is shown in the buddy edit.
  lineEdit()->hide();
  setFrame(false);
  setFocusPolicy(Qt::NoFocus);
  setKeyboardTracking(true);
  connect(this, &QSpinBox::valueChanged, this, &CSpinButton::ShowInBuddy);
}

void CSpinButton::SetBuddy(QLineEdit* buddy) {
  if (m_pBuddy != nullptr) m_pBuddy->removeEventFilter(this);
  m_pBuddy = buddy;
  if (m_pBuddy != nullptr) {
    m_pBuddy->installEventFilter(this);
    ShowInBuddy(value());
  }
}

void CSpinButton::SetPos(int position) {
  {
    const QSignalBlocker block(this);
    setValue(position);
  }
  // Also when the position stays: the buddy shows the position, not what was typed.
  ShowInBuddy(value());
}

void CSpinButton::ShowInBuddy(int position) {
  if (m_pBuddy == nullptr) return;
  const QString text = QString::number(position);
  if (m_pBuddy->text() == text) return;
  const QSignalBlocker block(m_pBuddy);
  m_pBuddy->setText(text);
}

bool CSpinButton::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_pBuddy && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      stepBy(key == Qt::Key_Up ? 1 : -1);
      return true;
    }
  }
  return QSpinBox::eventFilter(watched, event);
}
