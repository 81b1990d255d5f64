// Controls by id: the object name that scripts and tests find a control by, the dialog-unit
// conversion of the forms and the kind mark of picture controls.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <cstring>
#include <string>

#include "gui/widgets/Controls.h"

namespace {

TEST(Controls, IdIsTheObjectName) {
  QWidget form;
  auto* edit = new QLineEdit(&form);
  auto* label = new QLabel(&form);
  SetControlId(edit, 1082);
  SetControlId(label, -1);
  EXPECT_EQ(GetControlId(edit), 1082);
  EXPECT_EQ(edit->objectName(), QString("1082"));
  EXPECT_EQ(form.findChild<QLineEdit*>("1082"), edit);
  EXPECT_EQ(FindControl(&form, 1082), edit);
  EXPECT_EQ(GetControlId(label), -1);
  EXPECT_TRUE(label->objectName().isEmpty());
  EXPECT_EQ(FindControl(&form, 4242), nullptr);

  // A control that gives its id up to another (the indicator panel taking a static's place)
  // loses its name with it, so that the name finds the new holder only.
  auto* holder = new QWidget(&form);
  SetControlId(edit, -1);
  SetControlId(holder, 1082);
  EXPECT_TRUE(edit->objectName().isEmpty());
  EXPECT_EQ(form.findChild<QWidget*>("1082"), holder);
  EXPECT_EQ(FindControl(&form, 1082), holder);
}

TEST(Controls, DialogUnitsConvertByTheFixedFactorsInWholePixels) {
  struct Case {
    int du[4];
    QRect px;
  } cases[] = {
      {{0, 0, 0, 0}, QRect(0, 0, 0, 0)},
      {{1, 1, 1, 1}, QRect(1, 1, 1, 1)},            // 6/4 = 1.5 and 13/8 = 1.625 both cut to 1
      {{7, 7, 226, 104}, QRect(10, 11, 339, 169)},  // 42/4, 91/8, 1356/4, 1352/8
      {{3, 5, 2, 8}, QRect(4, 8, 3, 13)},           // 18/4, 65/8, 12/4, 104/8
      {{670, 430, 670, 430}, QRect(1005, 698, 1005, 698)},  // 4020/4, 5590/8
      {{238, 349, 425, 36}, QRect(357, 567, 637, 58)},      // 1428/4, 4537/8, 2550/4, 468/8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DialogUnitsToPixels(c.du[0], c.du[1], c.du[2], c.du[3]), c.px)
        << c.du[0] << "," << c.du[1] << "," << c.du[2] << "," << c.du[3];
  }
}

TEST(Controls, KindMarksPicturesApartFromPlainStatics) {
  QLabel picture;
  QLabel text;
  EXPECT_EQ(GetControlKind(&picture), nullptr);
  {
    // The kind outlives the text it was given from.
    std::string kind = "picture";
    SetControlKind(&picture, kind.c_str());
    kind.assign("xxxxxxx");
  }
  ASSERT_NE(GetControlKind(&picture), nullptr);
  EXPECT_STREQ(GetControlKind(&picture), "picture");
  EXPECT_EQ(GetControlKind(&text), nullptr);
  SetControlKind(&picture, nullptr);
  EXPECT_EQ(GetControlKind(&picture), nullptr);
  EXPECT_EQ(GetControlKind(nullptr), nullptr);
}

}  // namespace
