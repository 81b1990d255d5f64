#include "gui/views/AcquisitionForm.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>

#include "gui/views/FormControls.h"
#include "gui/widgets/GuiTypes.h"

void BuildAcquisitionForm(QWidget* form) {
  form->setFixedSize(DialogUnitsToPixels(0, 0, 670, 430).size());
  // The form has the face colour of the desktop's window parts, the colour the gauges and charts
  // are drawn on, so that they lie on it without a seam. Set before the controls are made: the
  // read-only fields take it from here.
  QPalette palette = form->palette();
  palette.setColor(QPalette::Window, ToQColor(kColor3DFace));
  form->setPalette(palette);
  form->setAutoFillBackground(true);
  // Every field of the form is read-only: the view writes them, the operator reads them.

  AddGroupBox(form, -1, "Data Acquisition", 7, 7, 226, 104);
  AddPicture(form, 1015, 27, 16, 15, 13);
  AddPicture(form, 1016, 18, 32, 15, 13);
  AddPicture(form, 1017, 10, 45, 15, 13);
  AddLabel(form, -1, "Particle rate:", 20, 69, 42, 8);
  AddReadOnlyEdit(form, 1019, 64, 67, 40, 14, true);
  AddLabel(form, -1, "/s", 109, 69, 8, 8);
  AddLabel(form, -1, "Part-particles:", 130, 69, 46, 8);
  AddReadOnlyEdit(form, 1020, 178, 67, 40, 14, true);
  AddLabel(form, -1, "CRC Errors:", 23, 88, 39, 8, Qt::AlignRight);
  AddReadOnlyEdit(form, 1082, 64, 86, 40, 14, true);

  AddGroupBox(form, -1, "Temperature Sensors", 7, 116, 225, 120);
  AddPicture(form, 1021, 11, 128, 15, 13);

  AddGroupBox(form, -1, "Laser Power (mW)", 7, 240, 226, 36);
  AddPicture(form, 1022, 9, 248, 15, 13);

  AddGroupBox(form, -1, "Data Logging", 7, 317, 225, 69);
  AddLabel(form, -1, "File:", 15, 333, 14, 8);
  AddReadOnlyEdit(form, 1024, 30, 331, 132, 12, true);
  AddLabel(form, -1, "Size:", 68, 348, 16, 8);
  AddReadOnlyEdit(form, 1026, 85, 346, 77, 12, true);
  AddLabel(form, -1, "Disk free:", 52, 364, 32, 8);
  AddReadOnlyEdit(form, 1025, 85, 362, 77, 12, true);
  AddPicture(form, 1023, 166, 326, 15, 13);

  AddGroupBox(form, -1, "", 7, 387, 224, 36);
  AddLabel(form, -1, "Flight:", 14, 397, 20, 8, Qt::AlignRight);
  AddReadOnlyEdit(form, 1041, 34, 397, 149, 12, false);
  AddLabel(form, -1, "UTC:", 17, 409, 17, 8, Qt::AlignRight);
  AddReadOnlyEdit(form, 1042, 34, 409, 77, 12, false);

  AddGroupBox(form, -1, "Detector", 237, 7, 426, 163);
  AddPicture(form, 1027, 245, 16, 15, 13);
  // The history's title depends on the display mode and is set when the view starts.
  AddGroupBox(form, 1044, "", 238, 174, 425, 170);
  AddPicture(form, 1028, 245, 185, 15, 13);

  AddLabel(form, 1037, "", 238, 349, 425, 36);

  // The log window: every line since the start, the scroll bar always there.
  AddReadOnlyText(form, 1012, 238, 391, 425, 32)->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}
