#include "gui/dialogs/PrPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVariant>

#include "gui/widgets/Controls.h"

QRect DialogUnits(int x, int y, int width, int height) {
  return QRect(x * 6 / 4, y * 13 / 8, width * 6 / 4, height * 13 / 8);
}

CPrPage::CPrPage(int templateId, const char* title, int width, int height, PrSheetState& state)
    : m_State(state), m_nTemplateId(templateId), m_strTitle(QString::fromUtf8(title)) {
  setProperty("kavForm", QString::number(templateId));
  const QRect size = DialogUnits(0, 0, width, height);
  setFixedSize(size.width(), size.height());
}

QWidget* CPrPage::Control(int id) const { return FindControl(const_cast<CPrPage*>(this), id); }

QWidget* CPrPage::FirstFocus() const {
  for (QWidget* control : m_TabOrder) {
    if (control->isEnabled()) return control;
  }
  return nullptr;
}

void CPrPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_bInitialised) {
    m_bInitialised = true;
    OnInitDialog();
  }
}

void CPrPage::Place(QWidget* control, int id, int x, int y, int w, int h) {
  control->setGeometry(DialogUnits(x, y, w, h));
  if (id != -1) {
    SetControlId(control, id);
    control->setObjectName(QString::number(id));
  }
  if (control->focusPolicy() != Qt::NoFocus) m_TabOrder.push_back(control);
}

QLineEdit* CPrPage::AddEdit(int id, int x, int y, int w, int h) {
  auto* edit = new QLineEdit(this);
  Place(edit, id, x, y, w, h);
  return edit;
}

QLabel* CPrPage::AddStatic(const char* text, int x, int y, int w, int h) {
  auto* label = new QLabel(QString::fromUtf8(text), this);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setFocusPolicy(Qt::NoFocus);
  Place(label, -1, x, y, w, h);
  return label;
}

QGroupBox* CPrPage::AddGroup(const char* text, int x, int y, int w, int h) {
  auto* group = new QGroupBox(QString::fromUtf8(text), this);
  group->setFocusPolicy(Qt::NoFocus);
  Place(group, -1, x, y, w, h);
  // Behind the controls it frames, which are the page's own children.
  group->lower();
  return group;
}

QCheckBox* CPrPage::AddCheck(int id, const char* text, int x, int y, int w, int h) {
  auto* check = new QCheckBox(QString::fromUtf8(text), this);
  Place(check, id, x, y, w, h);
  return check;
}

QRadioButton* CPrPage::AddRadio(int id, const char* text, int x, int y, int w, int h,
                                QButtonGroup* group) {
  auto* radio = new QRadioButton(QString::fromUtf8(text), this);
  Place(radio, id, x, y, w, h);
  if (group != nullptr) group->addButton(radio);
  return radio;
}

QButtonGroup* CPrPage::AddRadioGroup() {
  auto* group = new QButtonGroup(this);
  group->setExclusive(true);
  return group;
}

bool IsChecked(const QAbstractButton* button) {
  if (button == nullptr) return false;
  if (const auto* check = qobject_cast<const QCheckBox*>(button)) {
    return check->checkState() == Qt::Checked;
  }
  return button->isChecked();
}

void SetChecked(QAbstractButton* button, bool checked) {
  if (button == nullptr) return;
  const QSignalBlocker blocker(button);
  QButtonGroup* group = button->group();
  // An exclusive set refuses to clear its checked button; the pages clear it deliberately.
  const bool exclusive = group != nullptr && group->exclusive();
  if (!checked && exclusive) group->setExclusive(false);
  if (auto* check = qobject_cast<QCheckBox*>(button)) {
    check->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  } else {
    button->setChecked(checked);
  }
  if (!checked && exclusive) group->setExclusive(true);
}
