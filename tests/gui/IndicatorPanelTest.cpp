// The indicator panel: the layout arithmetic of its boxes, its setters, and the edges, fills,
// texts and captions it paints, checked at the pixels that arithmetic gives.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QWidget>
#include <string>

#include "GuiTestSupport.h"
#include "gui/widgets/Controls.h"
#include "gui/widgets/Edge.h"
#include "gui/widgets/IndicatorPanel.h"

using guitest::AnyPixel;
using guitest::InkCount;
using guitest::Rgb;

namespace {

constexpr uint32_t kUnpainted = 0xFF00FF;
constexpr int kWidth = 600;
constexpr int kHeight = 58;

// Paints the panel over a colour it never uses, so that what it leaves alone shows.
QImage Paint(CIndicatorPanel& panel, const std::string& name = "") {
  QImage image(panel.size(), QImage::Format_RGB32);
  image.fill(QColor(0xFF, 0x00, 0xFF));
  panel.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  if (!name.empty()) guitest::SavePicture(image, name);
  return image;
}

// The acquisition form's six boxes.
void SetUpSixBoxes(CIndicatorPanel& panel, COLORREF background = 0) {
  panel.resize(kWidth, kHeight);
  ASSERT_EQ(panel.Init(6, 5, 0, background), 1);
  const char* captions[6] = {"Data Logging", "Data Acquisition", "KAV",
                             "M6x",          "Conc. Limit",      "CRC"};
  const char* texts[6] = {"Off", "On", "Off", "Running", "Exceeded", ""};
  for (int i = 0; i < 6; ++i) panel.SetIndicator(i, i % 4, texts[i], captions[i], 5);
}

TEST(IndicatorPanel, BoxesShareTheWidthWithMarginsBetweenThem) {
  CIndicatorPanel panel;
  panel.resize(kWidth, kHeight);
  ASSERT_EQ(panel.Init(6, 5, 0, 0), 1);
  // w = 600 / 6 = 100, h = 5 / 2 = 2: the outer ends keep the full margin.
  const int expected[6][2] = {{5, 98}, {102, 198}, {202, 298}, {302, 398}, {402, 498}, {502, 595}};
  ASSERT_EQ(panel.Count(), 6);
  for (int i = 0; i < 6; ++i) {
    const INDICATOR& box = panel.Indicator(i);
    EXPECT_EQ(box.rcBox.left, expected[i][0]) << i;
    EXPECT_EQ(box.rcBox.right, expected[i][1]) << i;
    EXPECT_EQ(box.rcBox.top, 5);
    EXPECT_EQ(box.rcBox.bottom, kHeight - 5);
    EXPECT_EQ(box.nEdge, 5);
    EXPECT_EQ(box.nState, 0);
    EXPECT_EQ(box.nCaptionHeight, 5);
    EXPECT_TRUE(box.strText.empty() && box.strCaption.empty());
  }

  // Only the first Init acts.
  EXPECT_EQ(panel.Init(3, 9, 4, RGB(1, 2, 3)), 0);
  EXPECT_EQ(panel.Count(), 6);
  EXPECT_EQ(panel.Indicator(1).rcBox.left, 102);
}

TEST(IndicatorPanel, UnevenWidthsAndOddMargins) {
  struct Case {
    int width, count, margin;
    int firstRight, lastLeft, lastRight;
  } cases[] = {
      {637, 6, 5, 104, 532, 631},  // w = 106
      {100, 3, 3, 32, 67, 96},     // w = 33, h = 1
      {50, 1, 4, 46, 4, 46},       // one box keeps both margins
  };
  for (const Case& c : cases) {
    CIndicatorPanel panel;
    panel.resize(c.width, 40);
    ASSERT_EQ(panel.Init(c.count, c.margin, 0, 0), 1);
    EXPECT_EQ(panel.Indicator(0).rcBox.left, c.margin);
    EXPECT_EQ(panel.Indicator(0).rcBox.right, c.firstRight) << c.width;
    EXPECT_EQ(panel.Indicator(c.count - 1).rcBox.left, c.lastLeft) << c.width;
    EXPECT_EQ(panel.Indicator(c.count - 1).rcBox.right, c.lastRight) << c.width;
  }
  CIndicatorPanel none;
  none.resize(100, 40);
  EXPECT_EQ(none.Init(0, 5, 0, 0), 0) << "no boxes: nothing to lay out";
  EXPECT_FALSE(none.IsReady());
}

TEST(IndicatorPanel, SettersCheckTheIndex) {
  CIndicatorPanel panel;
  panel.resize(kWidth, kHeight);
  panel.Init(6, 5, 0, 0);
  EXPECT_EQ(panel.SetIndicator(6, 3, "X", "Y", 4), 0);
  EXPECT_EQ(panel.SetIndicator(-1, 3, "X", "Y", 4), 0);
  EXPECT_EQ(panel.SetIndicatorState(6, 1, "X"), 0);
  EXPECT_EQ(panel.SetIndicatorState(-1, 1, "X"), 0);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(panel.Indicator(i).nState, 0);
    EXPECT_TRUE(panel.Indicator(i).strText.empty());
  }

  EXPECT_EQ(panel.SetIndicator(2, 1, "No connection", "KAV", 5), 1);
  EXPECT_EQ(panel.Indicator(2).strText, "No connection");
  EXPECT_EQ(panel.Indicator(2).strCaption, "KAV");
  EXPECT_EQ(panel.SetIndicatorState(2, 3, nullptr), 1);
  EXPECT_EQ(panel.Indicator(2).nState, 3);
  EXPECT_TRUE(panel.Indicator(2).strText.empty()) << "a NULL text leaves the box empty";
  EXPECT_EQ(panel.Indicator(2).strCaption, "KAV");
}

TEST(IndicatorPanel, PaintsSunkenEdgesStateFillsTextsAndCaptions) {
  CIndicatorPanel panel;
  SetUpSixBoxes(panel);
  const QImage image = Paint(panel, "indicator-panel");

  // After the first paint the captions take their height from the boxes' bottoms.
  const INDICATOR& first = panel.Indicator(0);
  ASSERT_GT(first.szCaption.cy, 5);
  EXPECT_GT(first.szCaption.cx, 40);
  const int bottom = kHeight - first.szCaption.cy - 4;
  EXPECT_EQ(first.rcBox.bottom, bottom);
  EXPECT_EQ(first.nCaptionHeight, first.szCaption.cy + 4);
  EXPECT_EQ(first.rcCaption.top, bottom + 2);
  EXPECT_EQ(first.rcCaption.bottom, kHeight - 2);
  EXPECT_EQ(first.rcCaption.left, 5);
  EXPECT_EQ(first.rcCaption.right, 98);

  // Box 0 spans columns 5 to 97: outer shadow and inner dark shadow on the left and top,
  // outer highlight and inner light on the right and bottom.
  const int y = 20;
  EXPECT_EQ(Rgb(image, 5, y), 0xACA899u);
  EXPECT_EQ(Rgb(image, 6, y), 0x716F64u);
  EXPECT_EQ(Rgb(image, 97, y), 0xFFFFFFu);
  EXPECT_EQ(Rgb(image, 96, y), 0xF1EFE2u);
  EXPECT_EQ(Rgb(image, 50, 5), 0xACA899u);
  EXPECT_EQ(Rgb(image, 50, 6), 0x716F64u);
  EXPECT_EQ(Rgb(image, 50, bottom - 1), 0xFFFFFFu);
  EXPECT_EQ(Rgb(image, 50, bottom - 2), 0xF1EFE2u);

  // Inside the edges each box has its state's fill, from the third pixel in.
  const uint32_t fills[4] = {0x383838, 0x0052CC, 0xFF8000, 0xD21D02};
  for (int i = 0; i < 6; ++i) {
    const INDICATOR& box = panel.Indicator(i);
    EXPECT_EQ(Rgb(image, box.rcBox.left + 2, box.rcBox.top + 2), fills[i % 4]) << "box " << i;
    EXPECT_EQ(Rgb(image, box.rcBox.right - 3, box.rcBox.bottom - 3), fills[i % 4]) << "box " << i;
  }
  // The gaps between boxes and the margins are not painted: no background was given.
  EXPECT_EQ(Rgb(image, 99, y), kUnpainted);
  EXPECT_EQ(Rgb(image, 101, y), kUnpainted);
  EXPECT_EQ(Rgb(image, 2, y), kUnpainted);
  EXPECT_EQ(Rgb(image, 300, 2), kUnpainted);

  // Texts in the state's text colour: grey on idle, white on the others.
  EXPECT_TRUE(AnyPixel(image, 30, 10, 40, bottom - 12, 0x9D9D9D, 40)) << "Off";
  EXPECT_TRUE(AnyPixel(image, 130, 10, 40, bottom - 12, 0xFFFFFF, 40)) << "On";
  // Captions in black under the boxes; box 5 without text shows only its fill.
  for (int i = 0; i < 6; ++i) {
    const INDICATOR& box = panel.Indicator(i);
    EXPECT_TRUE(AnyPixel(image, box.rcCaption.left, box.rcCaption.top,
                         box.rcCaption.right - box.rcCaption.left,
                         box.rcCaption.bottom - box.rcCaption.top, 0x000000, 60))
        << "caption " << i;
  }
  const INDICATOR& crc = panel.Indicator(5);
  EXPECT_EQ(
      InkCount(image, crc.rcBox.left + 2, crc.rcBox.top + 2, crc.rcBox.right - crc.rcBox.left - 4,
               crc.rcBox.bottom - crc.rcBox.top - 4, fills[5 % 4], 0),
      0)
      << "no text";
}

TEST(IndicatorPanel, StateChangesShowAtTheNextPaint) {
  CIndicatorPanel panel;
  SetUpSixBoxes(panel);
  Paint(panel);
  panel.SetIndicatorState(0, 3, "Stopped Responding");
  panel.SetIndicatorState(1, 2, nullptr);
  const QImage image = Paint(panel, "indicator-panel-changed");
  EXPECT_EQ(Rgb(image, 8, 8), 0xD21D02u);
  EXPECT_EQ(Rgb(image, 105, 8), 0xFF8000u);
  EXPECT_FALSE(AnyPixel(image, 105, 8, 90, 30, 0xFFFFFF, 40)) << "box 1 lost its text";
}

TEST(IndicatorPanel, BackgroundFillsAroundTheBoxes) {
  CIndicatorPanel panel;
  SetUpSixBoxes(panel, RGB(0x10, 0x20, 0x30));
  const QImage image = Paint(panel);
  EXPECT_EQ(Rgb(image, 99, 20), 0x102030u);
  EXPECT_EQ(Rgb(image, 2, 2), 0x102030u);
}

TEST(IndicatorPanel, BoxWithoutCaptionKeepsItsHeightAndLateCaptionsAreNotLaidOut) {
  CIndicatorPanel panel;
  panel.resize(kWidth, kHeight);
  panel.Init(2, 5, 0, 0);
  panel.SetIndicator(0, 1, "On", "Data Logging", 5);
  panel.SetIndicator(1, 1, "On", "", 5);
  Paint(panel);
  EXPECT_LT(panel.Indicator(0).rcBox.bottom, kHeight - 5);
  EXPECT_EQ(panel.Indicator(1).rcBox.bottom, kHeight - 5);

  panel.SetIndicator(1, 1, "On", "Too late", 5);
  const QImage image = Paint(panel);
  EXPECT_EQ(panel.Indicator(1).rcBox.bottom, kHeight - 5);
  const INDICATOR& box = panel.Indicator(1);
  EXPECT_EQ(box.rcCaption.right - box.rcCaption.left, 0) << "no caption rectangle";
  EXPECT_EQ(Rgb(image, 400, kHeight - 6), 0xFFFFFFu) << "the box's own bottom edge";
  EXPECT_EQ(Rgb(image, 400, kHeight - 4), kUnpainted) << "nothing where a caption would be";
}

TEST(IndicatorPanel, EachEdgeStyleDrawsItsLines) {
  // Colours of the two left columns and two right columns of a box, and where its fill starts.
  struct Case {
    int style;
    uint32_t outerLeft, innerLeft, innerRight, outerRight;
  } cases[] = {
      {0, 0x0052CC, 0x0052CC, 0x0052CC, 0x0052CC},  // no edge: the fill reaches the sides
      {1, 0x0052CC, 0x0052CC, 0x0052CC, 0x0052CC},  // flat, not adjusted: filled over
      {2, 0xF1EFE2, 0x716F64, 0xF1EFE2, 0x716F64},  // bump
      {3, 0xACA899, 0xFFFFFF, 0xACA899, 0xFFFFFF},  // etched
      {4, 0xF1EFE2, 0xFFFFFF, 0xACA899, 0x716F64},  // raised
      {5, 0xACA899, 0x716F64, 0xF1EFE2, 0xFFFFFF},  // sunken
  };
  for (const Case& c : cases) {
    CIndicatorPanel panel;
    panel.resize(200, 40);
    panel.Init(1, 10, 0, 0);
    panel.SetIndicator(0, 1, "", "", c.style);
    const QImage image = Paint(panel, "edge-style-" + std::to_string(c.style));
    // The box spans columns 10 to 189.
    EXPECT_EQ(Rgb(image, 10, 20), c.outerLeft) << "style " << c.style;
    EXPECT_EQ(Rgb(image, 11, 20), c.innerLeft) << "style " << c.style;
    EXPECT_EQ(Rgb(image, 188, 20), c.innerRight) << "style " << c.style;
    EXPECT_EQ(Rgb(image, 189, 20), c.outerRight) << "style " << c.style;
    EXPECT_EQ(Rgb(image, 12, 20), 0x0052CCu) << "style " << c.style;
    EXPECT_EQ(Rgb(image, 9, 20), kUnpainted);
  }
}

TEST(IndicatorPanel, PanelEdgeAndEdgeTable) {
  struct Case {
    int style;
    UINT edge, flags;
  } cases[] = {{0, 0, 0},
               {1, 9, 0x000F | 0x4000},
               {2, 9, 0x000F | 0x2000},
               {3, 6, 0x000F | 0x2000},
               {4, 5, 0x000F | 0x2000},
               {5, 10, 0x000F | 0x2000},
               {6, 0, 0}};
  for (const Case& c : cases) {
    UINT edge = 99;
    UINT flags = 99;
    CIndicatorPanel::GetEdge(c.style, edge, flags);
    EXPECT_EQ(edge, c.edge) << c.style;
    EXPECT_EQ(flags, c.flags) << c.style;
  }

  CIndicatorPanel panel;
  panel.resize(kWidth, kHeight);
  panel.Init(6, 5, 4, RGB(0x10, 0x20, 0x30));
  const QImage image = Paint(panel, "indicator-panel-raised");
  EXPECT_EQ(Rgb(image, 0, 30), 0xF1EFE2u);
  EXPECT_EQ(Rgb(image, 1, 30), 0xFFFFFFu);
  EXPECT_EQ(Rgb(image, 2, 30), 0x102030u) << "the background inside the edge";
  EXPECT_EQ(Rgb(image, 599, 30), 0x716F64u);
  EXPECT_EQ(Rgb(image, 598, 30), 0xACA899u);
}

TEST(IndicatorPanel, PaintsNothingBeforeInit) {
  CIndicatorPanel panel;
  panel.resize(100, 40);
  const QImage image = Paint(panel);
  EXPECT_EQ(InkCount(image, 0, 0, 100, 40, kUnpainted, 0), 0);
}

TEST(IndicatorPanel, TakesThePlaceOfItsStaticControl) {
  QWidget form;
  auto* placeholder = new QLabel("INDICATOR PANEL CONTROL", &form);
  placeholder->setGeometry(357, 567, 637, 58);
  SetControlId(placeholder, 1037);
  CIndicatorPanel panel;
  EXPECT_EQ(panel.SubclassDlgItem(1037, &form), TRUE);
  EXPECT_EQ(panel.parentWidget(), &form);
  EXPECT_EQ(panel.geometry(), QRect(357, 567, 637, 58));
  EXPECT_EQ(FindControl(&form, 1037), &panel);
  EXPECT_TRUE(placeholder->isHidden());
  EXPECT_EQ(panel.SubclassDlgItem(4242, &form), FALSE);
  panel.setParent(nullptr);  // the panel is a member of its view, not owned by the form
}

TEST(IndicatorPanel, TwoPanelsEachLayOutTheirCaptions) {
  CIndicatorPanel a;
  CIndicatorPanel b;
  SetUpSixBoxes(a);
  SetUpSixBoxes(b);
  Paint(a);
  const QImage image = Paint(b);
  EXPECT_LT(b.Indicator(0).rcBox.bottom, kHeight - 5);
  EXPECT_TRUE(AnyPixel(image, 5, b.Indicator(0).rcCaption.top, 93, 10, 0x000000, 60));
}

}  // namespace
