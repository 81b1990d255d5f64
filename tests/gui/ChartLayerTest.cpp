// The chart layer, checked by what a person would see in its pictures: colours at the pixels
// that the axes' arithmetic gives, and texts where the labels go.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QPainter>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "gui/charts/Chart.h"
#include "gui/charts/ChartFonts.h"
#include "gui/charts/LabelText.h"
#include "gui/charts/LinearMeter.h"
#include "gui/charts/PieChart.h"
#include "gui/charts/XYChart.h"
#include "gui/widgets/ChartBitmap.h"

using guitest::AnyPixel;
using guitest::Close;
using guitest::InkCount;
using guitest::Rgb;

namespace {

// Colours are plain 0xRRGGBB, the form guitest::Rgb returns once it has dropped the alpha byte, so
// the two can be compared directly.
constexpr uint32_t kPanel = 0xECE9D8;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kTeal = 0x008080;

// Draws the chart and, unless the name is empty, saves the picture for a person to look at. Tests
// that read an axis's ticks() do so after this call, and some of them throw the image away and
// want only the layout.
QImage Render(BaseChart& chart, const std::string& name) {
  const QImage image = ChartToBitmap(&chart);
  if (!name.empty()) guitest::SavePicture(image, name);
  return image;
}

// Copies the four bytes instead of casting the pointer, since header fields at offsets such as 2
// are not aligned for a uint32_t. The bytes keep their order, so the result relies on a
// little-endian host.
uint32_t Le32(const char* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}

// ---------------------------------------------------------------- texts and times

TEST(ChartLabels, LeadingMinusMarksMinorTickAndBackslashKeepsIt) {
  // A minor entry loses its whole text, not just the minus: "-5" gives an empty label. Only the
  // first backslash is taken away, so an entry of two backslashes and an x keeps one of them.
  struct Case {
    const char* entry;
    const char* text;
    bool minor;
  } cases[] = {
      {"\\-60", "-60", false}, {"-", "", true}, {"-5", "", true},
      {"10", "10", false},     {"", "", false}, {"\\\\x", "\\x", false},
  };
  for (const Case& c : cases) {
    const Chart::ScaleLabel label = Chart::ParseScaleLabel(c.entry);
    EXPECT_EQ(label.text, c.text) << c.entry;
    EXPECT_EQ(label.minor, c.minor) << c.entry;
  }
}

TEST(ChartLabels, FormatsNumbersAndTimes) {
  // In these formats mm is the month and nn the minutes: this time gives 02 for the one and 01 for
  // the other.
  const double t = Chart::chartTime(2007, 2, 19, 10, 1, 5);
  EXPECT_EQ(Chart::FormatLabel("{value|hh:nn:ss}", t, true, "x"), "10:01:05");
  EXPECT_EQ(Chart::FormatLabel("{value|yyyy-mm-dd} at {value|hh:nn}", t, true, "x"),
            "2007-02-19 at 10:01");
  EXPECT_EQ(Chart::FormatLabel("{value|2} mW", 3.14159, false, "x"), "3.14 mW");
  // An empty format falls back to the text passed as the last argument.
  EXPECT_EQ(Chart::FormatLabel("", 1.0, false, "default"), "default");
  // Rounding -0.0001 to two decimals leaves a zero, which must also lose its sign; plain printf
  // formatting would give "-0.00".
  EXPECT_EQ(Chart::FormatNumber(-0.0001, 2), "0.00");
  EXPECT_EQ(Chart::FormatNumber(10000, 0), "10000");
  // The decimals are the fewest that write the step exactly: 0.2 needs one, 0.25 needs two and
  // 2000 needs none.
  EXPECT_EQ(Chart::DecimalsForStep(0.2), 1);
  EXPECT_EQ(Chart::DecimalsForStep(0.25), 2);
  EXPECT_EQ(Chart::DecimalsForStep(2000), 0);
}

TEST(ChartTime, CountsSecondsOfTheCalendar) {
  // Each case subtracts two times, so it checks the length of a span apart from where the count
  // starts. The two February cases differ because 2000 is divisible by 400, while 1900 is
  // divisible by 100 only.
  struct Case {
    double later, earlier, seconds;
  } cases[] = {
      {Chart::chartTime(2007, 2, 19, 10, 0, 0), Chart::chartTime(2007, 2, 19), 36000},
      {Chart::chartTime(2000, 3, 1), Chart::chartTime(2000, 2, 28), 2 * 86400.0},  // leap year
      {Chart::chartTime(1900, 3, 1), Chart::chartTime(1900, 2, 28), 86400},        // not one
      {Chart::chartTime(2008, 1, 1), Chart::chartTime(2007, 1, 1), 365 * 86400.0},
      {Chart::chartTime(1, 1, 2), Chart::chartTime(1, 1, 1), 86400},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.later - c.earlier, c.seconds);
  // This pins the origin, which the differences above cannot see: second 0 is midnight on the
  // first day of year 1.
  EXPECT_DOUBLE_EQ(Chart::chartTime(1, 1, 1), 0.0);

  // Milliseconds are added as thousandths and come back out of the calendar.
  const Chart::CalendarTime c =
      Chart::calendarTime(Chart::chartTime(2007, 2, 19, 23, 59, 58) + 1.25);
  // 23:59:58 plus 1.25 seconds is 23:59:59.25, so the date must stay the 19th and the quarter
  // second must come back as 250. A quarter is exact in binary, so no rounding blurs the result.
  EXPECT_EQ(c.year, 2007);
  EXPECT_EQ(c.month, 2);
  EXPECT_EQ(c.day, 19);
  EXPECT_EQ(c.hour, 23);
  EXPECT_EQ(c.minute, 59);
  EXPECT_EQ(c.second, 59);
  EXPECT_EQ(c.millisecond, 250);
}

// ---------------------------------------------------------------- fonts

TEST(ChartFontsTest, FileAndFaceNamesGiveTheInstalledStandIns) {
  // Pixel sizes are points times 96 / 72, rounded: 8 gives 10.67 and so 11, 14 gives 18.67 and so
  // 19, 7 gives 9.33 and so 9. A size of -1 gives the same 11 pixels as 8 points. The upper-case
  // entry shows that the case of a file name does not matter, and the missing file shows the
  // fallback family.
  struct Case {
    QFont font;
    const char* family;
    bool bold;
    int pixels;
  } cases[] = {
      {Chart::FontFromFile("arial.ttf", 8), "Liberation Sans", false, 11},
      {Chart::FontFromFile("normal", -1), "Liberation Sans", false, 11},
      {Chart::FontFromFile("tahoma.ttf", 8), "Tahoma", false, 11},
      {Chart::FontFromFile("TAHOMABD.TTF", 18), "Tahoma", true, 24},
      {Chart::FontFromFile("tahomabd.ttf", 14), "Tahoma", true, 19},
      {Chart::FontFromFile("missing.ttf", 8), "DejaVu Sans", false, 11},
      {Chart::FontFromFace("Tahoma Bold", 8), "Tahoma", true, 11},
      {Chart::FontFromFace("Tahoma", 7), "Tahoma", false, 9},
      {Chart::FontFromFace("arial", 12), "Liberation Sans", false, 16},
  };
  for (const Case& c : cases) {
    // QFontInfo reports the font that Qt really matched, not the one asked for, so a family that
    // is not installed fails here.
    const QFontInfo info(c.font);
    EXPECT_EQ(info.family().toStdString(), c.family);
    EXPECT_EQ(info.bold(), c.bold) << c.family;
    EXPECT_EQ(c.font.pixelSize(), c.pixels) << c.family;
  }
}

TEST(ChartFontsTest, SmallTahomaIsDrawnFromItsOutlines) {
  // Text at 8 points is anti-aliased: its ink has many shades, not the two of a bitmap strike.
  QImage image(120, 20, QImage::Format_RGB32);
  // A new QImage holds uninitialised pixels; without the fill, leftover values would count as
  // shades.
  image.fill(Qt::white);
  {
    // The inner block destroys the painter, which ends the painting before the pixels are read.
    QPainter painter(&image);
    TextBox::Draw(painter, Chart::FontFromFace("Tahoma", 8), Qt::black, 2, 2, Chart::TopLeft, 0,
                  "Data Logging");
  }
  std::set<uint32_t> shades;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 120; ++x) shades.insert(Rgb(image, x, y));
  }
  EXPECT_GT(shades.size(), 4u);
}

// ---------------------------------------------------------------- the BMP image

TEST(ChartImage, MakeChartGivesA24BitBmpFileImageAt96Dpi) {
  XYChart chart(10, 5, 0x123456);
  const MemBlock block = chart.makeChart(Chart::BMP);
  // 10 pixels of 3 bytes padded to 32 bytes a row, 5 rows, after 14 + 40 bytes of headers.
  ASSERT_EQ(block.len, 54 + 32 * 5);
  // The length check above is an ASSERT, so a short block stops the test before these reads can
  // run past its end.
  EXPECT_EQ(block.data[0], 'B');
  EXPECT_EQ(block.data[1], 'M');
  // The file size is 54 header bytes plus 5 rows of 32, which makes 214, and the pixels start at
  // offset 54, straight after both headers.
  EXPECT_EQ(Le32(block.data + 2), 214u);
  EXPECT_EQ(Le32(block.data + 10), 54u);
  EXPECT_EQ(Le32(block.data + 14), 40u);
  EXPECT_EQ(Le32(block.data + 18), 10u);
  // A positive height means that the rows are stored from the bottom up, which is why the first
  // pixel below is the bottom-left one.
  EXPECT_EQ(Le32(block.data + 22), 5u);
  EXPECT_EQ(block.data[28], 24);
  EXPECT_EQ(Le32(block.data + 30), 0u);
  // The resolution is stored in pixels per metre: 96 / 0.0254 is 3779.5, rounded to 3780, the same
  // across and down.
  EXPECT_EQ(Le32(block.data + 38), 3780u);
  EXPECT_EQ(Le32(block.data + 42), 3780u);
  // The first pixel is the bottom-left one, blue, green, red.
  EXPECT_EQ(static_cast<unsigned char>(block.data[54]), 0x56);
  EXPECT_EQ(static_cast<unsigned char>(block.data[55]), 0x34);
  EXPECT_EQ(static_cast<unsigned char>(block.data[56]), 0x12);

  EXPECT_EQ(chart.makeChart(0).len, 0) << "only the BMP format is made";
}

// ---------------------------------------------------------------- bars

struct BarCase {
  // Used both in the picture's file name and as the suffix of the test's name, so it may hold only
  // letters, digits and underscores, as the test framework demands.
  const char* name;
  bool log;
  std::vector<double> values;
  // Needs one entry for each value, as the test reads tops[i] for every bar. The row is 200 less
  // the bar's height: 25 on the linear scale is 45 rows high and starts at row 155.
  std::vector<int> tops;  // first row of each bar
};

class BarHeights : public ::testing::TestWithParam<BarCase> {};

TEST_P(BarHeights, BarsEndWhereTheirValuesLieOnTheAxis) {
  const BarCase& c = GetParam();
  // Plot rows 20 to 199: the lower end of the axis lies at row 200, the upper at row 20.
  XYChart chart(300, 230, kPanel, Chart::Transparent, 0);
  chart.setPlotArea(40, 20, 210, 180, kWhite, -1, Chart::Transparent, Chart::Transparent,
                    Chart::Transparent);
  chart.setClipping(0);
  if (c.log) {
    chart.yAxis()->setLogScale(1, 10000);
  } else {
    chart.yAxis()->setLinearScale(0, 100);
  }
  // One colour for each value, all the same, so that any teal pixel in the plot belongs to a bar.
  const std::vector<int> colors(c.values.size(), 0x008080);
  chart.addBarLayer(c.values, colors)->setBarGap(Chart::TouchBar);
  const QImage image = Render(chart, std::string("bars-") + c.name);

  // Three bars touching on 210 pixels: 70 each, centred at 75, 145 and 215.
  for (size_t i = 0; i < c.values.size(); ++i) {
    const int x = 40 + 35 + 70 * static_cast<int>(i);
    // The tallest linear bar starts at the plot's first row, 20, so the row above it is already
    // outside the plot and shows the panel colour.
    const int top = c.tops[i];
    EXPECT_EQ(Rgb(image, x, top), kTeal) << "bar " << i << " top row";
    // Row 198 stands for the bottom of the bar because the x axis line covers row 199.
    EXPECT_EQ(Rgb(image, x, 198), kTeal) << "bar " << i << " bottom row";
    EXPECT_NE(Rgb(image, x, top - 1), kTeal) << "bar " << i << " above its value";
    EXPECT_NE(Rgb(image, x, 200), kTeal) << "bar " << i << " below the plot";
  }
  // Touching bars leave no gap between them.
  EXPECT_EQ(Rgb(image, 40 + 70, 198), kTeal);
  // Column 109 is the last of the first bar and column 110 the first of the second; a gap of even
  // one pixel would show at one of them.
  EXPECT_EQ(Rgb(image, 40 + 69, 198), kTeal);
  // The x axis runs along the plot's bottom row, over the bars.
  EXPECT_EQ(Rgb(image, 75, 199), 0x000000u);
}

INSTANTIATE_TEST_SUITE_P(LinearAndLog, BarHeights,
                         ::testing::Values(
                             // linear 0 to 100 over 180 rows: 1.8 rows a unit
                             BarCase{"linear", false, {25, 50, 100}, {155, 110, 20}},
                             // log 1 to 10000 over 180 rows: 45 rows a decade
                             BarCase{"log", true, {10, 100, 1000}, {155, 110, 65}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BarChart, SwappedBarsRunFromTheLeftWithTheValueAxisOnTop) {
  // The temperature chart's form: six categories from the top down, values 0 to 120 across.
  XYChart chart(327, 170);
  chart.setBackground(kPanel, Chart::Transparent, 0);
  chart.setPlotArea(75, 20, 242, 140, Chart::Transparent, Chart::Transparent, 0x000000,
                    Chart::Transparent, Chart::Transparent);
  chart.setClipping(0);
  // From here the x axis runs down the picture and the y axis across it, so the y axis's tick
  // pixels further down are columns, not rows.
  chart.swapXY(true);
  chart.xAxis()->setLabels(
      {"Detector:", "Laser:", "Hd (Ambient):", "Hd (Heater):", "FPGA:", "Controller:"});
  // The thirteen labels are spread over 0 to 120, ten units apart, so a label reads 60 less than
  // the axis value: the bar of 60 ends under the label "0". The backslashes keep the negative
  // labels from being taken as minor ticks.
  chart.yAxis()->setLinearScale(0, 120,
                                {"\\-60", "\\-50", "\\-40", "\\-30", "\\-20", "\\-10", "0", "10",
                                 "20", "30", "40", "50", "60"});
  // With the axes swapped, the right-hand side of the y axis becomes the top of the plot.
  chart.setYAxisOnRight(true);
  chart.yAxis()->addZone(100, 120, 0xF12727);
  const double values[] = {60, 120, 0, 90, -940, 30};
  chart.addBarLayer(values, 0x008080)->setBorderColor(0x008080, 0);
  const QImage image = Render(chart, "bars-swapped");

  // Category i is centred on row 20 + 140 / 6 * (i + 0.5); 60 ends at column 75 + 121.
  EXPECT_EQ(Rgb(image, 190, 31), kTeal);
  EXPECT_NE(Rgb(image, 200, 31), kTeal);
  EXPECT_EQ(Rgb(image, 310, 55), kTeal) << "120 fills the whole width";
  // The zone 100 to 120 starts at column 75 + 201.7 and shows where no bar covers it.
  EXPECT_EQ(Rgb(image, 300, 78), 0xF12727u);
  // Row 78 is the middle of the third category, whose value 0 leaves no bar to hide the zone.
  // Column 270 lies before the zone's start and shows the panel, since the plot has no fill of its
  // own.
  EXPECT_EQ(Rgb(image, 270, 78), kPanel);
  // A reading far below the scale draws nothing inside the plot.
  EXPECT_FALSE(AnyPixel(image, 76, 20 + 4 * 140 / 6 + 2, 240, 18, kTeal));

  // The value labels stand above the plot: "-60" at the left end, "60" at the right.
  const auto& ticks = chart.yAxis()->ticks();
  // An ASSERT, because front() and back() on an empty list would be undefined.
  ASSERT_EQ(ticks.size(), 13u);
  EXPECT_EQ(ticks.front().label, "-60");
  EXPECT_EQ(ticks.back().label, "60");
  EXPECT_DOUBLE_EQ(ticks.front().pixel, 75);
  // The plot starts at column 75 and is 242 wide, so the upper end of the scale is at 317.
  EXPECT_DOUBLE_EQ(ticks.back().pixel, 317);
  EXPECT_GT(InkCount(image, 65, 2, 22, 16, kPanel), 5) << "label -60";
  EXPECT_GT(InkCount(image, 307, 2, 20, 16, kPanel), 5) << "label 60";
  // The category labels stand left of the plot.
  EXPECT_GT(InkCount(image, 0, 22, 74, 20, kPanel), 10) << "Detector:";
}

// ---------------------------------------------------------------- lines and areas

TEST(LineChart, StepLineHoldsEachValueUntilTheNextPoint) {
  XYChart chart(240, 120, kWhite);
  chart.setPlotArea(20, 10, 200, 100, kWhite, -1, Chart::Transparent, Chart::Transparent,
                    Chart::Transparent);
  chart.setClipping(0);
  chart.xAxis()->setLinearScale(0, 10);
  chart.yAxis()->setLinearScale(0, 10);
  const double values[] = {2, 6, 4};
  const double xs[] = {0, 5, 10};
  StepLineLayer* layer = chart.addStepLineLayer(values, 0x004080);
  // A line of three pixels covers its row and one neighbour on each side, so the checks scan three
  // pixels across it.
  layer->setLineWidth(3);
  layer->setXData(xs);
  const QImage image = Render(chart, "step-line");

  // x 0, 5, 10 lie at columns 20, 120, 220; y 2, 6, 4 at rows 90, 50, 70.
  constexpr uint32_t rate = 0x004080;
  EXPECT_TRUE(AnyPixel(image, 70, 89, 1, 3, rate)) << "2 held from 0 to 5";
  // Row 50 belongs to the value 6, which must not show yet at column 70. The check at column 170
  // does the reverse for row 90, where the value 2 has ended.
  EXPECT_FALSE(AnyPixel(image, 70, 45, 1, 10, rate));
  EXPECT_TRUE(AnyPixel(image, 170, 49, 1, 3, rate)) << "6 held from 5 to 10";
  EXPECT_FALSE(AnyPixel(image, 170, 85, 1, 10, rate));
  // Row 70 lies halfway between rows 90 and 50, so only the vertical part of the step can put
  // colour there.
  EXPECT_TRUE(AnyPixel(image, 119, 70, 3, 1, rate)) << "the step up at 5";
  // A straight line from column 20, row 90 to column 120, row 50 would cross this rectangle: at
  // column 60 it would be at row 74.
  EXPECT_FALSE(AnyPixel(image, 60, 60, 30, 20, rate)) << "no slope between the points";
}

TEST(AreaChart, TransparentGradientLetsTheBackgroundShowThrough) {
  XYChart chart(620, 250);
  chart.setBackground(kPanel, Chart::Transparent, 0);
  chart.setPlotArea(60, 20, 550, 180, Chart::Transparent, -1, Chart::Transparent,
                    Chart::Transparent, Chart::Transparent);
  chart.setClipping(0);
  chart.xAxis()->setLinearScale(0, 300, 60, 0);
  chart.yAxis()->setLinearScale(0, 100);
  const double values[] = {50, 50};
  const double ages[] = {0, 300};
  // The gradient runs down the picture from row 0 to row 255. The top byte of each colour is its
  // transparency, not its opacity: 0x40 leaves 191 / 255, about 0.75, of the colour.
  const int fill = chart.gradientColor(0, 0, 0, 255, 0x40FF8000, 0x40FFFFFF);
  AreaLayer* layer = chart.addAreaLayer(values, fill);
  layer->setBorderColor(0x008080, 0);
  layer->setXData(ages);
  const QImage image = Render(chart, "area-gradient");

  // 50 lies at row 110; below it the gradient at three quarters over the panel colour.
  for (const int y : {120, 150, 190}) {
    // The gradient is taken at the middle of the pixel row. At row 120, t is 0.4725 and the
    // gradient is 255, 188, 120.5; blended over the panel this gives 250, 199, 144, or 0xFAC790.
    const double t = (y + 0.5) / 255.0;
    const double opacity = (255 - 0x40) / 255.0;
    const double gradient[3] = {255, 128 + 127 * t, 255 * t};
    const double panel[3] = {0xEC, 0xE9, 0xD8};
    uint32_t expected = 0;
    for (int i = 0; i < 3; ++i) {
      const auto c = static_cast<uint32_t>(gradient[i] * opacity + panel[i] * (1 - opacity) + 0.5);
      expected = (expected << 8) | c;
    }
    // A margin of 4 in each channel leaves room for rounding while the gradient is drawn and
    // blended.
    EXPECT_TRUE(Close(Rgb(image, 300, y), expected, 4))
        << "row " << y << std::hex << " got " << Rgb(image, 300, y) << " expected " << expected;
  }
  EXPECT_EQ(Rgb(image, 300, 100), kPanel) << "above the area";
  EXPECT_TRUE(AnyPixel(image, 300, 109, 1, 3, kTeal)) << "the border along the values";
}

TEST(LineChart, SymbolsWithoutLineSkipMissingValues) {
  XYChart chart(200, 120, kWhite);
  chart.setPlotArea(20, 10, 160, 100, kWhite, -1, Chart::Transparent, Chart::Transparent,
                    Chart::Transparent);
  chart.xAxis()->setLinearScale(0, 4);
  chart.yAxis()->setLinearScale(0, 10);
  const double values[] = {5, Chart::NoValue, 5, 5, 5};
  const double xs[] = {0, 1, 2, 3, 4};
  // The symbols have a transparent fill, so only their outlines can be found. The circle at x 2 is
  // centred on column 100 with a radius of 3, and the check looks at columns 96 to 98, around its
  // left edge.
  LineLayer* layer = chart.addLineLayer();
  layer->addDataSet(values, 0x000080)
      ->setDataSymbol(Chart::CircleSymbol, 6, Chart::Transparent, 0x000080, 1);
  layer->setLineWidth(0);
  layer->setXData(xs);
  const QImage image = Render(chart, "symbols");
  // Points at columns 20 + 40 i, row 60; circles of 6 pixels, no line between them.
  EXPECT_TRUE(AnyPixel(image, 96, 59, 3, 3, 0x000080, 60)) << "circle at x 2";
  // The missing point would lie at column 60, row 60, the middle of this rectangle. The tolerance
  // of 60 also catches the paler pixels of a smoothed outline.
  EXPECT_FALSE(AnyPixel(image, 55, 50, 10, 20, 0x000080, 60)) << "nothing at the missing point";
  EXPECT_FALSE(AnyPixel(image, 110, 59, 10, 3, 0x000080, 60)) << "no line between symbols";
}

// ---------------------------------------------------------------- axes

TEST(DateAxis, LabelsWholeMinutesInTheGivenFormat) {
  XYChart chart(750, 200);
  chart.setBackground(kPanel, Chart::Transparent, 0);
  chart.setPlotArea(95, 10, 590, 170, kWhite, -1, 0x000000, 0x808080, 0x808080);
  const double start = Chart::chartTime(2007, 2, 19, 10, 0, 0);
  // No step is given, so the axis has to choose whole minutes by itself for a span of 300 seconds.
  chart.xAxis()->setDateScale(start, start + 300);
  chart.xAxis()->setLabelFormat("{value|hh:nn:ss}");
  chart.yAxis()->setLogScale(0.1, 10000, 0, Chart::LogTick);
  const QImage image = Render(chart, "date-axis");

  const std::vector<std::string> expected = {"10:00:00", "10:01:00", "10:02:00",
                                             "10:03:00", "10:04:00", "10:05:00"};
  std::vector<std::string> labels;
  for (const auto& tick : chart.xAxis()->ticks()) {
    if (tick.major) labels.push_back(tick.label);
  }
  EXPECT_EQ(labels, expected);
  for (size_t i = 0; i < expected.size(); ++i) {
    const double x = 95 + 590.0 * static_cast<double>(i) / 5;
    // The index counts all ticks, not just the labelled ones, so this also requires that no minor
    // ticks lie between the minutes. The labels are 590 / 5 = 118 pixels apart.
    EXPECT_NEAR(chart.xAxis()->ticks()[i].pixel, x, 1e-9);
    // Each label is written under its tick.
    EXPECT_GT(InkCount(image, static_cast<int>(x) - 12, 183, 24, 14, kPanel), 8) << expected[i];
    // Vertical grid line at the tick.
    if (i > 0 && i < 5) {
      // The first and last ticks fall on the plot's edges, so only the four inner ones are checked
      // for the grid colour.
      EXPECT_EQ(Rgb(image, static_cast<int>(x), 100), 0x808080u);
    }
  }

  // The log axis: a labelled tick at each power of ten, minor ticks at 2 to 9 times.
  int minors = 0;
  std::vector<std::string> decades;
  for (const auto& tick : chart.yAxis()->ticks()) {
    if (tick.major)
      decades.push_back(tick.label);
    else
      ++minors;
  }
  EXPECT_EQ(decades, (std::vector<std::string>{"0.1", "1", "10", "100", "1000", "10000"}));
  // Six labelled powers of ten enclose five decades, each with eight minor ticks, which makes 40.
  EXPECT_EQ(minors, 5 * 8);
}

TEST(DateAxis, NoValueStepGivesNoTicksOrLabels) {
  XYChart chart(750, 120);
  chart.setPlotArea(95, 10, 590, 90, kWhite, -1, 0x000000, Chart::Transparent, Chart::Transparent);
  // NoValue as the step turns off the automatic choice of ticks, and with it the labels, although
  // a label format is set.
  chart.xAxis()->setDateScale(0, 1, Chart::NoValue);
  chart.xAxis()->setLabelFormat("{value|hh:nn:ss}");
  const QImage image = Render(chart, "");
  EXPECT_TRUE(chart.xAxis()->ticks().empty());
  // The plot ends at row 100; the strip starts four rows lower to stay clear of the axis line and
  // covers the place where labels would stand.
  EXPECT_EQ(InkCount(image, 95, 104, 590, 16, kWhite), 0);
}

TEST(Axes, ZonesMarksAndAddedAxesTakeTheirColours) {
  XYChart chart(750, 120);
  chart.setBackground(kPanel, Chart::Transparent, 0);
  chart.setPlotArea(95, 10, 590, 90, kWhite, -1, 0x000000, Chart::Transparent, Chart::Transparent);
  chart.setClipping(0);
  chart.xAxis()->setLinearScale(0, 590);
  chart.xAxis()->addZone(100, 200, 0xEFBEB1);
  chart.xAxis()->addMark(300, 0xFF0000)->setLineWidth(2);
  // Each axis has a colour of its own, so a single pixel on a line shows which axis drew it.
  chart.yAxis()->setColors(0x000080, 0x000080, 0x000080);
  chart.yAxis()->setLinearScale(0, 2000);
  chart.yAxis2()->setColors(0x006400, 0x006400, 0x006400);
  chart.yAxis2()->setLinearScale(0, 40, 10);
  Axis* added = chart.addAxis(Chart::Left, 55);
  added->setColors(0x800000, 0x800000, 0x800000);
  added->setLinearScale(0, 12, 2);
  added->setTitle("HT Supply (kV)");
  const QImage image = Render(chart, "axes");

  // One unit a pixel: the zone covers columns 195 to 294, the mark columns 394 and 395.
  EXPECT_EQ(Rgb(image, 250, 50), 0xEFBEB1u);
  EXPECT_EQ(Rgb(image, 190, 50), kWhite);
  EXPECT_EQ(Rgb(image, 394, 50), 0xFF0000u);
  EXPECT_EQ(Rgb(image, 395, 50), 0xFF0000u);
  EXPECT_EQ(Rgb(image, 397, 50), kWhite);
  // The axis lines: the left one on the plot's edge, the second on the right edge, the added
  // one 55 pixels left of the plot.
  EXPECT_EQ(Rgb(image, 95, 50), 0x000080u);
  // The plot covers columns 95 to 684, so the second axis is drawn on the plot's last column, not
  // beside it.
  EXPECT_EQ(Rgb(image, 684, 50), 0x006400u);
  EXPECT_EQ(Rgb(image, 40, 50), 0x800000u);
  // The added axis's labels and title lie left of its line, in its colour.
  EXPECT_TRUE(AnyPixel(image, 0, 10, 38, 90, 0x800000, 80));
}

TEST(Axes, AutomaticTicksStayReadable) {
  struct Case {
    double lower, upper;
    double step;  // the step expected between labelled ticks
  } cases[] = {{0, 10000, 2000}, {0, 1, 0.2}, {0.01, 1000, 200}, {-40, 40, 20}};
  for (const Case& c : cases) {
    XYChart chart(620, 250);
    chart.setPlotArea(60, 20, 550, 180);
    chart.yAxis()->setLinearScale(c.lower, c.upper);
    // The image is not needed; the chart is drawn so that the axis works out its ticks.
    Render(chart, "");
    const auto& ticks = chart.yAxis()->ticks();
    ASSERT_GE(ticks.size(), 3u) << c.upper;
    // The first two ticks of the list are compared, so a minor tick between them would fail too.
    EXPECT_NEAR(ticks[1].value - ticks[0].value, c.step, 1e-9) << c.lower << " to " << c.upper;
    for (const auto& t : ticks) {
      EXPECT_GE(t.value, c.lower - 1e-9);
      EXPECT_LE(t.value, c.upper + 1e-9);
    }
  }
}

// ---------------------------------------------------------------- pie and meter

TEST(PieChartTest, SectorsRunClockwiseFromTwelve) {
  struct Case {
    const char* name;
    std::vector<double> data;
    uint32_t second;
    // colours expected at the upper right, lower right, lower left and upper left
    uint32_t quadrant[4];
  };
  // A quarter of the data is 90 degrees, so from twelve o'clock it fills just the upper right. In
  // the last case a sector of 0 must leave no trace of its colour.
  const Case cases[] = {
      {"quarter", {25, 75}, 0xAABFAA, {kTeal, 0xAABFAA, 0xAABFAA, 0xAABFAA}},
      {"three-quarters", {75, 25}, 0xAABFAA, {kTeal, kTeal, kTeal, 0xAABFAA}},
      {"empty-drive", {0, 100}, 0xC0C0C0, {0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0}},
  };
  for (const Case& c : cases) {
    PieChart chart(90, 90);
    chart.setBackground(kPanel, Chart::Transparent, 0);
    // The centre is at column 45, row 40 and the radius is 36, so the pie ends at row 76, just
    // above the title.
    chart.setPieSize(45, 40, 36);
    chart.setData(c.data);
    chart.setLabelStyle("tahoma.ttf", 8, Chart::Transparent);
    chart.addTitle(Chart::Bottom, "Drive C:", "tahoma.ttf", 8, Chart::TextColor, Chart::Transparent,
                   Chart::Transparent);
    chart.sector(0)->setColor(0x008080);
    chart.sector(1)->setColor(c.second);
    chart.sector(7)->setColor(0xFF0000);  // outside the data: draws nothing
    const QImage image = Render(chart, std::string("pie-") + c.name);
    // The test points lie on the diagonals, 21 pixels from the centre: inside the pie and as far
    // as possible from sector borders that fall on the quarters.
    const int dx[4] = {15, 15, -15, -15};
    const int dy[4] = {-15, 15, 15, -15};
    for (int q = 0; q < 4; ++q) {
      EXPECT_EQ(Rgb(image, 45 + dx[q], 40 + dy[q]), c.quadrant[q]) << c.name << " quadrant " << q;
    }
    EXPECT_EQ(Rgb(image, 3, 3), kPanel) << "outside the pie";
    EXPECT_GT(InkCount(image, 20, 78, 50, 12, kPanel), 10) << "the title under the pie";
    EXPECT_FALSE(AnyPixel(image, 0, 0, 90, 90, 0xFF0000));
  }
}

TEST(LinearMeterTest, ZoneRailPointerAndLabels) {
  // The laser power meter's form.
  LinearMeter meter(320, 40, kPanel, Chart::Transparent, 0);
  // The meter covers columns 10 to 309 and rows 15 to 29. The scale of 100 units takes three
  // pixels a unit, so 50 lies at column 160 and 10 at column 40.
  meter.setMeter(10, 15, 300, 15, Chart::Top, false);
  meter.setLineWidth(1, 1, 1, 1);
  meter.setRail(0x008080, 2, 4);
  meter.setLabelStyle("normal", -1, Chart::TextColor, 0);
  meter.addZone(0, 100, 0xAABFAA, "");
  meter.setScale(0, 100, {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"});
  meter.addPointer(50, 0x008080, -1)->setShape(5);
  const QImage image = Render(meter, "meter");

  // Column 30 lies between the ticks of 0 and 10 and far from the pointer, so going down it meets
  // the axis, the zone and the rail one by one.
  EXPECT_EQ(Rgb(image, 30, 27), 0xAABFAAu) << "the zone";
  EXPECT_EQ(Rgb(image, 30, 19), kTeal) << "the rail, 4 rows in";
  EXPECT_EQ(Rgb(image, 30, 20), kTeal);
  // The rail is two rows thick, rows 19 and 20, and the zone shows again right below it.
  EXPECT_EQ(Rgb(image, 30, 21), 0xAABFAAu);
  EXPECT_EQ(Rgb(image, 160, 27), kTeal) << "the pointer at 50";
  EXPECT_EQ(Rgb(image, 180, 27), 0xAABFAAu);
  EXPECT_EQ(Rgb(image, 30, 15), 0x000000u) << "the axis along the top";
  EXPECT_GT(InkCount(image, 4, 0, 12, 14, kPanel), 4) << "label 0";
  // This label is centred near column 310, so the strip runs to the picture's right edge at 319.
  EXPECT_GT(InkCount(image, 298, 0, 22, 14, kPanel), 8) << "label 100";
}

TEST(TextBoxes, AlignmentNamesThePointAtThePosition) {
  struct Case {
    int alignment;
    // which side of the point the ink lies on: -1 before, 0 around, 1 after
    int horizontal, vertical;
  } cases[] = {{Chart::TopLeft, 1, 1},
               {Chart::Center, 0, 0},
               {Chart::BottomRight, -1, -1},
               {Chart::Left, 1, 0},
               {Chart::TopCenter, 0, 1}};
  for (const Case& c : cases) {
    PieChart chart(200, 100, kWhite);  // without data it draws nothing of its own
    chart.addText(100, 50, "No Data", "tahomabd.ttf", 18, 0x5C5C5C, c.alignment);
    const QImage image = Render(chart, "");
    // The picture is cut in half both ways at the text's point, 100, 50, and the ink on each side
    // is counted. TopLeft puts the text's top left corner on the point, so nothing may lie before
    // or above it.
    const int before = InkCount(image, 0, 0, 100, 100, kWhite);
    const int after = InkCount(image, 100, 0, 100, 100, kWhite);
    const int above = InkCount(image, 0, 0, 200, 50, kWhite);
    const int below = InkCount(image, 0, 50, 200, 50, kWhite);
    if (c.horizontal > 0) {
      EXPECT_EQ(before, 0) << c.alignment;
    }
    if (c.horizontal < 0) {
      EXPECT_EQ(after, 0) << c.alignment;
    }
    if (c.horizontal == 0) {
      // A centred text straddles the point, so both halves must hold ink.
      EXPECT_TRUE(before > 0 && after > 0) << c.alignment;
    }
    if (c.vertical > 0) {
      EXPECT_EQ(above, 0) << c.alignment;
    }
    if (c.vertical < 0) {
      EXPECT_EQ(below, 0) << c.alignment;
    }
    if (c.vertical == 0) {
      EXPECT_TRUE(above > 0 && below > 0) << c.alignment;
    }
  }
}

}  // namespace
