#include "gui/views/ProcessingForm.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <initializer_list>

#include "gui/views/FormControls.h"
#include "gui/widgets/GuiTypes.h"

namespace {

struct Radio {
  int id;
  const char* text;
  int x, y, w, h;
};

// The caption of a field, right-aligned so that it ends just before the field whatever the
// width of its text.
void AddCaption(QWidget* form, const char* text, int x, int y, int w) {
  AddLabel(form, -1, text, x, y, w, 8, Qt::AlignRight);
}

QPushButton* AddButton(QWidget* form, int id, const char* text, int x, int y, int w, int h) {
  auto* button = AddControl<QPushButton>(form, id, x, y, w, h);
  button->setText(QString::fromUtf8(text));
  button->setAutoDefault(false);
  return button;
}

// Radios of one group exclude each other only: the form's two groups are independent.
void AddRadioGroup(QWidget* form, std::initializer_list<Radio> radios) {
  auto* group = new QButtonGroup(form);
  group->setExclusive(true);
  for (const Radio& r : radios) {
    auto* radio = AddControl<QRadioButton>(form, r.id, r.x, r.y, r.w, r.h);
    radio->setText(QString::fromUtf8(r.text));
    group->addButton(radio, r.id);
  }
}

// A track without tick marks, at the platform's first range until a history sets it.
QSlider* AddSlider(QWidget* form, int id, int x, int y, int w, int h) {
  auto* slider = AddControl<QSlider>(form, id, x, y, w, h);
  slider->setOrientation(Qt::Horizontal);
  slider->setTickPosition(QSlider::NoTicks);
  slider->setRange(0, 100);
  return slider;
}

// Dates are UTC, shown day first, and reach back to the start of the system's time count.
QDateEdit* AddDatePicker(QWidget* form, int id, int x, int y, int w, int h) {
  auto* picker = AddControl<QDateEdit>(form, id, x, y, w, h);
  picker->setTimeSpec(Qt::UTC);
  picker->setDisplayFormat("dd/MM/yyyy");
  picker->setMinimumDate(QDate(1601, 1, 1));
  picker->setCalendarPopup(true);
  return picker;
}

}  // namespace

void BuildProcessingForm(QWidget* form) {
  form->setFixedSize(DialogUnitsToPixels(0, 0, 673, 439).size());
  // The face colour of the desktop's window parts, on which the charts are drawn; set before the
  // controls are made, so that the read-only fields take it too.
  QPalette palette = form->palette();
  palette.setColor(QPalette::Window, ToQColor(kColor3DFace));
  form->setPalette(palette);
  form->setAutoFillBackground(true);

  // The particle shown. Its fields and the flight's are read-only with a sunken edge.
  AddGroupBox(form, -1, "Particle Data", 6, 7, 133, 124);
  AddCaption(form, "Time Stamp:", 10, 22, 43);
  AddReadOnlyEdit(form, 1082, 55, 20, 67, 12);
  AddCaption(form, "TOF:", 10, 39, 21);
  AddReadOnlyEdit(form, 1083, 33, 37, 25, 12);
  AddLabel(form, -1, "us", 61, 39, 12, 8);
  AddCaption(form, "CRC:", 10, 54, 21);
  AddReadOnlyEdit(form, 1088, 33, 52, 47, 12);
  AddCaption(form, "FIFO Full:", 12, 72, 33);
  AddReadOnlyEdit(form, 1090, 47, 70, 25, 12);
  AddCaption(form, "Missed:", 76, 72, 28);
  AddReadOnlyEdit(form, 1087, 106, 70, 25, 12);
  AddGroupBox(form, -1, "Location", 10, 84, 80, 44);
  AddCaption(form, "File:", 14, 98, 21);
  AddReadOnlyEdit(form, 1105, 37, 96, 36, 12);
  AddCaption(form, "Offset:", 11, 112, 24);
  AddReadOnlyEdit(form, 1106, 37, 110, 47, 12);

  // Export and report.
  AddGroupBox(form, -1, "Output", 6, 135, 132, 113);
  AddDropDownList(form, 1125, 15, 149, 74, 52, {"CSV", "CSV (Diagnostic)"});
  AddButton(form, 1120, "Export", 95, 148, 38, 14);
  AddGroupBox(form, -1, "Forced", 14, 167, 51, 49);
  AddRadioGroup(form, {{1122, "Exclude", 19, 178, 41, 10},
                       {1123, "Include", 19, 190, 39, 10},
                       {1124, "Only", 19, 203, 31, 10}});
  AddButton(form, 1121, "Report", 14, 231, 50, 14);

  // The flight; its title names the flight once one is open.
  AddGroupBox(form, 1084, "Fight Info/Configuration", 6, 338, 132, 94);
  AddCaption(form, "Start:", 10, 353, 35);
  AddReadOnlyEdit(form, 1092, 47, 351, 78, 12);
  AddCaption(form, "Finish:", 10, 366, 35);
  AddReadOnlyEdit(form, 1094, 47, 364, 78, 12);
  AddCaption(form, "Probe:", 10, 386, 35);
  AddReadOnlyEdit(form, 1132, 47, 384, 40, 12);
  AddCaption(form, "Firmware:", 10, 399, 35);
  AddReadOnlyEdit(form, 1102, 47, 397, 40, 12);
  AddCaption(form, "Format:", 10, 412, 35);
  AddReadOnlyEdit(form, 1103, 47, 410, 40, 12);

  // The particle's detector values and the flight's history.
  AddGroupBox(form, -1, "Detector Output", 146, 7, 519, 124);
  AddRadioGroup(form, {{1100, "Scaled", 151, 18, 37, 10},
                       {1098, "Full Scale", 151, 29, 45, 10},
                       {1099, "Log", 151, 41, 27, 10}});
  AddPicture(form, 1091, 202, 16, 15, 13);
  AddGroupBox(form, -1, "Flight History", 147, 135, 519, 212);
  AddPicture(form, 1112, 155, 144, 15, 13);
  AddPicture(form, 1109, 155, 220, 15, 13);

  // Stepping through the particles.
  AddGroupBox(form, -1, "Navigate", 145, 349, 521, 30);
  AddDropDownList(form, 1107, 152, 360, 71, 63, {"All data", "Ignore Forced"});
  AddButton(form, 1095, "Previous", 232, 359, 34, 14);
  AddButton(form, 1096, "Next", 271, 359, 34, 14);
  AddSlider(form, 1097, 307, 359, 351, 15);

  // The range of the history: Zoom, All, the pickers and the sliders wait for a history.
  AddGroupBox(form, -1, "Range Selection", 145, 382, 521, 50);
  AddButton(form, 1117, "Zoom", 152, 395, 24, 14)->setEnabled(false);
  AddButton(form, 1118, "All", 152, 411, 24, 14)->setEnabled(false);
  AddDatePicker(form, 1129, 190, 393, 56, 15)->setEnabled(false);
  AddControl<QLineEdit>(form, 1126, 250, 393, 54, 14)->setAlignment(Qt::AlignCenter);
  AddDatePicker(form, 1130, 190, 411, 56, 15)->setEnabled(false);
  AddControl<QLineEdit>(form, 1127, 250, 412, 54, 14)->setAlignment(Qt::AlignCenter);
  AddCaption(form, "Start:", 305, 396, 20);
  AddSlider(form, 1115, 327, 392, 331, 15)->setEnabled(false);
  AddCaption(form, "End:", 305, 415, 20);
  AddSlider(form, 1116, 327, 411, 331, 15)->setEnabled(false);
}
