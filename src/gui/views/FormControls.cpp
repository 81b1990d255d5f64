#include "gui/views/FormControls.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <algorithm>

QGroupBox* AddGroupBox(QWidget* form, int id, const char* title, int x, int y, int w, int h) {
  auto* box = AddControl<QGroupBox>(form, id, x, y, w, h);
  box->setTitle(QString::fromUtf8(title));
  box->lower();
  return box;
}

QLabel* AddLabel(QWidget* form, int id, const char* text, int x, int y, int w, int h,
                 Qt::Alignment horizontal) {
  auto* label = AddControl<QLabel>(form, id, x, y, w, h);
  label->setText(QString::fromUtf8(text));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(horizontal | Qt::AlignTop);
  return label;
}

QLabel* AddPicture(QWidget* form, int id, int x, int y, int w, int h) {
  auto* picture = AddControl<QLabel>(form, id, x, y, w, h);
  picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetControlKind(picture, kPictureKind);
  return picture;
}

namespace {
void UseFaceColour(QWidget* control) {
  QPalette palette = control->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  control->setPalette(palette);
}
}  // namespace

QLineEdit* AddReadOnlyEdit(QWidget* form, int id, int x, int y, int w, int h, bool frame) {
  auto* edit = AddControl<QLineEdit>(form, id, x, y, w, h);
  edit->setReadOnly(true);
  edit->setFrame(frame);
  UseFaceColour(edit);
  return edit;
}

QPlainTextEdit* AddReadOnlyText(QWidget* form, int id, int x, int y, int w, int h) {
  auto* text = AddControl<QPlainTextEdit>(form, id, x, y, w, h);
  text->setReadOnly(true);
  UseFaceColour(text);
  return text;
}

QComboBox* AddDropDownList(QWidget* form, int id, int x, int y, int w, int listHeight,
                           const QStringList& items) {
  auto* list = AddControl<QComboBox>(form, id, x, y, w, kDropDownHeightDu);
  list->setEditable(false);
  // The dropped list fills the rest of the height given, an item a line of 8 dialog units.
  list->setMaxVisibleItems(std::max(1, (listHeight - kDropDownHeightDu) / kListItemHeightDu));
  list->addItems(items);
  // As the template leaves it: the items are there, none is chosen until the form chooses.
  list->setCurrentIndex(-1);
  return list;
}
