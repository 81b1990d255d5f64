#pragma once
// The controls of the forms and dialogs, each made as a direct child of its form at its place
// in dialog units, with its id (-1 for a control that has none). Group boxes are frames drawn
// beneath the controls they surround, not their parents, so that every control of a form
// stays the form's own child.
#include <QStringList>
#include <QWidget>

#include "gui/widgets/Controls.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// Any control of class W at x, y, w, h dialog units.
template <class W>
W* AddControl(QWidget* form, int id, int x, int y, int w, int h) {
  auto* control = new W(form);
  SetControlId(control, id);
  control->setGeometry(DialogUnitsToPixels(x, y, w, h));
  return control;
}

// A frame with its title; lowered beneath the form's other controls.
QGroupBox* AddGroupBox(QWidget* form, int id, const char* title, int x, int y, int w, int h);
// A static text, top-aligned as the system draws statics; left-aligned unless told otherwise.
QLabel* AddLabel(QWidget* form, int id, const char* text, int x, int y, int w, int h,
                 Qt::Alignment horizontal = Qt::AlignLeft);
// A static control that shows a picture; its size is nominal until a picture is set on it.
QLabel* AddPicture(QWidget* form, int id, int x, int y, int w, int h);
// A field the program writes and the operator only reads: drawn on the face colour of the
// form, as the system draws read-only edits, with or without its sunken frame.
QLineEdit* AddReadOnlyEdit(QWidget* form, int id, int x, int y, int w, int h, bool frame = true);
// The same for a text of many lines.
QPlainTextEdit* AddReadOnlyText(QWidget* form, int id, int x, int y, int w, int h);
// A drop-down list with its items, none of them chosen. The height given is that of the box
// with its list dropped; the closed box is as high as the system draws it, 14 dialog units.
QComboBox* AddDropDownList(QWidget* form, int id, int x, int y, int w, int listHeight,
                           const QStringList& items = {});

inline constexpr int kDropDownHeightDu = 14;
inline constexpr int kListItemHeightDu = 8;
inline constexpr const char* kPictureKind = "picture";
