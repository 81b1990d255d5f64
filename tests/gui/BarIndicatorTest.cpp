// The bar gauge: its fields and setters, and the picture it puts on its control; the array
// helpers of the chart renderers; reading a chart's BMP image.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "common/TestSupport.h"
#include "gui/charts/Chart.h"
#include "gui/charts/XYChart.h"
#include "gui/widgets/BarIndicator.h"
#include "gui/widgets/ChartBitmap.h"
#include "gui/widgets/Controls.h"

using guitest::AnyPixel;
using guitest::Close;
using guitest::InkCount;
using guitest::Rgb;

namespace {

// Colours are written 0xRRGGBB, the form in which the tests compare pixels with them.
constexpr uint32_t kPanel = 0xECE9D8;
constexpr uint32_t kRail = 0xAABFAA;
constexpr uint32_t kTeal = 0x008080;

// A form with one picture control, as the acquisition form has for each gauge.
struct Form {
  // Must be declared before `picture`: the label is created with this widget as its parent, and
  // the parent then owns and deletes it.
  QWidget widget;
  QLabel* picture;
  explicit Form(int id) : picture(new QLabel(&widget)) { SetControlId(picture, id); }
  // Gives a null image until a gauge has put its first picture on the label.
  QImage Picture() const { return picture->pixmap().toImage(); }
};

TEST(BarIndicator, ConstructionSetsTheDefaults) {
  const CBarIndicator gauge;
  EXPECT_EQ(gauge.m_bInitialised, 0);
  EXPECT_EQ(gauge.m_crEdge, 0x000000);
  EXPECT_EQ(gauge.m_crBackground, 0xECE9D8);
  EXPECT_EQ(gauge.m_nBarHeight, 10);
  EXPECT_EQ(gauge.m_nRightMargin, 15);
  EXPECT_EQ(gauge.m_crRail, 0xAABFAA);
  EXPECT_EQ(gauge.m_crBar, 0x0000FF);
  EXPECT_EQ(gauge.m_crText, 0xFFFFFF);
  EXPECT_EQ(gauge.m_nFontSize, 8);
  EXPECT_EQ(gauge.m_dValue, 0.0);
  EXPECT_EQ(gauge.m_dMin, 0.0);
  EXPECT_EQ(gauge.m_dMax, 100.0);
  EXPECT_EQ(gauge.m_dTickStep, 10.0);
  EXPECT_EQ(gauge.m_Caption.m_strChartFont, "arial");
  EXPECT_EQ(gauge.m_Caption.m_strGdiFont, "arial");
  EXPECT_TRUE(gauge.m_strValueText.empty());
  // One check for five flags: with values of 0 or 1 the sum is 0 just when none of them is set.
  EXPECT_EQ(gauge.m_nLabels, 0);
  EXPECT_EQ(gauge.m_bHideAxis + gauge.m_bMajorTicks + gauge.m_bNamedScale + gauge.m_bNoValueText +
                gauge.m_bUseValueText,
            0);
}

TEST(BarIndicator, ValuesAreClampedToTheScale) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The default scale runs from 0 to 100, so -5 is stored as 0 and 250 as 100. Not-a-number is
  // neither below the minimum nor above the maximum and is stored unchanged.
  struct Case {
    double value, stored;
  } cases[] = {{-5, 0}, {250, 100}, {50, 50}, {0, 0}, {100, 100}, {nan, nan}};
  for (const Case& c : cases) {
    CBarIndicator a;
    // SetValue and SetValueText must clamp alike. They differ in the flag that says whether the
    // given text is shown.
    a.SetValue(c.value, 0x008080, 0xFFFFFF);
    CBarIndicator b;
    b.SetValueText(c.value, "text", 0x008080, 0xFFFFFF);
    // Not-a-number is unequal even to itself, so EXPECT_EQ could not pass for it.
    if (std::isnan(c.stored)) {
      EXPECT_TRUE(std::isnan(a.m_dValue));
      EXPECT_TRUE(std::isnan(b.m_dValue));
    } else {
      EXPECT_EQ(a.m_dValue, c.stored) << c.value;
      EXPECT_EQ(b.m_dValue, c.stored) << c.value;
    }
    EXPECT_EQ(a.m_bUseValueText, 0);
    EXPECT_EQ(b.m_bUseValueText, 1);
    EXPECT_EQ(b.m_strValueText, "text");
  }

  CBarIndicator gauge;
  gauge.SetScale(10, 20, 5, 0, 0);
  gauge.SetValueText(15, "x", 0x123456, 0x654321);
  // Reset returns to the scale's own minimum, here 10 and not 0. It also brings back the default
  // colours and turns the given text off.
  gauge.Reset();
  EXPECT_EQ(gauge.m_dValue, 10.0);
  EXPECT_EQ(gauge.m_crBar, 0x0000FF);
  EXPECT_EQ(gauge.m_crText, 0xFFFFFF);
  EXPECT_EQ(gauge.m_bUseValueText, 0);
}

TEST(BarIndicator, ScaleStepsAndEdge) {
  CBarIndicator gauge;
  // The third argument is a number of steps, not their size: 100 / 4 gives a tick each 25 units. A
  // count of 0 gives step 0, so no division by zero may happen.
  EXPECT_EQ(gauge.SetScale(0, 100, 4, 1, 1), 1);
  EXPECT_EQ(gauge.m_dTickStep, 25.0);
  EXPECT_EQ(gauge.m_bHideAxis, 1);
  EXPECT_EQ(gauge.m_bMajorTicks, 1);
  EXPECT_EQ(gauge.m_bNamedScale, 0);
  EXPECT_EQ(gauge.SetScale(0, 100, 0, 0, 0), 1);
  EXPECT_EQ(gauge.m_dTickStep, 0.0) << "no step given";

  gauge.SetEdgeColor(1, 0xFF0000);
  EXPECT_EQ(gauge.m_crEdge, 0xFF0000);
  // With the first argument 0 the colour passed in is ignored and the edge becomes transparent.
  gauge.SetEdgeColor(0, 0xFF0000);
  EXPECT_EQ(gauge.m_crEdge, Chart::Transparent);
}

TEST(BarIndicator, LabelTextSplitsAtEveryComma) {
  // Labels hold at most 25 characters, so this one is cut after "Y".
  const std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
  std::string many;
  // Builds "0,1,...,44". Of these 45 labels the first 40 are kept and the rest dropped.
  for (int i = 0; i < 45; ++i) many += (i ? "," : "") + std::to_string(i);
  struct Case {
    std::string text;
    std::vector<std::string> labels;
  };
  std::vector<std::string> forty;
  for (int i = 0; i < 40; ++i) forty.push_back(std::to_string(i));
  // Empty pieces count as labels: "x," gives two, and an empty text gives one empty label, not
  // none.
  const Case cases[] = {
      {"Empty,Full", {"Empty", "Full"}},
      {"a,,b", {"a", "", "b"}},
      {"alone", {"alone"}},
      {"", {""}},
      {"x,", {"x", ""}},
      {thirty + ",b", {thirty.substr(0, 25), "b"}},
      {many, forty},
  };
  CBarIndicator gauge;  // one gauge for all: a shorter list replaces a longer one
  for (const Case& c : cases) {
    EXPECT_EQ(gauge.SetScaleLabels(0, 8192, c.text.c_str(), 1, 0), 1);
    ASSERT_EQ(gauge.m_nLabels, static_cast<int>(c.labels.size())) << c.text;
    for (size_t i = 0; i < c.labels.size(); ++i) EXPECT_EQ(gauge.m_ppLabels[i], c.labels[i]);
    EXPECT_EQ(gauge.m_bNamedScale, 1);
    EXPECT_EQ(gauge.m_dMax, 8192.0);
  }
}

TEST(BarIndicator, CaptionFontSizeFollowsTheBarHeight) {
  // The size does not simply grow with the bar. Heights 10, 14 and 16 give the height less 2,
  // height 8 stays at 8 points, and above 16 the size falls back to 12.
  struct Case {
    int barHeight, points;
  } cases[] = {{8, 8}, {10, 8}, {14, 12}, {16, 14}, {17, 12}, {20, 12}};
  // Filled by the 8 point cases, which must stay ahead of the first 12 point case in the table, or
  // that one would be compared with 0.
  int previousHeight = 0;
  for (const Case& c : cases) {
    Form form(1016);
    CBarIndicator gauge;
    gauge.Init(1016, 313, 40, "Transfer:");
    gauge.SetBarStyle(c.barHeight, 0, 15, 0xAABFAA);
    ASSERT_EQ(gauge.Draw(&form.widget, &form.widget), 1);
    EXPECT_EQ(gauge.m_nFontSize, c.points) << "bar height " << c.barHeight;
    // The caption is measured in that size: 12 points stand taller than 8.
    if (c.points == 8) previousHeight = gauge.m_Caption.m_nCaptionHeight;
    if (c.points == 12) {
      EXPECT_GT(gauge.m_Caption.m_nCaptionHeight, previousHeight);
    }
    EXPECT_FALSE(gauge.m_Caption.m_font.has_value()) << "the font is held only while drawing";
  }
}

TEST(BarIndicator, BarFillsFromTheMinimumToTheValue) {
  struct Case {
    double value;
    int filled;  // of the 278 pixels of the bar
  } cases[] = {{0, 0}, {50, 139}, {100, 278}, {-5, 0}, {250, 278}};
  for (const Case& c : cases) {
    Form form(1017);
    CBarIndicator gauge;
    // Without a caption the bar starts at 20; 313 - 15 - 20 leaves 278 pixels.
    gauge.Init(1017, 313, 30, "");
    gauge.SetBarStyle(10, 1, 15, 0xAABFAA);
    // A transparent edge leaves the panel colour in column 0, which is checked at the end of the
    // loop.
    gauge.SetEdgeColor(0, 0);
    gauge.SetScale(0, 100, 0, 1, 0);
    gauge.SetValue(c.value, 0x008080, 0xFFFFFF);
    ASSERT_EQ(gauge.Draw(&form.widget, &form.widget), 1);
    // ASSERT, because the pixel positions below are worked out from these three numbers and would
    // mean nothing if one were off.
    ASSERT_EQ(gauge.m_nMeterLeft, 20);
    ASSERT_EQ(gauge.m_nMeterTop, 10);
    ASSERT_EQ(gauge.m_nMeterWidth, 278);
    const QImage image = form.Picture();
    ASSERT_EQ(image.size(), QSize(313, 30));
    ASSERT_EQ(form.picture->size(), QSize(313, 30)) << "the control takes the picture's size";
    guitest::SavePicture(image, "gauge-" + std::to_string(static_cast<int>(c.value)));
    // The first, a middle and the last row of the bar, which starts at 10 and is 10 high.
    for (const int y : {10, 15, 19}) {
      if (c.filled > 0) {
        EXPECT_EQ(Rgb(image, 20, y), kTeal) << c.value;
        // For value 50 the filled part is 139 pixels, x 20 to 158, so 158 must be teal and 159
        // must already be rail. An error of one pixel shows on either side.
        EXPECT_EQ(Rgb(image, 20 + c.filled - 1, y), kTeal) << c.value;
      }
      // A full bar has no rail pixel, and 20 + 278 would already lie outside it.
      if (c.filled < 278) {
        EXPECT_EQ(Rgb(image, 20 + c.filled, y), kRail) << c.value;
        EXPECT_EQ(Rgb(image, 297, y), kRail) << c.value;
      }
    }
    // The bar's last pixel is 297. One strip of panel colour stands at 298 before the light frame,
    // which is sampled at 300.
    EXPECT_EQ(Rgb(image, 298, 15), kPanel) << "the bar ends 15 pixels from the right";
    // The sunken frame: dark above and left, light below and right of the bar.
    EXPECT_TRUE(Close(Rgb(image, 100, 8), 0x76746C, 1)) << std::hex << Rgb(image, 100, 8);
    // The bar covers x 20 to 297 and y 10 to 19, so these frame samples lie just outside it. They
    // are compared loosely, because blended colours may round differently.
    EXPECT_TRUE(Close(Rgb(image, 18, 15), 0x76746C, 1));
    EXPECT_TRUE(Close(Rgb(image, 100, 20), 0xF6F4EC, 1)) << std::hex << Rgb(image, 100, 20);
    EXPECT_TRUE(Close(Rgb(image, 300, 15), 0xF6F4EC, 1));
    EXPECT_EQ(Rgb(image, 0, 15), kPanel) << "no edge";
  }
}

TEST(BarIndicator, NamedScaleCaptionAndValueText) {
  Form form(1015);
  CBarIndicator gauge;
  gauge.Init(1015, 298, 40, "FIFO:");
  gauge.SetBarStyle(10, 0, 15, 0xAABFAA);
  gauge.SetEdgeColor(1, 0xFF0000);
  gauge.SetScaleLabels(0, 8192, "Empty,Full", 1, 0);
  // 4096 of 8192 fills exactly half, and the text given here is shown on the bar in place of a
  // plain number.
  gauge.SetValueText(4096, "4096 Words", 0x008080, 0xFFFFFF);
  ASSERT_EQ(gauge.Draw(&form.widget, &form.widget), 1);
  const QImage image = form.Picture();
  guitest::SavePicture(image, "gauge-fifo");

  const int left = gauge.m_nMeterLeft;
  const int top = gauge.m_nMeterTop;
  // The bar is centred in the height: (40 - 10) / 2 = 15, as (30 - 10) / 2 gave 10 in the previous
  // test.
  EXPECT_EQ(top, 15);
  // The same rule with an empty caption, whose width is 0, gives the 20 of the previous test.
  EXPECT_EQ(left, gauge.m_Caption.m_nCaptionWidth + 20);
  EXPECT_GT(gauge.m_Caption.m_nCaptionWidth, 15) << "FIFO: measured";
  // The caption pushes the bar's left end while the right margin stays at 15, so a wider caption
  // costs bar width.
  EXPECT_EQ(gauge.m_nMeterWidth, 298 - 15 - left);
  // The caption from x 5, the labels above the bar's ends, the value text on the bar.
  EXPECT_GT(InkCount(image, 5, 12, left - 20, 16, kPanel), 10) << "caption";
  // Checks the gap between the edge in column 0 and the caption, which starts at x 5.
  EXPECT_EQ(InkCount(image, 1, 1, 3, 38, kPanel), 0) << "nothing left of the caption";
  EXPECT_GT(InkCount(image, left - 14, 1, 28, top - 3, kPanel), 10) << "Empty";
  EXPECT_GT(InkCount(image, left + gauge.m_nMeterWidth - 10, 1, 20, top - 3, kPanel), 8) << "Full";
  // Searches the middle of the bar for a nearly white pixel. Smoothed glyphs need not hit pure
  // white, and their exact place depends on the font installed.
  EXPECT_TRUE(AnyPixel(image, left + gauge.m_nMeterWidth / 2 - 25, top, 50, 10, 0xFFFFFF, 40))
      << "the value text in white";
  // Both samples lie 5 pixels inside the ends of the bar, well away from the text in its middle.
  EXPECT_EQ(Rgb(image, left + 5, top + 5), kTeal) << "filled half";
  EXPECT_EQ(Rgb(image, left + gauge.m_nMeterWidth - 5, top + 5), kRail) << "empty half";
  EXPECT_EQ(Rgb(image, 0, 20), 0xFF0000u) << "edge";
  EXPECT_EQ(Rgb(image, 297, 20), 0xFF0000u) << "edge";
}

TEST(BarIndicator, DrawsNothingBeforeInitAndSurvivesAnOverlongCaption) {
  Form form(1015);
  CBarIndicator gauge;
  // Before Init the gauge has no control id or size, so Draw returns 0 and leaves the label
  // without a picture.
  EXPECT_EQ(gauge.Draw(&form.widget, &form.widget), 0);
  EXPECT_TRUE(form.picture->pixmap().isNull());

  gauge.Init(1015, 100, 30, "A caption far too wide for the picture it stands in");
  EXPECT_EQ(gauge.Draw(&form.widget, &form.widget), 1);
  // The width is 100 - 15 - 20 less the caption, so a caption of 65 pixels or more leaves nothing.
  // Draw has to cope with a zero or negative width and still return 1.
  EXPECT_LE(gauge.m_nMeterWidth, 0);
  EXPECT_EQ(form.Picture().size(), QSize(100, 30)) << "the picture is still made";
}

// ---------------------------------------------------------------- FindMax and FindMin

TEST(ArrayHelpers, FindMaxAndFindMin) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> values;
    double max;
    int maxIndex;
    double min;
    int minIndex;
  };
  // DBL_MAX stands for a missing point and is skipped by both functions. If nothing is left, the
  // maximum is -DBL_MAX, the minimum DBL_MAX and the index -1, so callers can tell by the index.
  const Case cases[] = {
      {"ties keep the first", {3, 7, 7, 1}, 7, 1, 1, 3},
      {"DBL_MAX never counts", {DBL_MAX, 2}, 2, 1, 2, 1},
      {"empty", {}, -DBL_MAX, -1, DBL_MAX, -1},
      {"min ties", {4, 2, 2}, 4, 0, 2, 1},
      {"not a number never counts", {nan, 5, nan, 3}, 5, 1, 3, 3},
      {"only DBL_MAX", {DBL_MAX, DBL_MAX}, -DBL_MAX, -1, DBL_MAX, -1},
      {"negative values", {-3, -1, -2}, -1, 1, -3, 0},
  };
  for (const Case& c : cases) {
    // 99 is neither a valid index here nor -1, so a function that failed to write its output would
    // be noticed.
    int index = 99;
    EXPECT_EQ(FindMax(c.values.data(), static_cast<int>(c.values.size()), &index), c.max) << c.name;
    EXPECT_EQ(index, c.maxIndex) << c.name;
    index = 99;
    EXPECT_EQ(FindMin(c.values.data(), static_cast<int>(c.values.size()), &index), c.min) << c.name;
    EXPECT_EQ(index, c.minIndex) << c.name;
  }
  const double some[] = {1, 2};
  int index = 99;
  // A negative count is treated like an empty array, and the data is not read.
  EXPECT_EQ(FindMax(some, -1, &index), -DBL_MAX);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(FindMin(some, 0, nullptr), DBL_MAX) << "the index output is optional";
}

// ---------------------------------------------------------------- the BMP image

// A 2 x 2 picture: blue, white on top; red, green below.
kavtest::Bytes TwoByTwo(uint32_t bitsOffset, int bits, bool topDown) {
  // Both formats fill 8 bytes a row, 2 * 3 + 2 of padding or 2 * 4, so the pixel data takes 16
  // bytes either way.
  const uint32_t stride = 8;  // 2 pixels of 3 bytes padded to 8, or 2 of 4 bytes
  kavtest::Bytes b;
  // The 14-byte file header. Its size field is the offset plus the 16 pixel bytes, and its last
  // field says where the pixels start.
  b.raw("BM").u32(bitsOffset + 2 * stride).u16(0).u16(0).u32(bitsOffset);
  // The 40-byte info header. A negative height is how BMP marks rows stored from the top down.
  b.u32(40).i32(2).i32(topDown ? -2 : 2).u16(1).u16(static_cast<uint16_t>(bits)).u32(0);
  b.u32(2 * stride).i32(3780).i32(3780).u32(0).u32(0);
  // Fills the gap between the 54 header bytes and the pixels. `bitsOffset` must be at least 54, as
  // the unsigned subtraction would otherwise wrap to a huge count.
  b.zeros(bitsOffset - 54);
  auto pixel = [&](uint8_t r, uint8_t g, uint8_t bl) {
    // BMP stores blue first, and a 32-bit pixel ends with an unused byte.
    b.u8(bl).u8(g).u8(r);
    if (bits == 32) b.u8(0);
  };
  auto row = [&](bool upper) {
    if (upper) {
      pixel(0, 0, 255);
      pixel(255, 255, 255);
    } else {
      pixel(255, 0, 0);
      pixel(0, 255, 0);
    }
    if (bits == 24) b.zeros(2);  // rows are padded to four bytes
  };
  // The row stored first is the upper one when top-down and the lower one otherwise, so the
  // picture looks the same in both orders.
  row(topDown);
  row(!topDown);
  return b;
}

TEST(ChartBitmapTest, ReadsThePixelDataAtTheOffsetItsHeaderGives) {
  // Offsets 60 and 70 leave 6 and 16 zero bytes behind the headers. A reader that assumed 54 would
  // take those for black pixels.
  struct Case {
    uint32_t offset;
    int bits;
    bool topDown;
  } cases[] = {{54, 24, false}, {60, 24, false}, {54, 32, true}, {70, 32, false}};
  for (const Case& c : cases) {
    const std::string bytes = TwoByTwo(c.offset, c.bits, c.topDown).data;
    const QImage image = BitmapFromBmp(bytes.data(), bytes.size());
    ASSERT_EQ(image.size(), QSize(2, 2)) << c.offset << " " << c.bits;
    EXPECT_EQ(Rgb(image, 0, 0), 0x0000FFu);
    EXPECT_EQ(Rgb(image, 1, 0), 0xFFFFFFu);
    EXPECT_EQ(Rgb(image, 0, 1), 0xFF0000u);
    EXPECT_EQ(Rgb(image, 1, 1), 0x00FF00u);
    // 3780 pixels per metre is 96 dpi: 96 / 0.0254 = 3779.5, rounded.
    EXPECT_EQ(image.dotsPerMeterX(), 3780);
  }
}

TEST(ChartBitmapTest, RefusesImagesThatDoNotHoldWhatTheirHeadersSay) {
  // This picture is accepted by the previous test, so each case below is refused for the one thing
  // changed in it.
  const std::string good = TwoByTwo(54, 24, false).data;
  auto with32 = [&](size_t at, uint32_t v) {
    std::string s = good;
    // Writes the value low byte first, as BMP fields are stored, over the four bytes from `at`.
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  auto with16 = [&](size_t at, uint16_t v) {
    std::string s = good;
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
    return s;
  };
  // The positions are BMP header fields: 10 pixel offset, 14 info header size, 18 width, 22
  // height, 28 bits per pixel, 30 compression. The large values aim at overflow: 0xFFFFFFF0 plus
  // 16 pixel bytes is 0 in 32 bits, and a height of 0x7FFFFFFF times 8 bytes a row does not fit
  // either. Such sums must be made in a wider type before they are compared with the length.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"shorter than its headers", good.substr(0, 53)},
      {"bits cut short", good.substr(0, good.size() - 1)},
      {"offset beyond the end", with32(10, 5000)},
      {"offset near 4 GB", with32(10, 0xFFFFFFF0u)},
      {"small info header", with32(14, 12)},
      {"huge info header", with32(14, 0xFFFFFF00u)},
      {"no width", with32(18, 0)},
      {"negative width", with32(18, 0xFFFFFFFEu)},
      {"enormous height", with32(22, 0x7FFFFFFFu)},
      {"palette picture", with16(28, 8)},
      {"compressed", with32(30, 1)},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(BitmapFromBmp(c.bytes.data(), c.bytes.size()).isNull()) << c.name;
  }
  // A null pointer gives a null image even when the length claims 100 bytes, and so does a null
  // chart.
  EXPECT_TRUE(BitmapFromBmp(nullptr, 100).isNull());
  EXPECT_TRUE(ChartToBitmap(nullptr).isNull());
}

TEST(ChartBitmapTest, ChartToBitmapGivesTheChartAsA96DpiPicture) {
  XYChart chart(30, 20, 0x336699);
  // The plot area covers x 5 to 25 and y 5 to 15, so (12, 8) lies inside it and takes its colour.
  // The points (1, 1) and (1, 18) lie outside and show the chart's background.
  chart.setPlotArea(5, 5, 20, 10, 0xFFCC00, -1, Chart::Transparent, Chart::Transparent,
                    Chart::Transparent);
  const QImage image = ChartToBitmap(&chart);
  ASSERT_EQ(image.size(), QSize(30, 20));
  EXPECT_EQ(image.dotsPerMeterX(), 3780);
  EXPECT_EQ(image.dotsPerMeterY(), 3780);
  EXPECT_EQ(Rgb(image, 1, 1), 0x336699u);
  EXPECT_EQ(Rgb(image, 1, 18), 0x336699u);
  EXPECT_EQ(Rgb(image, 12, 8), 0xFFCC00u);
}

}  // namespace
