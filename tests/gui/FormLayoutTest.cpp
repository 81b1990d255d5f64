// The three forms as their templates lay them out: every control at its place and size in
// dialog units (converted here by the fixed factors of the forms' font), of its kind, with its
// text and the state it starts in.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QWidget>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "gui/charts/ChartFonts.h"
#include "gui/views/AcquisitionForm.h"
#include "gui/views/ProcessingForm.h"
#include "gui/views/ProgressForm.h"
#include "gui/widgets/Controls.h"
#include "gui/widgets/IndicatorPanel.h"

// Places print as x,y wxh in failure messages.
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << "x" << s.height(); }

namespace {

// Dialog units of Tahoma 8 pt at 96 DPI: 6/4 pixel across, 13/8 down, cut to whole pixels.
QRect Du(int x, int y, int w, int h) { return QRect(x * 6 / 4, y * 13 / 8, w * 6 / 4, h * 13 / 8); }

struct Expected {
  int id;
  const char* kind;  // the Qt class
  int x, y, w, h;    // dialog units
  const char* text;
};

QString TextOf(const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text();
  if (auto* box = qobject_cast<const QGroupBox*>(w)) return box->title();
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
  if (auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return plain->toPlainText();
  if (auto* list = qobject_cast<const QComboBox*>(w)) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items.join('|');
  }
  return {};
}

QWidget* Control(QWidget& form, int id) {
  return form.findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

// Every control of the table is a direct child of the form, found by its id as its name, and
// no control with an id is left out of the table.
void CheckControls(QWidget& form, const std::vector<Expected>& table) {
  for (const Expected& e : table) {
    SCOPED_TRACE(e.id);
    QWidget* w = Control(form, e.id);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), &form);
    EXPECT_EQ(GetControlId(w), e.id);
    EXPECT_STREQ(w->metaObject()->className(), e.kind);
    EXPECT_EQ(w->geometry(), Du(e.x, e.y, e.w, e.h));
    EXPECT_EQ(TextOf(w).toStdString(), e.text);
  }
  std::map<int, int> seen;
  for (QWidget* w : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (GetControlId(w) != -1) ++seen[GetControlId(w)];
  }
  EXPECT_EQ(seen.size(), table.size());
  for (const auto& [id, count] : seen) EXPECT_EQ(count, 1) << id;
}

// A control without an id, found by its kind and text (the n-th of that text).
template <class W>
W* Unnamed(QWidget& form, const char* text, int nth = 0) {
  for (W* w : form.findChildren<W*>(Qt::FindDirectChildrenOnly)) {
    if (GetControlId(w) == -1 && TextOf(w) == QString::fromUtf8(text) && nth-- == 0) return w;
  }
  return nullptr;
}

// Group boxes are frames beneath every other control: each comes before all others in the
// form's stacking order.
void CheckGroupBoxesBelow(QWidget& form) {
  const QObjectList& children = form.children();
  int lastBox = -1;
  int firstOther = static_cast<int>(children.size());
  for (int i = 0; i < static_cast<int>(children.size()); ++i) {
    if (!children[i]->isWidgetType()) continue;
    if (qobject_cast<QGroupBox*>(children[i])) {
      lastBox = i;
    } else if (firstOther == static_cast<int>(children.size())) {
      firstOther = i;
    }
  }
  EXPECT_LT(lastBox, firstOther);
}

// In the forms' font, as the program shows them, for a person to look at.
// Read-only fields are drawn on the form's face colour; fields that take typing keep theirs.
bool OnFaceColour(const QWidget* w) {
  return w->palette().color(QPalette::Base) == w->palette().color(QPalette::Window);
}

void SaveForm(QWidget& form, const std::string& name) {
  form.setFont(Chart::FontFromFace("Tahoma", 8));
  form.show();
  guitest::SavePicture(form.grab().toImage(), name);
}

// ------------------------------------------------------------------------- template 145

TEST(AcquisitionForm, EveryControlWithAnIdAtItsPlace) {
  QWidget form;
  BuildAcquisitionForm(&form);
  CheckControls(form, {
                          {1015, "QLabel", 27, 16, 15, 13, ""},
                          {1016, "QLabel", 18, 32, 15, 13, ""},
                          {1017, "QLabel", 10, 45, 15, 13, ""},
                          {1019, "QLineEdit", 64, 67, 40, 14, ""},
                          {1020, "QLineEdit", 178, 67, 40, 14, ""},
                          {1082, "QLineEdit", 64, 86, 40, 14, ""},
                          {1021, "QLabel", 11, 128, 15, 13, ""},
                          {1022, "QLabel", 9, 248, 15, 13, ""},
                          {1024, "QLineEdit", 30, 331, 132, 12, ""},
                          {1026, "QLineEdit", 85, 346, 77, 12, ""},
                          {1025, "QLineEdit", 85, 362, 77, 12, ""},
                          {1023, "QLabel", 166, 326, 15, 13, ""},
                          {1041, "QLineEdit", 34, 397, 149, 12, ""},
                          {1042, "QLineEdit", 34, 409, 77, 12, ""},
                          {1027, "QLabel", 245, 16, 15, 13, ""},
                          {1044, "QGroupBox", 238, 174, 425, 170, ""},
                          {1028, "QLabel", 245, 185, 15, 13, ""},
                          {1037, "QLabel", 238, 349, 425, 36, ""},
                          {1012, "QPlainTextEdit", 238, 391, 425, 32, ""},
                      });
  // 670 x 430 dialog units: 4020 / 4 and 5590 / 8.
  EXPECT_EQ(form.minimumSize(), QSize(1005, 698));
  EXPECT_EQ(form.maximumSize(), QSize(1005, 698));
  SaveForm(form, "form145");
}

TEST(AcquisitionForm, PicturesFieldsAndLogAreOfTheirKind) {
  QWidget form;
  BuildAcquisitionForm(&form);
  for (int id : {1015, 1016, 1017, 1021, 1022, 1023, 1027, 1028}) {
    ASSERT_NE(GetControlKind(Control(form, id)), nullptr) << id;
    EXPECT_STREQ(GetControlKind(Control(form, id)), "picture") << id;
  }
  EXPECT_EQ(GetControlKind(Control(form, 1037)), nullptr);  // a plain static
  struct Field {
    int id;
    bool frame;
  } fields[] = {{1019, true}, {1020, true}, {1082, true},  {1024, true},
                {1026, true}, {1025, true}, {1041, false}, {1042, false}};
  for (const Field& f : fields) {
    auto* edit = qobject_cast<QLineEdit*>(Control(form, f.id));
    ASSERT_NE(edit, nullptr) << f.id;
    EXPECT_TRUE(edit->isReadOnly()) << f.id;
    EXPECT_EQ(edit->hasFrame(), f.frame) << f.id;
    EXPECT_TRUE(OnFaceColour(edit)) << f.id;
  }
  auto* log = qobject_cast<QPlainTextEdit*>(Control(form, 1012));
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->isReadOnly());
  EXPECT_EQ(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_TRUE(OnFaceColour(log));
}

TEST(AcquisitionForm, LabelsAndGroupBoxesWithoutIds) {
  QWidget form;
  BuildAcquisitionForm(&form);
  struct Label {
    const char* text;
    int x, y, w, h;
    Qt::Alignment align;
  } labels[] = {
      {"Particle rate:", 20, 69, 42, 8, Qt::AlignLeft},
      {"/s", 109, 69, 8, 8, Qt::AlignLeft},
      {"Part-particles:", 130, 69, 46, 8, Qt::AlignLeft},
      {"CRC Errors:", 23, 88, 39, 8, Qt::AlignRight},
      {"File:", 15, 333, 14, 8, Qt::AlignLeft},
      {"Size:", 68, 348, 16, 8, Qt::AlignLeft},
      {"Disk free:", 52, 364, 32, 8, Qt::AlignLeft},
      {"Flight:", 14, 397, 20, 8, Qt::AlignRight},
      {"UTC:", 17, 409, 17, 8, Qt::AlignRight},
  };
  for (const Label& l : labels) {
    QLabel* label = Unnamed<QLabel>(form, l.text);
    ASSERT_NE(label, nullptr) << l.text;
    EXPECT_EQ(label->geometry(), Du(l.x, l.y, l.w, l.h)) << l.text;
    EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, l.align) << l.text;
    EXPECT_EQ(GetControlKind(label), nullptr) << l.text;
  }
  struct Box {
    const char* title;
    int x, y, w, h;
  } boxes[] = {
      {"Data Acquisition", 7, 7, 226, 104},
      {"Temperature Sensors", 7, 116, 225, 120},
      {"Laser Power (mW)", 7, 240, 226, 36},
      {"Data Logging", 7, 317, 225, 69},
      {"", 7, 387, 224, 36},
      {"Detector", 237, 7, 426, 163},
  };
  for (const Box& b : boxes) {
    QGroupBox* box = Unnamed<QGroupBox>(form, b.title);
    ASSERT_NE(box, nullptr) << b.title;
    EXPECT_EQ(box->geometry(), Du(b.x, b.y, b.w, b.h)) << b.title;
  }
  EXPECT_EQ(form.findChildren<QGroupBox*>().size(), 7);       // the six and history box 1044
  EXPECT_EQ(form.findChildren<QLabel*>().size(), 9 + 8 + 1);  // texts, pictures, 1037
  CheckGroupBoxesBelow(form);
}

// The indicator panel takes static 1037's place, and its id and name with it.
TEST(AcquisitionForm, IndicatorPanelTakesThePlaceOfStatic1037) {
  QWidget form;
  BuildAcquisitionForm(&form);
  QWidget* placeholder = Control(form, 1037);
  ASSERT_NE(placeholder, nullptr);
  CIndicatorPanel panel;
  ASSERT_EQ(panel.SubclassDlgItem(1037, &form), TRUE);
  EXPECT_EQ(panel.parentWidget(), &form);
  EXPECT_EQ(panel.geometry(), Du(238, 349, 425, 36));
  EXPECT_EQ(Control(form, 1037), &panel);
  EXPECT_EQ(FindControl(&form, 1037), &panel);
  EXPECT_TRUE(placeholder->isHidden());
  EXPECT_TRUE(placeholder->objectName().isEmpty());
  panel.setParent(nullptr);  // the panel belongs to its view, not to the form
}

// ------------------------------------------------------------------------- template 141

// The drop-down lists' closed boxes are 14 units high; the template's 52 and 63 are the
// heights with the list dropped.
TEST(ProcessingForm, EveryControlWithAnIdAtItsPlace) {
  QWidget form;
  BuildProcessingForm(&form);
  CheckControls(form, {
                          {1082, "QLineEdit", 55, 20, 67, 12, ""},
                          {1083, "QLineEdit", 33, 37, 25, 12, ""},
                          {1088, "QLineEdit", 33, 52, 47, 12, ""},
                          {1090, "QLineEdit", 47, 70, 25, 12, ""},
                          {1087, "QLineEdit", 106, 70, 25, 12, ""},
                          {1105, "QLineEdit", 37, 96, 36, 12, ""},
                          {1106, "QLineEdit", 37, 110, 47, 12, ""},
                          {1125, "QComboBox", 15, 149, 74, 14, "CSV|CSV (Diagnostic)"},
                          {1120, "QPushButton", 95, 148, 38, 14, "Export"},
                          {1122, "QRadioButton", 19, 178, 41, 10, "Exclude"},
                          {1123, "QRadioButton", 19, 190, 39, 10, "Include"},
                          {1124, "QRadioButton", 19, 203, 31, 10, "Only"},
                          {1121, "QPushButton", 14, 231, 50, 14, "Report"},
                          {1084, "QGroupBox", 6, 338, 132, 94, "Fight Info/Configuration"},
                          {1092, "QLineEdit", 47, 351, 78, 12, ""},
                          {1094, "QLineEdit", 47, 364, 78, 12, ""},
                          {1132, "QLineEdit", 47, 384, 40, 12, ""},
                          {1102, "QLineEdit", 47, 397, 40, 12, ""},
                          {1103, "QLineEdit", 47, 410, 40, 12, ""},
                          {1100, "QRadioButton", 151, 18, 37, 10, "Scaled"},
                          {1098, "QRadioButton", 151, 29, 45, 10, "Full Scale"},
                          {1099, "QRadioButton", 151, 41, 27, 10, "Log"},
                          {1091, "QLabel", 202, 16, 15, 13, ""},
                          {1112, "QLabel", 155, 144, 15, 13, ""},
                          {1109, "QLabel", 155, 220, 15, 13, ""},
                          {1107, "QComboBox", 152, 360, 71, 14, "All data|Ignore Forced"},
                          {1095, "QPushButton", 232, 359, 34, 14, "Previous"},
                          {1096, "QPushButton", 271, 359, 34, 14, "Next"},
                          {1097, "QSlider", 307, 359, 351, 15, ""},
                          {1117, "QPushButton", 152, 395, 24, 14, "Zoom"},
                          {1118, "QPushButton", 152, 411, 24, 14, "All"},
                          {1129, "QDateEdit", 190, 393, 56, 15, ""},
                          {1126, "QLineEdit", 250, 393, 54, 14, ""},
                          {1130, "QDateEdit", 190, 411, 56, 15, ""},
                          {1127, "QLineEdit", 250, 412, 54, 14, ""},
                          {1115, "QSlider", 327, 392, 331, 15, ""},
                          {1116, "QSlider", 327, 411, 331, 15, ""},
                      });
  // 673 x 439 dialog units: 4038 / 4 and 5707 / 8.
  EXPECT_EQ(form.minimumSize(), QSize(1009, 713));
  EXPECT_EQ(form.maximumSize(), QSize(1009, 713));
  SaveForm(form, "form141");
}

TEST(ProcessingForm, ControlsStartInTheTemplatesStates) {
  QWidget form;
  BuildProcessingForm(&form);
  for (QWidget* w : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const int id = GetControlId(w);
    const bool disabled =
        id == 1117 || id == 1118 || id == 1129 || id == 1130 || id == 1115 || id == 1116;
    EXPECT_EQ(w->isEnabled(), !disabled) << id;
  }
  for (int id : {1082, 1083, 1088, 1090, 1087, 1105, 1106, 1092, 1094, 1132, 1102, 1103}) {
    auto* edit = qobject_cast<QLineEdit*>(Control(form, id));
    ASSERT_NE(edit, nullptr) << id;
    EXPECT_TRUE(edit->isReadOnly()) << id;
    EXPECT_TRUE(edit->hasFrame()) << id;
    EXPECT_TRUE(OnFaceColour(edit)) << id;
  }
  for (int id : {1126, 1127}) {  // the typed range times
    auto* edit = qobject_cast<QLineEdit*>(Control(form, id));
    ASSERT_NE(edit, nullptr) << id;
    EXPECT_FALSE(edit->isReadOnly()) << id;
    EXPECT_FALSE(OnFaceColour(edit)) << id;
    EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter) << id;
  }
  for (int id : {1097, 1115, 1116}) {
    auto* slider = qobject_cast<QSlider*>(Control(form, id));
    ASSERT_NE(slider, nullptr) << id;
    EXPECT_EQ(slider->orientation(), Qt::Horizontal) << id;
    EXPECT_EQ(slider->tickPosition(), QSlider::NoTicks) << id;
  }
  for (int id : {1129, 1130}) {
    auto* picker = qobject_cast<QDateEdit*>(Control(form, id));
    ASSERT_NE(picker, nullptr) << id;
    EXPECT_EQ(picker->displayFormat(), QString("dd/MM/yyyy")) << id;
    EXPECT_EQ(picker->timeSpec(), Qt::UTC) << id;
    EXPECT_EQ(picker->minimumDate(), QDate(1601, 1, 1)) << id;
  }
  EXPECT_TRUE(qobject_cast<QDateEdit*>(Control(form, 1129))->calendarPopup());
  for (int id : {1125, 1107}) {
    auto* list = qobject_cast<QComboBox*>(Control(form, id));
    ASSERT_NE(list, nullptr) << id;
    EXPECT_FALSE(list->isEditable()) << id;
  }
  for (int id : {1091, 1112, 1109}) {
    ASSERT_NE(GetControlKind(Control(form, id)), nullptr) << id;
    EXPECT_STREQ(GetControlKind(Control(form, id)), "picture") << id;
  }
}

// The detector scale and the forced particles are two groups: a choice in one leaves the
// other alone, and within a group one choice replaces the other.
TEST(ProcessingForm, RadiosFormTwoIndependentGroups) {
  QWidget form;
  BuildProcessingForm(&form);
  auto radio = [&](int id) { return qobject_cast<QRadioButton*>(Control(form, id)); };
  const std::vector<int> scale = {1100, 1098, 1099};
  const std::vector<int> forced = {1122, 1123, 1124};
  for (const auto* group : {&scale, &forced}) {
    QButtonGroup* buttons = radio(group->front())->group();
    ASSERT_NE(buttons, nullptr);
    EXPECT_TRUE(buttons->exclusive());
    EXPECT_EQ(buttons->buttons().size(), 3);
    for (int id : *group) {
      EXPECT_EQ(radio(id)->group(), buttons) << id;
      EXPECT_EQ(buttons->id(radio(id)), id) << id;
      EXPECT_FALSE(radio(id)->isChecked()) << id;
    }
  }
  EXPECT_NE(radio(1100)->group(), radio(1122)->group());
  radio(1099)->click();
  radio(1122)->click();
  EXPECT_TRUE(radio(1099)->isChecked());
  EXPECT_TRUE(radio(1122)->isChecked());
  radio(1100)->click();
  EXPECT_TRUE(radio(1100)->isChecked());
  EXPECT_FALSE(radio(1099)->isChecked());
  EXPECT_TRUE(radio(1122)->isChecked());
  radio(1124)->click();
  EXPECT_FALSE(radio(1122)->isChecked());
  EXPECT_TRUE(radio(1100)->isChecked());
}

TEST(ProcessingForm, ListsHoldTheirItemsWithNoneChosen) {
  QWidget form;
  BuildProcessingForm(&form);
  auto* formats = qobject_cast<QComboBox*>(Control(form, 1125));
  auto* filter = qobject_cast<QComboBox*>(Control(form, 1107));
  ASSERT_NE(formats, nullptr);
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(formats->itemText(0), QString("CSV"));
  EXPECT_EQ(formats->itemText(1), QString("CSV (Diagnostic)"));
  EXPECT_EQ(filter->itemText(0), QString("All data"));
  EXPECT_EQ(filter->itemText(1), QString("Ignore Forced"));
  EXPECT_EQ(formats->currentIndex(), -1);
  EXPECT_EQ(filter->currentIndex(), -1);
}

TEST(ProcessingForm, GroupBoxesWithoutIdsAtTheirPlaces) {
  QWidget form;
  BuildProcessingForm(&form);
  struct Box {
    const char* title;
    int x, y, w, h;
  } boxes[] = {
      {"Particle Data", 6, 7, 133, 124},     {"Location", 10, 84, 80, 44},
      {"Output", 6, 135, 132, 113},          {"Forced", 14, 167, 51, 49},
      {"Detector Output", 146, 7, 519, 124}, {"Flight History", 147, 135, 519, 212},
      {"Navigate", 145, 349, 521, 30},       {"Range Selection", 145, 382, 521, 50},
  };
  for (const Box& b : boxes) {
    QGroupBox* box = Unnamed<QGroupBox>(form, b.title);
    ASSERT_NE(box, nullptr) << b.title;
    EXPECT_EQ(box->geometry(), Du(b.x, b.y, b.w, b.h)) << b.title;
  }
  EXPECT_EQ(form.findChildren<QGroupBox*>().size(), 9);  // the eight and flight box 1084
  CheckGroupBoxesBelow(form);
}

// Each caption stands just before its field, on the field's line, inside the field's group
// box, and covers no other control; "us" follows the time of flight.
TEST(ProcessingForm, CaptionsStandBesideTheirControls) {
  QWidget form;
  BuildProcessingForm(&form);
  struct Caption {
    const char* text;
    int nth;
    int control;
    QRect group;  // dialog units of the group box it lies in
  } captions[] = {
      {"Time Stamp:", 0, 1082, Du(6, 7, 133, 124)}, {"TOF:", 0, 1083, Du(6, 7, 133, 124)},
      {"CRC:", 0, 1088, Du(6, 7, 133, 124)},        {"FIFO Full:", 0, 1090, Du(6, 7, 133, 124)},
      {"Missed:", 0, 1087, Du(6, 7, 133, 124)},     {"File:", 0, 1105, Du(10, 84, 80, 44)},
      {"Offset:", 0, 1106, Du(10, 84, 80, 44)},     {"Start:", 0, 1092, Du(6, 338, 132, 94)},
      {"Finish:", 0, 1094, Du(6, 338, 132, 94)},    {"Probe:", 0, 1132, Du(6, 338, 132, 94)},
      {"Firmware:", 0, 1102, Du(6, 338, 132, 94)},  {"Format:", 0, 1103, Du(6, 338, 132, 94)},
      {"Start:", 1, 1115, Du(145, 382, 521, 50)},   {"End:", 0, 1116, Du(145, 382, 521, 50)},
  };
  const int kGap = 4 * 6 / 4;  // at most 4 dialog units between caption and control
  for (const Caption& c : captions) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.control));
    QLabel* label = Unnamed<QLabel>(form, c.text, c.nth);
    ASSERT_NE(label, nullptr);
    const QRect l = label->geometry();
    const QRect field = Control(form, c.control)->geometry();
    EXPECT_LE(l.x() + l.width(), field.x());
    EXPECT_LE(field.x() - (l.x() + l.width()), kGap);
    EXPECT_GE(l.center().y(), field.top());
    EXPECT_LE(l.center().y(), field.bottom());
    EXPECT_TRUE(c.group.contains(l)) << l.x() << "," << l.y();
    EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    for (QWidget* other : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (GetControlId(other) != -1 && qobject_cast<QGroupBox*>(other) == nullptr) {
        EXPECT_FALSE(l.intersects(other->geometry())) << GetControlId(other);
      }
    }
  }
  QLabel* us = Unnamed<QLabel>(form, "us");
  ASSERT_NE(us, nullptr);
  const QRect tof = Control(form, 1083)->geometry();
  EXPECT_GE(us->x(), tof.x() + tof.width());
  EXPECT_LE(us->x() - (tof.x() + tof.width()), kGap);
  EXPECT_FALSE(us->geometry().intersects(Control(form, 1088)->geometry()));
  // The fourteen captions and "us", the three pictures; no other label.
  EXPECT_EQ(form.findChildren<QLabel*>().size(), 15 + 3);
}

// ------------------------------------------------------------------------- template 144

TEST(ProgressForm, TextBarAndDisabledCancel) {
  QDialog dialog;
  dialog.setWindowTitle("x");
  BuildProgressForm(&dialog);
  CheckControls(dialog, {
                            {1082, "QLineEdit", 16, 11, 373, 12, ""},
                            {1108, "QProgressBar", 16, 27, 375, 14, ""},
                            {2, "QPushButton", 351, 49, 50, 14, "Cancel"},
                        });
  // 408 x 70 dialog units: 2448 / 4 and 910 / 8.
  EXPECT_EQ(dialog.minimumSize(), QSize(612, 113));
  EXPECT_EQ(dialog.maximumSize(), QSize(612, 113));
  EXPECT_TRUE(dialog.windowTitle().isEmpty());
  auto* text = qobject_cast<QLineEdit*>(Control(dialog, 1082));
  EXPECT_TRUE(text->isReadOnly());
  EXPECT_FALSE(text->hasFrame());
  EXPECT_TRUE(OnFaceColour(text));
  auto* bar = qobject_cast<QProgressBar*>(Control(dialog, 1108));
  EXPECT_FALSE(bar->isTextVisible());
  EXPECT_FALSE(Control(dialog, 2)->isEnabled());
  EXPECT_TRUE(Control(dialog, 1082)->isEnabled());
  EXPECT_TRUE(Control(dialog, 1108)->isEnabled());
  SaveForm(dialog, "form144");
}

}  // namespace
