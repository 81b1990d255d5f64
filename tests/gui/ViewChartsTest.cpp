// Every chart the live displays and the processing view draw, built here with the calls and
// values those views make, rendered once each and saved for a person to look at. The checks
// are on what shows: bars, zones, symbols, lines and texts at the places their values give.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "gui/charts/Chart.h"
#include "gui/charts/LinearMeter.h"
#include "gui/charts/PieChart.h"
#include "gui/charts/XYChart.h"
#include "gui/widgets/ChartBitmap.h"

using guitest::AnyPixel;
using guitest::Close;
using guitest::InkCount;
using guitest::Rgb;

namespace {

constexpr int kPanel = 0xECE9D8;
constexpr int kTeal = 0x008080;
constexpr int kRate = 0x004080;
constexpr int kLaser = 0x000080;
constexpr int kHead = 0x006400;
constexpr int kSupply = 0x800000;
constexpr int kZone = 0xEFBEB1;
constexpr int kZoneEdge = 0x505050;

// The picture is saved before the caller checks anything, so a failing test still leaves its image
// to look at.
QImage Render(BaseChart& chart, const std::string& name) {
  const QImage image = ChartToBitmap(&chart);
  guitest::SavePicture(image, name);
  return image;
}

// ---------------------------------------------------------------- live displays

QImage Temperatures(bool running, const double readings[6]) {
  XYChart chart(327, 170);
  chart.setBackground(kPanel, Chart::Transparent, 0);
  // The value grid is black only while running. After the axes are swapped these grid lines stand
  // upright, one for every ten degrees.
  chart.setPlotArea(75, 20, 242, 140, Chart::Transparent, Chart::Transparent, 0x000000,
                    running ? 0x000000 : Chart::Transparent, Chart::Transparent);
  chart.setClipping(0);
  // Swapping lays the bars on their side: the value axis runs across the 242 columns, and the six
  // labels share the 140 rows from the top down, about 23 rows each.
  chart.swapXY(true);
  chart.xAxis()->setLabels(
      {"Detector:", "Laser:", "Hd (Ambient):", "Hd (Heater):", "FPGA:", "Controller:"});
  chart.xAxis()->setLabelStyle("tahoma.ttf", 8, Chart::TextColor);
  chart.xAxis()->setTickColor(Chart::Transparent);
  chart.yAxis()->setLabelStyle("tahoma.ttf", 8, Chart::TextColor);
  // The axis counts from 0 to 120 while its thirteen labels read -60 to 60, so a position on it is
  // the temperature plus 60. Bars and zones must be given in that shifted unit.
  chart.yAxis()->setLinearScale(0, 120,
                                {"\\-60", "\\-50", "\\-40", "\\-30", "\\-20", "\\-10", "0", "10",
                                 "20", "30", "40", "50", "60"});
  chart.setYAxisOnRight(true);
  double values[6];
  // A reading above 2000000 stands for no reading. It becomes -1000 + 60 = -940, far below the
  // axis start, and its row stays empty; 25 degrees becomes 85. The comparison is strict, so
  // exactly 2000000 would still count as a temperature.
  for (int i = 0; i < 6; ++i) values[i] = (readings[i] > 2000000 ? -1000 : readings[i]) + 60;
  if (running) {
    // In shifted units this is 40 to 60 degrees, columns 276 to 317. Bars have to paint over it: a
    // bar of 45 degrees must still be teal at column 280, inside the zone.
    chart.yAxis()->addZone(100, 120, 0xF12727);
    chart.addBarLayer(values, 0x008080)->setBorderColor(0x008080, 1);
  } else {
    const double zeros[6] = {0, 0, 0, 0, 0, 0};
    // A stopped display ignores the readings and plots zeros in a blue used nowhere else in this
    // chart, so a search for blue can show that a zero bar leaves no pixel.
    chart.addBarLayer(zeros, 0x0000FF);
    chart.addText(185, 85, "No Data", "tahomabd.ttf", 18, 0x5C5C5C, Chart::Center);
  }
  return Render(chart, running ? "live-temperatures" : "live-temperatures-stopped");
}

TEST(LiveDisplays, TemperatureBarsZoneAndGrid) {
  // The last reading is just over the limit for a missing value; the others are ordinary
  // temperatures.
  const double readings[6] = {25, 30, 20, 45, 50, 2000001};
  const QImage image = Temperatures(true, readings);
  // Detector 25 degrees is 85 on the axis: its bar ends at column 75 + 85 / 120 * 242.
  EXPECT_EQ(Rgb(image, 240, 31), static_cast<uint32_t>(kTeal));
  // The bar ends at column 246, so columns 240 and 250 enclose its end and would catch a scale
  // that is off by a few degrees.
  EXPECT_NE(Rgb(image, 250, 31), static_cast<uint32_t>(kTeal));
  // Hd (Heater) at 45 degrees (105) ends in the red band above 40 (100), at column 286.
  EXPECT_EQ(Rgb(image, 280, 101), static_cast<uint32_t>(kTeal));
  EXPECT_EQ(Rgb(image, 290, 101), 0xF12727u) << "the band beyond the bar";
  // Row 90 is 20 + 140 * 3 / 6, the border between the third and fourth label slots, where the
  // default bar gap must leave the panel visible.
  EXPECT_EQ(Rgb(image, 250, 90), static_cast<uint32_t>(kPanel)) << "between two bars";
  // The grid line of -40 degrees runs up the chart while running.
  EXPECT_EQ(Rgb(image, 75 + 242 * 2 / 12, 44), 0x000000u);
  // Controller without a reading: nothing in its row.
  EXPECT_FALSE(AnyPixel(image, 76, 20 + 140 * 5 / 6 + 3, 200, 16, kTeal));
}

TEST(LiveDisplays, TemperaturesStoppedShowNoData) {
  const double readings[6] = {0, 0, 0, 0, 0, 0};
  const QImage image = Temperatures(false, readings);
  EXPECT_FALSE(AnyPixel(image, 0, 0, 327, 170, 0x0000FF)) << "zero bars draw nothing";
  EXPECT_TRUE(AnyPixel(image, 150, 75, 70, 20, 0x5C5C5C, 10)) << "No Data";
  EXPECT_EQ(Rgb(image, 115, 44), static_cast<uint32_t>(kPanel)) << "no grid";
}

TEST(LiveDisplays, LaserPowerMeterPointsAtTheValue) {
  // The lower end of the scale and a value inside it are both tried: 0 puts the pointer at column
  // 10, and 35 puts it at 10 + 105 = 115. Each value saves a picture under its own name.
  for (const double value : {0.0, 35.0}) {
    LinearMeter meter(320, 40, kPanel, Chart::Transparent, 0);
    meter.setMeter(10, 15, 300, 15, Chart::Top, false);
    meter.setLineWidth(1, 1, 1, 1);
    meter.setRail(0x008080, 2, 4);
    meter.setLabelStyle("normal", -1, Chart::TextColor, 0);
    meter.addZone(0, 100, 0xAABFAA, "");
    meter.setScale(0, 100, {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"});
    meter.addPointer(value, 0x008080, -1)->setShape(5);
    const QImage image = Render(meter, value == 0 ? "live-laser-0" : "live-laser-35");
    const int x = 10 + static_cast<int>(300 * value / 100);
    EXPECT_EQ(Rgb(image, x + 1, 27), static_cast<uint32_t>(kTeal)) << value;
    // Column 200 is about 67 percent less the left margin, roughly 63 on the scale. Both pointers
    // are far from it, so the zone colour must remain.
    EXPECT_EQ(Rgb(image, 200, 27), 0xAABFAAu) << value;
  }
}

TEST(LiveDisplays, DiskUsagePie) {
  PieChart chart(90, 90);
  chart.setBackground(kPanel, Chart::Transparent, 0);
  chart.setPieSize(45, 40, 36);
  // Only the ratio counts: 30000 of 40000 is three quarters. Sectors run clockwise from the top,
  // so the first covers all but the upper left quarter, and the second fills that one.
  const double data[] = {30000, 10000};  // used, free
  chart.setData(data);
  chart.setLabelStyle("tahoma.ttf", 8, Chart::Transparent);
  chart.addTitle(Chart::Bottom, "Drive C:", "tahoma.ttf", 8, Chart::TextColor, Chart::Transparent,
                 Chart::Transparent);
  chart.sector(0)->setColor(0x008080);
  chart.sector(1)->setColor(0xAABFAA);
  const QImage image = Render(chart, "live-disk");
  // With the centre at (45, 40), this point is 15 pixels left and 15 below it, about 21 from the
  // centre and well inside the radius of 36. The next check mirrors it above the centre.
  EXPECT_EQ(Rgb(image, 30, 55), static_cast<uint32_t>(kTeal)) << "used, three quarters";
  EXPECT_EQ(Rgb(image, 30, 25), 0xAABFAAu) << "free, the last quarter";
}

TEST(LiveDisplays, DetectorOutputBarsTouchWithARaisedEdge) {
  XYChart chart(620, 245);
  chart.setBackground(kPanel, Chart::Transparent, 0);
  chart.setPlotArea(60, 20, 550, 180, Chart::Transparent, -1, Chart::Transparent,
                    Chart::Transparent, Chart::Transparent);
  chart.setClipping(0);
  // The labels run from 3 to 30, which makes 28, and the values and colours below must have that
  // same count. Value i belongs to label i + 3.
  std::vector<std::string> labels;
  for (int i = 3; i <= 30; ++i) labels.push_back(std::to_string(i));
  chart.xAxis()->setLabels(labels);
  chart.xAxis()->setTitle("Detector Element", "", 8, Chart::TextColor);
  chart.yAxis()->setLinearScale(0, 2048, 0, 0);
  std::vector<double> values(28);
  // The values climb from 64 to 1792, so every bar has a different height, stays under the axis
  // top of 2048 and leaves panel to be seen above it.
  for (int i = 0; i < 28; ++i) values[i] = 64.0 * (i + 1);
  const std::vector<int> colors(28, 0x008080);
  BarLayer* layer = chart.addBarLayer(values, colors);
  // Touching bars divide the 550 columns without gaps, so bar i ends exactly at 60 + (i + 1) * 550
  // / 28. The check of the right edges depends on this.
  layer->setBarGap(Chart::TouchBar);
  // A border colour of -1 asks for a raised edge derived from the fill instead of one fixed
  // colour. For teal the lit side is halfway to white, 0x80C0C0, and the shaded side is half as
  // bright, 0x004040.
  layer->setBorderColor(-1, 1);
  chart.addText(320, 100, "Dummy Data", "tahomabd.ttf", 18, 0x5C5C5C, Chart::Center);
  const QImage image = Render(chart, "live-detector");

  // Bars near the left, in the middle and at the far right show that rounding does not add up
  // along the row. Bar 13 has its top at row 121, below the centred text, so the letters do not
  // disturb its samples.
  for (const int i : {5, 13, 27}) {
    const int centre = static_cast<int>(60 + (i + 0.5) * 550 / 28);
    const int top = static_cast<int>(std::lround(200 - values[i] / 2048 * 180));
    EXPECT_TRUE(Close(Rgb(image, centre, top), 0x80C0C0, 1)) << "lit top edge of bar " << i;
    EXPECT_EQ(Rgb(image, centre, top + 3), static_cast<uint32_t>(kTeal)) << "bar " << i;
    // The boundary belongs to the next bar, hence the minus one. For bar 27 this gives 60 + 550 -
    // 1 = 609, the last column of the plot area.
    const int right = static_cast<int>(std::lround(60 + (i + 1) * 550.0 / 28)) - 1;
    EXPECT_TRUE(Close(Rgb(image, right, top + 5), 0x004040, 1)) << "shaded right edge of bar " << i;
    EXPECT_EQ(Rgb(image, centre, top - 1), static_cast<uint32_t>(kPanel)) << "above bar " << i;
  }
  EXPECT_GT(InkCount(image, 270, 225, 100, 18, kPanel), 20) << "the axis title";
  EXPECT_TRUE(AnyPixel(image, 250, 88, 140, 24, 0x5C5C5C, 10)) << "Dummy Data";
}

TEST(LiveDisplays, HistoryAreaOverTheGrid) {
  XYChart chart(620, 250);
  chart.setBackground(kPanel, Chart::Transparent, 0);
  chart.setPlotArea(60, 20, 550, 180, Chart::Transparent, -1, Chart::Transparent, 0x808080,
                    0x808080);
  chart.setClipping(0);
  chart.xAxis()->setLinearScale(0, 300, 60, 0);
  chart.xAxis()->setTitle("Elapsed Time (Seconds)", "", 8, Chart::TextColor);
  // The five decades from 0.1 to 10000 share 180 rows, 36 each, which puts 100 at row 200 - 3 * 36
  // = 92.
  chart.yAxis()->setLogScale(0.1, 10000, 0, 0);
  chart.yAxis()->setTitle("Counts/sec", "", 8, Chart::TextColor);
  std::vector<double> counts;
  std::vector<double> ages;
  // Both vectors grow together because each count needs its age. The 151 points, two seconds
  // apart, reach from 0 to 300 and fill the whole axis.
  for (int i = 0; i <= 150; ++i) {
    counts.push_back(100);  // three decades above 0.1: row 200 - 3 / 5 * 180
    ages.push_back(i * 2.0);
  }
  // The top byte 0x40 makes both gradient colours a quarter transparent. Start and end differ only
  // in y, so the fill changes from row to row and has one colour along a row.
  AreaLayer* layer =
      chart.addAreaLayer(counts, chart.gradientColor(0, 0, 0, 255, 0x40FF8000, 0x40FFFFFF));
  layer->setBorderColor(0x008080, 0);
  layer->setXData(ages);
  const QImage image = Render(chart, "live-history");

  EXPECT_TRUE(AnyPixel(image, 400, 91, 1, 3, kTeal)) << "the line at 100 counts";
  EXPECT_EQ(Rgb(image, 60 + 110, 60), 0x808080u) << "grid line at 60 s above the area";
  // Under the area the grid shows through the part-transparent fill.
  const uint32_t under = Rgb(image, 60 + 110, 150);
  // Both samples lie on the grid column of 60 seconds, 60 + 60 / 300 * 550 = 170. Row 60 is above
  // the area's top at row 92 and row 150 is below it. A grid drawn over the fill would be plain
  // 0x808080 at both.
  EXPECT_NE(under, 0x808080u);
  EXPECT_LT(under & 0xFF, 0xC0u) << "darker than the fill beside it";
  EXPECT_GT(InkCount(image, 0, 60, 30, 100, kPanel), 20) << "the y axis title";
}

// ---------------------------------------------------------------- processing view

TEST(ProcessingView, DetectorBarsPartlyTransparentWithAlertTexts) {
  XYChart chart(670, 180, Chart::BackgroundColor, Chart::Transparent, 0);
  chart.setBackground(kPanel, Chart::Transparent, 0);
  chart.setPlotArea(60, 10, 590, 140, 0xFFFFFF, -1, 0x000000, 0x808080, Chart::Transparent);
  chart.setClipping(0);
  std::vector<std::string> labels;
  std::vector<double> values;
  // Labels 9 to 32 carry the values 100 to 2400, so the last bar is the tallest and stands far to
  // the right of the two alert texts.
  for (int i = 9; i <= 32; ++i) {
    labels.push_back(std::to_string(i));
    values.push_back(100.0 * (i - 8));
  }
  chart.xAxis()->setLabels(labels);
  chart.yAxis()->setLinearScale(0, 4100, 0, 0);
  const std::vector<int> colors(values.size(), 0x40008080);
  BarLayer* layer = chart.addBarLayer(values, colors);
  layer->setBarGap(Chart::TouchBar, 1.7E+308);
  layer->setBorderColor(-1, 1);
  chart.addText(355, 135, "Forced Digitization", "tahomabd.ttf", 14, 0xDD0000, Chart::Center, 0);
  chart.addText(350, 115, "CRC Error", "tahomabd.ttf", 14, 0xDD0000, Chart::Center, 0);
  const QImage image = Render(chart, "processing-detector");

  // 24 bars on 590 pixels; the last, 2400, ends at row 150 - 2400 / 4100 * 140.
  const int centre = static_cast<int>(60 + 23.5 * 590 / 24);
  const int top = static_cast<int>(std::lround(150 - 2400.0 / 4100 * 140));
  // Teal at a quarter transparency over white.
  EXPECT_TRUE(Close(Rgb(image, centre, top + 4), 0x40A0A0, 2))
      << std::hex << Rgb(image, centre, top + 4);
  EXPECT_EQ(Rgb(image, centre, top - 2), 0xFFFFFFu);
  EXPECT_TRUE(AnyPixel(image, 280, 126, 150, 18, 0xDD0000, 10)) << "Forced Digitization";
  EXPECT_TRUE(AnyPixel(image, 310, 107, 80, 16, 0xDD0000, 10)) << "CRC Error";
}

// Sample data for the history charts: 31 bins ten seconds apart, with one step in the rate and one
// gap in the laser. The four vectors stay equally long because a bin is one index across all of
// them.
struct History {
  // This member is initialised before the constructor body runs, so the loop there can already
  // count seconds from it.
  double start = Chart::chartTime(2007, 2, 19, 10, 0, 0);
  std::vector<double> times, rate, laser, head;
  History() {
    for (int i = 0; i <= 30; ++i) {
      times.push_back(start + 10.0 * i);
      // The rate jumps tenfold at bin 15, 150 seconds in, which gives the step line two levels to
      // be checked, one on either side.
      rate.push_back(i < 15 ? 100 : 1000);
      // Bin 7, at 70 seconds, has no laser value. Nothing may be drawn there, which differs from
      // drawing a zero.
      laser.push_back(i == 7 ? Chart::NoValue : 50);
      head.push_back(20);
    }
  }
  // The time axis shared by both charts: 300 s over columns 95 to 685.
  static int X(double seconds) { return static_cast<int>(95 + seconds / 300 * 590); }
};

// Adds the same shaded interval and four upright lines to either history chart. The interval from
// 100 to 160 seconds covers columns 291 to 409, and the two thicker lines stand at 200 and 250
// seconds, columns 488 and 586.
void ShadeAndMark(XYChart& chart, const History& h) {
  const double off = h.start + 100;
  const double on = h.start + 160;
  chart.xAxis()->addMark(off, kZoneEdge, "", "", 8);
  chart.xAxis()->addMark(on, kZoneEdge, "", "", 8);
  // The edge marks are added before the zone, yet their colour is expected at column 291. The zone
  // therefore has to stay beneath the marks whatever the order of these calls.
  chart.xAxis()->addZone(off, on, kZone);
  chart.xAxis()->addMark(h.start + 200, 0xFF0000, "", "", 8)->setLineWidth(2);
  chart.xAxis()->addMark(h.start + 250, 0x590000, "", "", 8)->setLineWidth(2);
}

void TimeAxis(XYChart& chart, const History& h) {
  // The scale runs from the first bin to the last without a margin, which is what makes History::X
  // give the right column. The times must not be empty, since front and back are read.
  chart.xAxis()->setDateScale(h.times.front(), h.times.back(), 0, 0);
  chart.xAxis()->setLabelFormat("{value|hh:nn:ss}");
}

TEST(ProcessingView, CountRateHistory) {
  const History h;
  XYChart chart(750, 200);
  chart.setBackground(kPanel, Chart::Transparent, 0);
  chart.setPlotArea(95, 10, 590, 170, 0xFFFFFF, -1, 0x000000, 0x808080, 0x808080);
  chart.setClipping(0);
  TimeAxis(chart, h);
  // Five decades on 170 rows are 34 rows each, the basis for the two row numbers checked below.
  chart.yAxis()->setLogScale(0.1, 10000, 0, Chart::LogTick);
  chart.yAxis()->setTitle("Counts/sec", "", 8, Chart::TextColor);
  chart.yAxis()->setColors(kRate, kRate, kRate, kRate);
  StepLineLayer* rate = chart.addStepLineLayer(h.rate, kRate);
  rate->setLineWidth(3);
  rate->setXData(h.times);
  ShadeAndMark(chart, h);
  const QImage image = Render(chart, "processing-rate");

  // 100 counts lie at row 180 - 3 / 5 * 170 = 78, 1000 at row 44.
  EXPECT_TRUE(AnyPixel(image, History::X(50), 77, 1, 3, kRate)) << "100 before the step";
  EXPECT_TRUE(AnyPixel(image, History::X(270), 43, 1, 3, kRate)) << "1000 after it";
  // Row 150 is far below the curve at rows 78 and 44, so this row shows only the background, the
  // zone and the marks. Column 350 is about 130 seconds, inside the shaded interval.
  EXPECT_EQ(Rgb(image, 350, 150), static_cast<uint32_t>(kZone)) << "data saving off";
  EXPECT_EQ(Rgb(image, History::X(100), 150), static_cast<uint32_t>(kZoneEdge));
  EXPECT_EQ(Rgb(image, History::X(200), 150), 0xFF0000u) << "the particle";
  EXPECT_EQ(Rgb(image, History::X(250), 150), 0x590000u) << "the range end";
  EXPECT_EQ(Rgb(image, 95, 150), static_cast<uint32_t>(kRate)) << "the axis in the rate colour";
  // A label is expected under the one-minute position, column 213. Its pixels are counted, not
  // read, because glyph shapes depend on the font.
  EXPECT_GT(InkCount(image, History::X(60) - 20, 183, 40, 14, kPanel), 8) << "10:01:00";
}

TEST(ProcessingView, HousekeepingHistoryWithThreeAxes) {
  History h;
  XYChart chart(750, 120);
  chart.setBackground(kPanel, Chart::Transparent, 0);
  chart.setPlotArea(95, 10, 590, 90, 0xFFFFFF, -1, 0x000000, Chart::Transparent, 0x808080);
  chart.setClipping(0);
  TimeAxis(chart, h);
  chart.yAxis()->setLinearScale(0, 100, 20, 0);
  chart.yAxis()->setTitle("Laser (mW)", "", 8, Chart::TextColor);
  chart.yAxis()->setColors(kLaser, kLaser, kLaser, kLaser);
  chart.yAxis2()->setLinearScale(-40, 40, 10, 0);
  chart.yAxis2()->setTitle("Head T (C)", "", 8, Chart::TextColor);
  chart.yAxis2()->setColors(kHead, kHead, kHead, kHead);
  // The extra axis stands 55 pixels left of the plot area, at column 95 - 55 = 40, leaving room
  // for the labels of the laser axis between them.
  Axis* gain = chart.addAxis(Chart::Left, 55);
  gain->setTitle("PMT Gain", "", 8, Chart::TextColor);
  gain->setLinearScale(0, 300, 50, 0);
  gain->setColors(kSupply, kSupply, kSupply, kSupply);
  ShadeAndMark(chart, h);

  LineLayer* laser = chart.addLineLayer();
  laser->addDataSet(h.laser, kLaser)
      ->setDataSymbol(Chart::CircleSymbol, 6, Chart::Transparent, kLaser, 1);
  // A line width of zero leaves only the symbols. A joining line would run through the missing bin
  // and hide the gap.
  laser->setLineWidth(0);
  laser->setXData(h.times);
  // Each layer is tied to its own axis. Without that the head temperature and the gain would be
  // placed by the laser's 0 to 100 scale and end up at wrong rows.
  laser->setUseYAxis(chart.yAxis());
  LineLayer* head = chart.addLineLayer();
  head->addDataSet(h.head, kHead)
      ->setDataSymbol(Chart::TriangleSymbol, 6, Chart::Transparent, kHead, 1);
  head->setLineWidth(0);
  head->setXData(h.times);
  head->setUseYAxis2(true);
  // A step line holds each value until the next time, so the third point repeats 200 merely to
  // carry the line to the end of the axis.
  const double gainTimes[] = {h.start, h.start + 150, h.times.back()};
  const double gains[] = {100, 200, 200};
  StepLineLayer* steps = chart.addStepLineLayer(gains, kSupply);
  steps->setLineWidth(2);
  steps->setXData(gainTimes);
  steps->setUseYAxis(gain);
  const QImage image = Render(chart, "processing-housekeeping");

  // Laser 50 mW at row 100 - 45 = 55: a circle of 6 pixels at each bin, none at the gap.
  const int bin5 = History::X(50);
  // The circle has a transparent fill, so its middle shows no laser colour. The search covers the
  // left rim, about three pixels from the bin's column 193.
  EXPECT_TRUE(AnyPixel(image, bin5 - 4, 54, 3, 3, kLaser, 80)) << "circle edge";
  // The window covers the whole place of a symbol at 70 seconds. Bins are almost 20 columns apart,
  // so the neighbouring circles cannot reach into it.
  EXPECT_FALSE(AnyPixel(image, History::X(70) - 3, 52, 7, 7, kLaser, 80))
      << "no reading, no symbol";
  // Head 20 degrees at row 100 - 60 / 80 * 90 = 32.5: triangles.
  EXPECT_TRUE(AnyPixel(image, bin5 - 4, 28, 9, 9, kHead, 80)) << "triangle";
  // Gain 100 at row 70 until 150 s, then 200 at row 40.
  EXPECT_TRUE(AnyPixel(image, History::X(60), 69, 1, 3, kSupply));
  EXPECT_TRUE(AnyPixel(image, History::X(230), 39, 1, 3, kSupply));
  EXPECT_EQ(Rgb(image, 40, 50), static_cast<uint32_t>(kSupply)) << "the added axis";
  EXPECT_EQ(Rgb(image, 684, 50), static_cast<uint32_t>(kHead)) << "the right axis";
  EXPECT_EQ(Rgb(image, 350, 95), static_cast<uint32_t>(kZone));
}

TEST(ProcessingView, HistoryWithoutAFlightShowsEmptyAxes) {
  XYChart chart(750, 120);
  chart.setBackground(kPanel, Chart::Transparent, 0);
  chart.setPlotArea(95, 10, 590, 90, 0xFFFFFF, -1, 0x000000, Chart::Transparent,
                    Chart::Transparent);
  chart.setClipping(0);
  // With no flight there are no times, so the axis gets the dummy range 0 to 1. NoValue as the
  // tick step suppresses its labels, as the empty strip below the plot confirms.
  chart.xAxis()->setDateScale(0, 1, Chart::NoValue, 0);
  chart.yAxis()->setLinearScale(0, 2000, 0, 0);
  chart.yAxis()->setTitle("Laser (un-calib)", "", 8, Chart::TextColor);
  chart.yAxis2()->setLinearScale(0, 40, 10, 0);
  chart.yAxis2()->setTitle("Head T (C)", "", 8, Chart::TextColor);
  Axis* added = chart.addAxis(Chart::Left, 55);
  added->setTitle("", "", 8, Chart::TextColor);
  added->setLinearScale(0, 1, 0.2, 0);
  const QImage image = Render(chart, "processing-housekeeping-empty");
  EXPECT_EQ(InkCount(image, 95, 102, 590, 18, kPanel), 0) << "no time labels";
  // The window begins one pixel inside the plot area on each side to leave out the black frame.
  EXPECT_EQ(InkCount(image, 96, 11, 588, 88, 0xFFFFFF), 0) << "no grid, no data";
  std::vector<std::string> addedLabels;
  for (const auto& t : added->ticks()) addedLabels.push_back(t.label);
  // The labels share one decimal place, so the ends read 0.0 and 1.0 and not 0 and 1.
  EXPECT_EQ(addedLabels, (std::vector<std::string>{"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}));
}

}  // namespace
