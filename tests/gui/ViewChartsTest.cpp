// Every chart the live displays and the processing view draw, built here with the calls and
// values those views make, rendered once each and saved for a person to look at. The checks
// are on what shows: bars, zones, symbols, lines and texts at the places their values give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "GuiTestSupport.h"
#include "common/TestSupport.h"
#include "flightdata/FlightHistory.h"
#include "flightdata/KRDFormat.h"
#include "flightdata/KRDRead.h"
#include "flightdata/KrdFixture.h"
#include "gui/charts/Chart.h"
#include "gui/charts/LinearMeter.h"
#include "gui/charts/PieChart.h"
#include "gui/charts/XYChart.h"
#include "gui/views/LiveCharts.h"
#include "gui/views/ProcessingCharts.h"
#include "gui/widgets/ChartBitmap.h"
#include "platform/Time.h"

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

// The temperature chart lies on its side: rows are the six sensors, 140 / 6 pixels each from
// row 20, columns the value axis, 0 to 120 over the 242 pixels from column 75.
int TemperatureRow(int sensor) { return static_cast<int>(20 + (sensor + 0.5) * 140 / 6); }
int TemperatureColumn(double axisValue) { return static_cast<int>(75 + axisValue / 120 * 242); }

TEST(LiveDisplays, TemperatureBarsZoneAndGrid) {
  // Detector, Laser, Hd (Ambient), Hd (Heater), FPGA, Controller.
  const double readings[6] = {25, 2000000, 2000001, 45, -60, 0};
  const auto chart = BuildTemperatureChart(readings, true);
  const QImage image = Render(*chart, "live-temperatures");

  // Detector 25 degrees is 85 on the axis: its bar ends at column 75 + 85 / 120 * 242 = 246.
  const int detector = TemperatureRow(0);
  EXPECT_EQ(Rgb(image, 200, detector), static_cast<uint32_t>(kTeal));
  EXPECT_EQ(Rgb(image, 244, detector), static_cast<uint32_t>(kTeal));
  EXPECT_EQ(Rgb(image, 247, detector), static_cast<uint32_t>(kPanel));
  // The red band from +40 degrees (column 277) to the end, crossed by the grid lines of +40
  // and +50 (columns 276 and 296).
  EXPECT_EQ(Rgb(image, 278, detector), 0xF12727u);
  EXPECT_EQ(Rgb(image, 305, detector), 0xF12727u);
  EXPECT_EQ(Rgb(image, 296, detector), 0x000000u) << "grid over the band";
  EXPECT_EQ(Rgb(image, 270, detector), static_cast<uint32_t>(kPanel)) << "below +40";
  // The grid line of -40 degrees runs up the chart while running.
  EXPECT_EQ(Rgb(image, TemperatureColumn(20), 44), 0x000000u);

  // Exactly 2000000 keeps its value: far beyond the axis, the bar fills its whole row.
  const int laser = TemperatureRow(1);
  EXPECT_EQ(Rgb(image, 100, laser), static_cast<uint32_t>(kTeal));
  EXPECT_EQ(Rgb(image, 290, laser), static_cast<uint32_t>(kTeal)) << "over the red band";
  EXPECT_EQ(Rgb(image, 312, laser), static_cast<uint32_t>(kTeal));

  // Above 2000000 is no reading: -1000 lies off the axis and nothing shows in the row.
  const int ambient = TemperatureRow(2);
  EXPECT_FALSE(AnyPixel(image, 76, ambient - 8, 240, 17, kTeal, 40));
  EXPECT_EQ(Rgb(image, 300, ambient), 0xF12727u) << "the band shows through";

  // Hd (Heater) at 45 degrees (105) ends in the red band, at column 286.
  const int heater = TemperatureRow(3);
  EXPECT_EQ(Rgb(image, 280, heater), static_cast<uint32_t>(kTeal));
  EXPECT_EQ(Rgb(image, 290, heater), 0xF12727u) << "the band beyond the bar";
  EXPECT_EQ(Rgb(image, 250, (detector + laser) / 2), static_cast<uint32_t>(kPanel))
      << "between two bars";

  // FPGA at -60 degrees is 0 on the axis: an empty bar.
  EXPECT_FALSE(AnyPixel(image, 76, TemperatureRow(4) - 8, 190, 17, kTeal, 40));
  // Controller at 0 degrees is 60: half the axis, to column 196.
  const int controller = TemperatureRow(5);
  EXPECT_EQ(Rgb(image, 190, controller), static_cast<uint32_t>(kTeal));
  EXPECT_EQ(Rgb(image, 200, controller), static_cast<uint32_t>(kPanel));
  EXPECT_FALSE(AnyPixel(image, 150, 75, 70, 20, 0x5C5C5C, 10)) << "no No Data while running";
}

TEST(LiveDisplays, TemperaturesStoppedShowNoData) {
  const double readings[6] = {25, 30, 20, 45, 50, 55};
  const auto chart = BuildTemperatureChart(readings, false);
  const QImage image = Render(*chart, "live-temperatures-stopped");
  // Six bars of 0 in blue: empty, whatever the readings.
  EXPECT_FALSE(AnyPixel(image, 0, 0, 327, 170, 0x0000FF)) << "zero bars draw nothing";
  EXPECT_FALSE(AnyPixel(image, 76, 21, 240, 138, kTeal, 40)) << "no readings drawn";
  EXPECT_TRUE(AnyPixel(image, 150, 75, 70, 20, 0x5C5C5C, 10)) << "No Data";
  EXPECT_GT(InkCount(image, 140, 78, 90, 16, kPanel), 30) << "No Data";
  EXPECT_EQ(Rgb(image, 115, 44), static_cast<uint32_t>(kPanel)) << "no grid";
  EXPECT_EQ(Rgb(image, 300, TemperatureRow(0)), static_cast<uint32_t>(kPanel)) << "no red band";
  EXPECT_EQ(Rgb(image, 200, 20), 0x000000u) << "the plot edge stays";
}

TEST(LiveDisplays, LaserPowerMeterPointsAtTheValue) {
  struct Case {
    double milliwatts;
    bool running;
    int column;  // 10 + 300 * value / 100
  };
  for (const Case& c :
       {Case{0, true, 10}, Case{35, true, 115}, Case{100, true, 310}, Case{35, false, 10}}) {
    const auto meter = BuildLaserPowerChart(c.milliwatts, c.running);
    const std::string name = "live-laser-" + std::to_string(static_cast<int>(c.milliwatts)) +
                             (c.running ? "" : "-stopped");
    const QImage image = Render(*meter, name);
    SCOPED_TRACE(name);
    // The pointer's tip is on the scale at row 15; 12 rows down it is 7 pixels wide.
    EXPECT_EQ(Rgb(image, c.column, 27), static_cast<uint32_t>(kTeal));
    EXPECT_EQ(Rgb(image, 200, 27), 0xAABFAAu) << "the zone";
    EXPECT_EQ(Rgb(image, 200, 19), static_cast<uint32_t>(kTeal)) << "the rail";
    EXPECT_EQ(Rgb(image, 200, 35), static_cast<uint32_t>(kPanel)) << "below the meter";
    if (c.column != 115) {
      EXPECT_EQ(Rgb(image, 115, 27), 0xAABFAAu) << "no pointer at 35";
    }
  }
}

TEST(LiveDisplays, DiskUsagePieSectors) {
  // The pie's centre is (45, 40); the used space runs clockwise from twelve o'clock.
  struct Case {
    const char* name;
    double freeMB, totalMB;
    const char* drive;
    uint32_t topRight, bottomRight, bottomLeft, topLeft;
  };
  const Case cases[] = {
      {"live-disk", 10000, 40000, "C:", kTeal, kTeal, kTeal, 0xAABFAA},
      {"live-disk-half", 20000, 40000, "D:", kTeal, kTeal, 0xAABFAA, 0xAABFAA},
      {"live-disk-full", 0, 40000, "C:", kTeal, kTeal, kTeal, kTeal},
      // More free than in total is no used space at all, never a wrapped huge one.
      {"live-disk-odd", 50000, 40000, "C:", 0xAABFAA, 0xAABFAA, 0xAABFAA, 0xAABFAA},
      // No data drive: a grey pie whatever the figures.
      {"live-disk-nodrive", 10000, 40000, "", 0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0},
  };
  for (const Case& c : cases) {
    const auto chart = BuildDiskUsageChart(c.freeMB, c.totalMB, c.drive);
    const QImage image = Render(*chart, c.name);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Rgb(image, 60, 25), c.topRight);
    EXPECT_EQ(Rgb(image, 60, 55), c.bottomRight);
    EXPECT_EQ(Rgb(image, 30, 55), c.bottomLeft);
    EXPECT_EQ(Rgb(image, 30, 25), c.topLeft);
    EXPECT_EQ(Rgb(image, 5, 5), static_cast<uint32_t>(kPanel));
    // The title "Drive " and the drive under the pie, which ends at row 76.
    const int titleInk = InkCount(image, 0, 78, 90, 12, kPanel);
    if (std::string(c.drive).empty()) {
      EXPECT_EQ(titleInk, 0) << "a blank title";
    } else {
      EXPECT_GT(titleInk, 20) << "Drive " << c.drive;
    }
    // Sector labels are drawn in a transparent colour: nothing around the pie but the title.
    int labelInk = 0;
    for (int y = 0; y < 76; ++y) {
      for (int x = 0; x < 90; ++x) {
        const double dx = x - 45;
        const double dy = y - 40;
        if (dx * dx + dy * dy > 38.0 * 38.0) labelInk += InkCount(image, x, y, 1, 1, kPanel);
      }
    }
    EXPECT_EQ(labelInk, 0);
  }
}

// The detector chart: bar i over columns 60 + i * 550 / 28 onwards, values up from row 200 over
// 180 rows.
int DetectorCentre(int i) { return static_cast<int>(60 + (i + 0.5) * 550 / 28); }

// Whether a bar's top lies at `top`: its lit edge there, teal under it and the panel above.
void ExpectBarTop(const QImage& image, int i, int top) {
  const int x = DetectorCentre(i);
  EXPECT_TRUE(Close(Rgb(image, x, top), 0x80C0C0, 1)) << "lit top edge of bar " << i;
  EXPECT_EQ(Rgb(image, x, top + 3), static_cast<uint32_t>(kTeal)) << "bar " << i;
  if (top > 20) {
    EXPECT_EQ(Rgb(image, x, top - 2), static_cast<uint32_t>(kPanel)) << "above bar " << i;
  }
}

TEST(LiveDisplays, DetectorOutputBarsTouchWithARaisedEdge) {
  double values[28];
  for (int i = 0; i < 28; ++i) values[i] = 64.0 * (i + 1);
  CHARTSETTINGS settings{1, 0, 0, 0.0, 2500.0};
  const auto chart = BuildDetectorChart(values, true, true, settings);
  const QImage image = Render(*chart, "live-detector");

  for (const int i : {5, 13, 27}) {
    const int top = static_cast<int>(std::lround(200 - values[i] / 2048 * 180));
    ExpectBarTop(image, i, top);
    const int right = static_cast<int>(std::lround(60 + (i + 1) * 550.0 / 28)) - 1;
    EXPECT_TRUE(Close(Rgb(image, right, top + 5), 0x004040, 1)) << "shaded right edge of bar " << i;
  }
  EXPECT_GT(InkCount(image, 270, 225, 100, 18, kPanel), 20) << "the axis title";
  EXPECT_TRUE(AnyPixel(image, 250, 88, 140, 24, 0x5C5C5C, 10)) << "Dummy Data";
  EXPECT_EQ(settings.dMax, 2500.0) << "max-scale leaves the record alone";
}

TEST(LiveDisplays, DetectorScaleFromTheSettings) {
  // Element 16 (index 13) reads 1024, the others 512.
  double values[28];
  for (int i = 0; i < 28; ++i) values[i] = i == 13 ? 1024 : 512;

  {
    // Max-scale: the axis ends at 2048 whatever dMax holds; 1024 is halfway, row 110.
    CHARTSETTINGS settings{1, 0, 0, 0.0, 500.0};
    const auto chart = BuildDetectorChart(values, true, false, settings);
    const QImage image = Render(*chart, "live-detector-max");
    ExpectBarTop(image, 13, 110);
    ExpectBarTop(image, 5, 155);
    EXPECT_EQ(chart->yAxis()->upper(), 2048);
    EXPECT_EQ(settings.dMax, 500.0);
    EXPECT_FALSE(AnyPixel(image, 250, 88, 140, 24, 0x5C5C5C, 10)) << "real data: no text";
  }
  {
    // Auto-scale: the axis ends at the largest value, which the record receives.
    CHARTSETTINGS settings{1, 0, 1, 0.0, 2500.0};
    const auto chart = BuildDetectorChart(values, true, false, settings);
    const QImage image = Render(*chart, "live-detector-auto");
    ExpectBarTop(image, 13, 20);
    ExpectBarTop(image, 5, 110);
    EXPECT_EQ(chart->yAxis()->upper(), 1024);
    EXPECT_EQ(settings.dMax, 1024.0);
  }
  {
    // Log scale from dMin 1 to 2048: 1024 is 10 of 11 decades of two up, row 36.
    CHARTSETTINGS settings{1, 1, 0, 1.0, 2500.0};
    const auto chart = BuildDetectorChart(values, true, false, settings);
    const QImage image = Render(*chart, "live-detector-log");
    EXPECT_TRUE(chart->yAxis()->isLog());
    ExpectBarTop(image, 13, 36);
    ExpectBarTop(image, 5, 53);  // 512: 9 of 11, row 200 - 180 * 9 / 11
  }
  {
    // Auto-scale over all zeros: the axis is given 0 to 0 and the record keeps 1 as its top.
    const double zeros[28] = {};
    CHARTSETTINGS settings{1, 0, 1, 0.0, 2500.0};
    const auto chart = BuildDetectorChart(zeros, true, false, settings);
    const QImage image = Render(*chart, "live-detector-zeros");
    EXPECT_EQ(settings.dMax, 1.0);
    EXPECT_EQ(chart->yAxis()->lower(), 0);
    EXPECT_FALSE(AnyPixel(image, 60, 20, 550, 181, kTeal, 60)) << "no bars";
  }
}

TEST(LiveDisplays, DetectorStoppedShowsNoData) {
  double values[28];
  for (int i = 0; i < 28; ++i) values[i] = 1000;
  CHARTSETTINGS settings{1, 0, 1, 0.0, 2500.0};
  const auto chart = BuildDetectorChart(values, false, true, settings);
  const QImage image = Render(*chart, "live-detector-stopped");
  EXPECT_FALSE(AnyPixel(image, 60, 20, 550, 181, kTeal, 60)) << "no bars";
  EXPECT_TRUE(AnyPixel(image, 270, 90, 100, 20, 0x5C5C5C, 10)) << "No Data";
  // "No Data" is narrower than "Dummy Data", which would reach column 260.
  EXPECT_FALSE(AnyPixel(image, 255, 88, 15, 24, 0x5C5C5C, 60));
  EXPECT_EQ(settings.dMax, 1000.0) << "auto-scale still follows the values";
}

// The history of `n` bins two seconds apart, newest first, and the view's kept state.
struct HistoryFixture {
  std::vector<double> counts;
  std::vector<double> ages;
  int points = 0;
  std::vector<double> plot = std::vector<double>(kHistoryPlotLength, 0.0);

  void Fill(int n, double newer, double older = -1, int split = 0) {
    counts.assign(n, 0);
    ages.assign(n, 0);
    for (int i = 0; i < n; ++i) {
      counts[i] = (older < 0 || i < split) ? newer : older;
      ages[i] = 2.0 * i;
    }
  }
  std::unique_ptr<XYChart> Draw(const CHARTSETTINGS& settings, bool countMode = true,
                                double scale = 1.0, bool running = true, bool dummy = false) {
    return BuildHistoryChart(static_cast<int>(counts.size()), counts.data(), ages.data(), scale,
                             running, dummy, countMode, settings, points,
                             std::span<double, kHistoryPlotLength>(plot.data(), plot.size()));
  }
};

// History columns: age 0 at column 60, 300 s at 610. Rows: 200 at the bottom, 20 at the top.
int HistoryColumn(double age) { return static_cast<int>(60 + age / 300 * 550); }

// The colour of the history's fill at a row: orange at row 0 to white at row 255, at three
// quarters over what lies beneath.
uint32_t HistoryFill(int y, uint32_t beneath = kPanel) {
  const double t = (y + 0.5) / 255.0;
  const double opacity = (255 - 0x40) / 255.0;
  const double gradient[3] = {255, 128 + 127 * t, 255 * t};
  const double under[3] = {static_cast<double>(beneath >> 16),
                           static_cast<double>((beneath >> 8) & 0xFF),
                           static_cast<double>(beneath & 0xFF)};
  uint32_t expected = 0;
  for (int i = 0; i < 3; ++i) {
    expected = (expected << 8) |
               static_cast<uint32_t>(gradient[i] * opacity + under[i] * (1 - opacity) + 0.5);
  }
  return expected;
}

TEST(LiveDisplays, HistoryAreaOverTheGrid) {
  HistoryFixture h;
  // Newest 75 bins (under 150 s) at 1000 counts, the older at 100.
  h.Fill(151, 1000, 100, 75);
  const CHARTSETTINGS countDefaults{1, 1, 0, 0.1, 10000.0};
  const auto chart = h.Draw(countDefaults);
  const QImage image = Render(*chart, "live-history");

  // Log 0.1 to 10000, five decades over 180 rows: 1000 at row 56, 100 at row 92. The newest
  // point is on the left.
  EXPECT_TRUE(AnyPixel(image, HistoryColumn(100), 55, 1, 3, kTeal)) << "1000 counts, young";
  EXPECT_TRUE(AnyPixel(image, HistoryColumn(250), 91, 1, 3, kTeal)) << "100 counts, old";
  EXPECT_FALSE(AnyPixel(image, HistoryColumn(250), 40, 1, 45, kTeal)) << "nothing above 100";
  EXPECT_EQ(Rgb(image, HistoryColumn(60), 40), 0x808080u) << "grid line at 60 s above the area";
  EXPECT_EQ(Rgb(image, 300, 40), static_cast<uint32_t>(kPanel)) << "above the area";
  // The gradient fill, partly transparent, between the grid lines.
  for (const int y : {70, 110, 150, 190}) {
    EXPECT_TRUE(Close(Rgb(image, 300, y), HistoryFill(y), 4))
        << "row " << y << std::hex << " got " << Rgb(image, 300, y) << " expected "
        << HistoryFill(y);
  }
  // Under the area the grid shows through the fill.
  EXPECT_TRUE(Close(Rgb(image, HistoryColumn(60), 150), HistoryFill(150, 0x808080), 4))
      << std::hex << Rgb(image, HistoryColumn(60), 150);
  EXPECT_GT(InkCount(image, 0, 60, 30, 100, kPanel), 20) << "the y axis title";
  EXPECT_GT(InkCount(image, 270, 225, 100, 18, kPanel), 20) << "the x axis title";
  EXPECT_FALSE(AnyPixel(image, 250, 88, 140, 24, 0x5C5C5C, 10)) << "no text";
  EXPECT_EQ(h.points, 151);
  EXPECT_EQ(h.plot[0], 1000);
  EXPECT_EQ(h.plot[150], 100);
}

TEST(LiveDisplays, HistoryYAxisBounds) {
  struct Case {
    const char* name;
    CHARTSETTINGS settings;
    bool countMode;
    bool havePrevious;  // a drawing of 100 counts before this one
    bool log;
    double lower, upper;
  };
  const Case cases[] = {
      // Log alone: fixed bounds by the mode, the record's own ignored.
      {"log-count", {1, 1, 0, 5, 50}, true, true, true, 0.1, 10000},
      {"log-conc", {1, 1, 0, 5, 50}, false, true, true, 0.01, 1000},
      // Log with auto-scale: linear from 0.01 to the largest value plotted before.
      {"log-auto", {1, 1, 1, 5, 50}, true, true, false, 0.01, 100},
      // Auto-scale alone: linear from 0.1.
      {"auto", {1, 0, 1, 5, 50}, false, true, false, 0.1, 100},
      // Nothing plotted yet: the record's bounds, linear even with a log scale asked.
      {"log-auto-first", {1, 1, 1, 0.01, 1000}, true, false, false, 0.01, 1000},
      // Neither: the record's bounds.
      {"linear", {1, 0, 0, 5, 500}, true, true, false, 5, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryFixture h;
    if (c.havePrevious) {
      h.Fill(10, 100);
      h.Draw(c.settings, c.countMode);
    }
    // This drawing plots 50 counts a second.
    h.Fill(10, 50);
    const auto chart = h.Draw(c.settings, c.countMode);
    const QImage image = Render(*chart, std::string("live-history-") + c.name);
    EXPECT_EQ(chart->yAxis()->isLog(), c.log);
    EXPECT_DOUBLE_EQ(chart->yAxis()->lower(), c.lower);
    EXPECT_DOUBLE_EQ(chart->yAxis()->upper(), c.upper);
    // The line at 50, as the axis places it.
    const double fraction = c.log ? std::log10(50 / c.lower) / std::log10(c.upper / c.lower)
                                  : (50 - c.lower) / (c.upper - c.lower);
    const int row = static_cast<int>(std::lround(200 - fraction * 180));
    EXPECT_TRUE(AnyPixel(image, HistoryColumn(5), row - 1, 1, 3, kTeal)) << "row " << row;
  }
}

TEST(LiveDisplays, HistoryConcentrationUsesTheEngineScale) {
  HistoryFixture h;
  h.Fill(20, 1000);
  // 1000 particles a bin at 0.01 per count: 10 per cubic cm, 3 of 5 decades up from 0.01.
  const auto chart = h.Draw(CHARTSETTINGS{1, 1, 0, 0.01, 1000.0}, false, 0.01);
  const QImage image = Render(*chart, "live-history-conc");
  EXPECT_TRUE(AnyPixel(image, HistoryColumn(10), 91, 1, 3, kTeal));
  EXPECT_DOUBLE_EQ(h.plot[0], 10);
}

TEST(LiveDisplays, HistoryAutoScaleFollowsThePreviousDrawing) {
  HistoryFixture h;
  const CHARTSETTINGS autoScale{1, 0, 1, 0.1, 10000.0};
  // The axis takes its range when the chart is rendered.
  auto renderedTop = [](const std::unique_ptr<XYChart>& chart) {
    ChartToBitmap(chart.get());
    return chart->yAxis()->upper();
  };
  h.Fill(10, 100);
  EXPECT_DOUBLE_EQ(renderedTop(h.Draw(autoScale)), 10000) << "first drawing: the record's";
  h.Fill(10, 1000);
  const auto second = h.Draw(autoScale);
  const QImage image = Render(*second, "live-history-auto-previous");
  EXPECT_DOUBLE_EQ(second->yAxis()->upper(), 100);
  // 1000 lies above an axis that ends at 100: the fill reaches the top, clipped there.
  EXPECT_TRUE(Close(Rgb(image, 62, 21), HistoryFill(21), 4));
  EXPECT_EQ(Rgb(image, 62, 18), static_cast<uint32_t>(kPanel)) << "clipped at the plot area";
  h.Fill(10, 50);
  EXPECT_DOUBLE_EQ(renderedTop(h.Draw(autoScale)), 1000);
}

TEST(LiveDisplays, HistoryStopsGrowingPastThreeHundredSeconds) {
  HistoryFixture h;
  const CHARTSETTINGS countDefaults{1, 1, 0, 0.1, 10000.0};
  h.Fill(151, 100);  // the oldest bin is 300 s old
  h.Draw(countDefaults);
  EXPECT_EQ(h.points, 151);
  for (const int n : {152, 200, 5400}) {
    h.Fill(n, 100);
    const auto chart = h.Draw(countDefaults);
    EXPECT_EQ(h.points, 151) << n;
    if (n == 5400) {
      const QImage image = Render(*chart, "live-history-long");
      EXPECT_TRUE(AnyPixel(image, HistoryColumn(290), 91, 1, 3, kTeal));
    }
  }
  // A fresh acquisition starts counting again.
  h.Fill(3, 100);
  h.Draw(countDefaults);
  EXPECT_EQ(h.points, 3);
  // Not running leaves the count as it is.
  h.Fill(100, 100);
  h.Draw(countDefaults, true, 1.0, false);
  EXPECT_EQ(h.points, 3);
}

TEST(LiveDisplays, HistoryWithoutDataOrStopped) {
  const CHARTSETTINGS countDefaults{1, 1, 0, 0.1, 10000.0};
  {
    // Before the engine's first update its arrays are null: nothing plotted, no text.
    int points = 7;
    std::vector<double> plot(kHistoryPlotLength, 0.0);
    const auto chart =
        BuildHistoryChart(0, nullptr, nullptr, 0.0, true, true, true, countDefaults, points,
                          std::span<double, kHistoryPlotLength>(plot.data(), plot.size()));
    const QImage image = Render(*chart, "live-history-empty");
    EXPECT_FALSE(AnyPixel(image, 60, 20, 550, 181, kTeal, 60));
    EXPECT_FALSE(AnyPixel(image, 250, 88, 140, 24, 0x5C5C5C, 10)) << "no Dummy Data";
    EXPECT_EQ(Rgb(image, HistoryColumn(60), 150), 0x808080u) << "the grid while running";
    EXPECT_EQ(points, 7);
  }
  {
    HistoryFixture h;
    h.Fill(10, 100);
    const auto chart = h.Draw(countDefaults, true, 1.0, true, true);
    const QImage image = Render(*chart, "live-history-dummy");
    EXPECT_TRUE(AnyPixel(image, 250, 88, 140, 24, 0x5C5C5C, 10)) << "Dummy Data";
  }
  {
    HistoryFixture h;
    h.Fill(10, 100);
    const auto chart = h.Draw(countDefaults, true, 1.0, false, true);
    const QImage image = Render(*chart, "live-history-stopped");
    EXPECT_FALSE(AnyPixel(image, 60, 20, 550, 181, kTeal, 60)) << "nothing plotted";
    EXPECT_TRUE(AnyPixel(image, 270, 90, 100, 20, 0x5C5C5C, 10)) << "No Data";
    EXPECT_FALSE(AnyPixel(image, 255, 88, 15, 24, 0x5C5C5C, 60)) << "not Dummy Data";
    EXPECT_EQ(Rgb(image, HistoryColumn(60), 150), static_cast<uint32_t>(kPanel)) << "no grid";
    EXPECT_EQ(h.points, 0);
  }
}

// ---------------------------------------------------------------- processing view
// The processing view's charts come from its chart functions; the particles, flights and
// histories they show are made here, by hand or through the flight-data library.

constexpr int kWhite = 0xFFFFFF;
constexpr int kAlert = 0xDD0000;
constexpr int kGreyed = 0xA8A8A8;
constexpr int kParticleMark = 0xFF0000;
constexpr int kRangeMark = 0x590000;
// The detector bars: teal at a quarter transparency over the white plot area.
constexpr int kBarOverWhite = 0x40A0A0;

QImage Render(const std::unique_ptr<XYChart>& chart, const std::string& name) {
  if (!chart) {
    ADD_FAILURE() << "no chart for " << name;
    return {};
  }
  return Render(*chart, name);
}

uint32_t U(int rgb) { return static_cast<uint32_t>(rgb); }

// A case's name as part of a picture's file name.
std::string Slug(const std::string& name) {
  std::string slug = name;
  for (char& ch : slug) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '-';
  }
  return slug;
}

// A valid particle: Det[i] is detector channel i + 3.
PARTICLE Particle(const std::function<int(int)>& det) {
  PARTICLE p{};
  p.Valid = 1;
  p.Crc = 0;
  for (int i = 0; i < 28; ++i) p.Det[i] = det(i);
  return p;
}

FLIGHTINFO Flight(int instrumentType, int numDetectors, int fullScale) {
  FLIGHTINFO f;
  f.InstrumentType = instrumentType;
  f.NumDetectors = numDetectors;
  f.FullScale = fullScale;
  f.FormatVersion = 5;
  f.FirmwareFlag = 1;
  return f;
}

std::vector<std::string> TickLabels(const Axis& axis) {
  std::vector<std::string> labels;
  for (const Axis::Tick& t : axis.ticks()) labels.push_back(t.label);
  return labels;
}

std::vector<std::string> Numbers(int from, int to) {
  std::vector<std::string> texts;
  for (int i = from; i <= to; ++i) texts.push_back(std::to_string(i));
  return texts;
}

// The plot area of the detector chart: columns 60 to 649, value rows from 150 up to 10.
int DetectorBarCentre(int k, int n) { return static_cast<int>(60 + (k + 0.5) * 590 / n); }
int DetectorRow(double value, double upper) {
  return static_cast<int>(std::lround(150 - value / upper * 140));
}

TEST(ProcessingView, DetectorBarsPartlyTransparentWithAlertTexts) {
  // Type 0: the bars are Det[3] to Det[26], labelled 9 to 32; the three before are not shown.
  PARTICLE p = Particle([](int i) { return i < 3 ? 4000 : 100 * (i - 2); });
  p.Forced = 1;
  p.Crc = 0x00ABCDEF;
  const auto chart = DrawDetectorOutput(p, Flight(0, 27, 4096), {0, 0, 0.0});
  const QImage image = Render(chart, "processing-detector");
  ASSERT_EQ(image.width(), 670);
  ASSERT_EQ(image.height(), 180);

  // 24 bars on 590 pixels; the last, 2400, ends at row 150 - 2400 / 4100 * 140.
  const int centre = DetectorBarCentre(23, 24);
  const int top = DetectorRow(2400, 4100);
  EXPECT_TRUE(Close(Rgb(image, centre, top + 4), kBarOverWhite, 2))
      << std::hex << Rgb(image, centre, top + 4);
  EXPECT_EQ(Rgb(image, centre, top - 2), 0xFFFFFFu);
  EXPECT_TRUE(AnyPixel(image, 280, 126, 150, 18, kAlert, 10)) << "Forced Digitization";
  EXPECT_TRUE(AnyPixel(image, 310, 107, 80, 16, kAlert, 10)) << "CRC Error";
  EXPECT_EQ(Rgb(image, 5, 5), U(kPanel));
}

TEST(ProcessingView, DetectorBarsAndLabelsOfBothInstrumentTypes) {
  struct Case {
    int type, numDetectors;
    int bars;
    int firstChannel;  // the element of Det of the first bar
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {0, 27, 24, 3, Numbers(9, 32)},
      {1, 28, 28, 0, Numbers(3, 30)},
      // A damaged header cannot make the chart read beyond the 28 detector values.
      {1, 40, 28, 0, Numbers(3, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "instrument type " << c.type << ", " << c.numDetectors << " detectors");
    const PARTICLE p = Particle([](int i) { return 500 + 100 * i; });
    const auto chart = DrawDetectorOutput(p, Flight(c.type, c.numDetectors, 4096), {0, 0, 0.0});
    const QImage image = Render(chart, "processing-detector-type" + std::to_string(c.type) + "-" +
                                           std::to_string(c.numDetectors));
    EXPECT_EQ(TickLabels(*chart->xAxis()), c.labels);
    for (const int k : {0, c.bars / 2, c.bars - 1}) {
      const double value = 500 + 100 * (c.firstChannel + k);
      const int x = DetectorBarCentre(k, c.bars);
      const int top = DetectorRow(value, 4100);
      EXPECT_TRUE(Close(Rgb(image, x, top + 4), kBarOverWhite, 2)) << "bar " << k;
      EXPECT_EQ(Rgb(image, x, top - 2), U(kWhite)) << "above bar " << k;
    }
  }
}

TEST(ProcessingView, DetectorFullScaleRoundsUpToAHundred) {
  const struct {
    int fullScale;
    double upper;
  } cases[] = {{4096, 4100}, {2048, 2100}, {2000, 2000}};
  for (const auto& c : cases) {
    SCOPED_TRACE("FullScale " + std::to_string(c.fullScale));
    // Every bar at half the axis: its top at row 80.
    const double half = c.upper / 2;
    const PARTICLE p = Particle([&](int) { return static_cast<int>(half); });
    const auto chart = DrawDetectorOutput(p, Flight(1, 28, c.fullScale), {0, 0, 0.0});
    const QImage image = Render(chart, "processing-detector-full-" + std::to_string(c.fullScale));
    EXPECT_EQ(chart->yAxis()->lower(), 0.0);
    EXPECT_EQ(chart->yAxis()->upper(), c.upper);
    const int x = DetectorBarCentre(10, 28);
    EXPECT_TRUE(Close(Rgb(image, x, 82), kBarOverWhite, 2));
    EXPECT_EQ(Rgb(image, x, 78), U(kWhite));
  }
}

TEST(ProcessingView, DetectorAutoScaleRunsToTheLargestValue) {
  struct Case {
    const char* name;
    int valid;
    std::function<int(int)> det;
    double upper;
    bool bars;
  };
  const Case cases[] = {
      {"largest", 1, [](int i) { return i == 13 ? 600 : 150; }, 600, true},
      {"all zero", 1, [](int) { return 0; }, 1, false},
      {"all below zero", 1, [](int) { return -5; }, 1, false},
      {"not valid", 0, [](int) { return 600; }, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PARTICLE p = Particle(c.det);
    p.Valid = c.valid;
    p.Forced = 1;
    p.Crc = 0x123;
    const auto chart = DrawDetectorOutput(p, Flight(1, 28, 4096), {0, 1, 0.0});
    const QImage image = Render(chart, "processing-detector-auto-" + Slug(c.name));
    EXPECT_EQ(chart->yAxis()->lower(), 0.0);
    EXPECT_EQ(chart->yAxis()->upper(), c.upper);
    EXPECT_EQ(AnyPixel(image, 61, 11, 588, 138, kBarOverWhite, 2), c.bars);
    // A particle that is not valid shows no bars and no texts.
    EXPECT_EQ(AnyPixel(image, 280, 107, 150, 37, kAlert, 10), c.valid == 1);
    if (c.bars) {
      // The largest bar, the 14th of 28, reaches the top of the plot area.
      EXPECT_TRUE(Close(Rgb(image, DetectorBarCentre(13, 28), 14), kBarOverWhite, 2));
      EXPECT_EQ(Rgb(image, DetectorBarCentre(3, 28), DetectorRow(150, 600) - 2), U(kWhite));
      EXPECT_TRUE(
          Close(Rgb(image, DetectorBarCentre(3, 28), DetectorRow(150, 600) + 4), kBarOverWhite, 2));
    }
  }
}

TEST(ProcessingView, DetectorLogAxisFromZero) {
  // "Log" keeps the lower limit 0.0, which a log axis cannot show: the chart layer starts it at
  // 1, so 410 lies at log(410) / log(4100) of the height, and values of 0 or less draw nothing.
  const PARTICLE p = Particle([](int i) { return i == 4 ? 410 : (i == 8 ? -5 : 0); });
  const auto chart = DrawDetectorOutput(p, Flight(1, 28, 4096), {1, 0, 0.0});
  const QImage image = Render(chart, "processing-detector-log");
  EXPECT_TRUE(chart->yAxis()->isLog());
  EXPECT_EQ(chart->yAxis()->lower(), 1.0);
  EXPECT_EQ(chart->yAxis()->upper(), 4100.0);
  const int top = static_cast<int>(std::lround(150 - std::log10(410.0) / std::log10(4100.0) * 140));
  const int x = DetectorBarCentre(4, 28);
  EXPECT_TRUE(Close(Rgb(image, x, top + 4), kBarOverWhite, 2));
  EXPECT_EQ(Rgb(image, x, top - 3), U(kWhite));
  for (const int k : {0, 8, 20}) {
    EXPECT_FALSE(AnyPixel(image, DetectorBarCentre(k, 28) - 3, 115, 7, 34, kBarOverWhite, 2))
        << "no bar for " << p.Det[k];
  }
}

TEST(ProcessingView, DetectorTextsOfForcedAndCrcFailingParticles) {
  const struct {
    DWORD forced;
    DWORD crc;
    bool forcedText;
    bool crcText;
  } cases[] = {
      {1, 0x00ABCDEF, true, true},  {1, 0, true, false},
      {0, 0x00000001, false, true}, {0, 0xFFFFFFFF, false, false},  // no CRC carried
      {0, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "Forced " << c.forced << " Crc 0x" << std::hex << c.crc);
    PARTICLE p = Particle([](int) { return 0; });
    p.Forced = c.forced;
    p.Crc = c.crc;
    const auto chart = DrawDetectorOutput(p, Flight(0, 27, 4096), {0, 1, 0.0});
    const QImage image = Render(chart, "processing-detector-texts-" + std::to_string(c.forced) +
                                           "-" + std::to_string(c.crc));
    // "Forced Digitization" centred at (355, 135), "CRC Error" at (350, 115), 14 points.
    EXPECT_EQ(AnyPixel(image, 270, 129, 170, 14, kAlert, 10), c.forcedText);
    EXPECT_EQ(AnyPixel(image, 310, 108, 80, 13, kAlert, 10), c.crcText);
  }
}

// ---- history charts

// 2007-02-19, the day of the hand-made histories.
FILETIME Ft(int hour, int minute, int second, int ms = 0, int day = 19) {
  SYSTEMTIME st{};
  st.wYear = 2007;
  st.wMonth = 2;
  st.wDay = static_cast<WORD>(day);
  st.wHour = static_cast<WORD>(hour);
  st.wMinute = static_cast<WORD>(minute);
  st.wSecond = static_cast<WORD>(second);
  st.wMilliseconds = static_cast<WORD>(ms);
  FILETIME ft{};
  EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
  return ft;
}

const double kStart = Chart::chartTime(2007, 2, 19, 10, 0, 0);

// A history from 10:00:00 with bins of `binMs`, filled by hand: no particles, no readings, data
// saving on and the gain at 100 from before its start.
void FillHistory(FLIGHTHISTORY& h, int numBins = 31, int binMs = 10000) {
  const auto n = static_cast<size_t>(numBins + 2);
  h.Valid = 1;
  h.FtStart = Ft(10, 0, 0);
  h.FtEnd = Ft(10, 5, 0);
  h.NumBins = numBins;
  h.BinMs = binMs;
  h.BinTime.resize(n);
  for (size_t i = 0; i < n; ++i) h.BinTime[i] = static_cast<double>(i) * binMs;
  h.Rate.assign(n, 0.0);
  h.Laser.assign(n, DBL_MAX);
  h.Mux6.assign(n, DBL_MAX);
  h.Mux9.assign(n, DBL_MAX);
  h.SavingEvents = {{Ft(9, 50, 0), 1.0}};
  h.NumSavingEvents = 1;
  h.GainEvents = {{Ft(9, 50, 0), 100.0}};
  h.NumGainEvents = 1;
}

HISTORYSETTINGS Open(bool laserCalibrated = true) {
  return {1, laserCalibrated ? 1 : 0, 0.1, 10000.0};
}

// No particle mark (a particle that is not valid), no range marks.
HISTORYMARKS NoMarks() {
  HISTORYMARKS m;
  m.bMarkParticle = 1;
  m.dHistoryStart = kStart;
  m.nRangeMs = 300000;
  return m;
}

// The time axis of the hand-made histories of 31 bins: 300 s over columns 95 to 685.
double X(double seconds) { return 95 + seconds / 300 * 590; }
int Col(double seconds) { return static_cast<int>(X(seconds)); }

TEST(ProcessingView, CountRateHistory) {
  FLIGHTHISTORY h;
  FillHistory(h);
  for (int i = 0; i <= 30; ++i) h.Rate[static_cast<size_t>(i)] = i < 15 ? 100 : 1000;
  h.SavingEvents = {{Ft(9, 50, 0), 1.0}, {Ft(10, 1, 40), 0.0}, {Ft(10, 2, 40), 1.0}};
  h.NumSavingEvents = 3;
  HISTORYMARKS marks = NoMarks();
  marks.particleTime = kStart + 200;
  marks.nEndMs = 250000;
  const HISTORYCHARTS charts = DrawFlightHistory(&h, Flight(1, 28, 4096), Open(), marks);
  const QImage image = Render(charts.countRate, "processing-rate");
  ASSERT_EQ(image.width(), 750);
  ASSERT_EQ(image.height(), 200);

  // 100 counts lie at row 180 - 3 / 5 * 170 = 78, 1000 at row 44.
  EXPECT_TRUE(AnyPixel(image, Col(50), 77, 1, 3, kRate)) << "100 before the step";
  EXPECT_TRUE(AnyPixel(image, Col(270), 43, 1, 3, kRate)) << "1000 after it";
  EXPECT_EQ(Rgb(image, 350, 150), U(kZone)) << "data saving off";
  EXPECT_EQ(Rgb(image, Col(100), 150), U(kZoneEdge));
  EXPECT_EQ(Rgb(image, Col(200), 150), U(kParticleMark)) << "the particle";
  EXPECT_EQ(Rgb(image, Col(250), 150), U(kRangeMark)) << "the range end";
  EXPECT_EQ(Rgb(image, 95, 150), U(kRate)) << "the axis in the rate colour";
  EXPECT_GT(InkCount(image, Col(60) - 20, 183, 40, 14, kPanel), 8) << "10:01:00";
  const std::vector<std::string> labels = TickLabels(*charts.countRate->xAxis());
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.front(), "10:00:00");
  EXPECT_EQ(labels.back(), "10:05:00");
  EXPECT_NE(std::find(labels.begin(), labels.end(), "10:01:00"), labels.end());
  EXPECT_EQ(charts.particlePos, 200000);
}

TEST(ProcessingView, CountRateIsAStepLine) {
  FLIGHTHISTORY h;
  FillHistory(h);
  // 30 counts lie at row 180 - (log 30 + 1) * 34 = 95.8, 300 at 61.8; the rate steps at 150 s.
  for (int i = 0; i <= 30; ++i) h.Rate[static_cast<size_t>(i)] = i < 15 ? 30 : 300;
  const HISTORYCHARTS charts = DrawFlightHistory(&h, Flight(1, 28, 4096), Open(), NoMarks());
  const QImage image = Render(charts.countRate, "processing-rate-step");
  EXPECT_TRUE(AnyPixel(image, Col(145), 94, 1, 4, kRate)) << "30 up to the step";
  EXPECT_FALSE(AnyPixel(image, Col(145), 59, 1, 6, kRate));
  EXPECT_TRUE(AnyPixel(image, Col(155), 60, 1, 4, kRate)) << "300 after it";
  EXPECT_FALSE(AnyPixel(image, Col(155), 92, 1, 6, kRate));
  EXPECT_TRUE(AnyPixel(image, Col(150) - 3, 80, 7, 1, kRate)) << "the riser at 150 s";
  EXPECT_EQ(Rgb(image, Col(147), 72), U(kWhite)) << "no slope before the riser";
  EXPECT_FALSE(charts.particlePos.has_value());
}

TEST(ProcessingView, HousekeepingHistoryWithThreeAxes) {
  FLIGHTHISTORY h;
  FillHistory(h);
  for (size_t i = 0; i <= 30; ++i) {
    h.Laser[i] = 50;
    h.Mux6[i] = 20;
  }
  h.Laser[7] = DBL_MAX;
  h.Laser[9] = Chart::NoValue;  // what the history holds after it was drawn once
  h.Mux6[25] = -5;              // below 0: the head axis runs from -40
  h.GainEvents = {{Ft(9, 50, 0), 100.0}, {Ft(10, 2, 30, 700), 200.0}};
  h.NumGainEvents = 2;
  h.SavingEvents = {{Ft(9, 50, 0), 1.0}, {Ft(10, 1, 40), 0.0}, {Ft(10, 2, 40), 1.0}};
  h.NumSavingEvents = 3;
  const HISTORYCHARTS charts = DrawFlightHistory(&h, Flight(1, 28, 4096), Open(), NoMarks());
  const QImage image = Render(charts.housekeeping, "processing-housekeeping");
  ASSERT_EQ(image.width(), 750);
  ASSERT_EQ(image.height(), 120);
  XYChart& chart = *charts.housekeeping;
  EXPECT_EQ(chart.yAxis()->upper(), 100.0) << "calibrated laser of type 1";
  std::vector<double> laserTicks;
  for (const Axis::Tick& t : chart.yAxis()->ticks()) {
    if (t.major) laserTicks.push_back(t.value);
  }
  EXPECT_EQ(laserTicks, (std::vector<double>{0, 20, 40, 60, 80, 100}));
  EXPECT_EQ(chart.yAxis2()->lower(), -40.0);
  EXPECT_EQ(chart.yAxis2()->upper(), 40.0);

  // Laser 50 mW at row 100 - 45 = 55: a circle of 6 pixels at each bin, none at the gaps.
  const int bin5 = Col(50);
  EXPECT_TRUE(AnyPixel(image, bin5 - 4, 54, 3, 3, kLaser, 80)) << "circle edge";
  EXPECT_FALSE(AnyPixel(image, Col(70) - 3, 52, 7, 7, kLaser, 80)) << "DBL_MAX: no symbol";
  EXPECT_FALSE(AnyPixel(image, Col(90) - 3, 52, 7, 7, kLaser, 80)) << "no value: no symbol";
  // Head 20 degrees at row 100 - 60 / 80 * 90 = 32.5: triangles.
  EXPECT_TRUE(AnyPixel(image, bin5 - 4, 28, 9, 9, kHead, 80)) << "triangle";
  // Gain 100 at row 70 from before the history's start until 10:02:30, then 200 at row 40.
  EXPECT_TRUE(AnyPixel(image, Col(5), 69, 1, 3, kSupply));
  EXPECT_TRUE(AnyPixel(image, Col(140), 69, 1, 3, kSupply));
  EXPECT_TRUE(AnyPixel(image, Col(230), 39, 1, 3, kSupply));
  EXPECT_TRUE(AnyPixel(image, Col(295), 39, 1, 3, kSupply)) << "to the last bin";
  EXPECT_FALSE(AnyPixel(image, Col(160), 68, 1, 4, kSupply));
  EXPECT_TRUE(AnyPixel(image, Col(150) - 3, 62, 7, 1, kSupply)) << "the step at 10:02:30";
  EXPECT_EQ(Rgb(image, 40, 50), U(kSupply)) << "the added axis";
  EXPECT_EQ(Rgb(image, 95, 50), U(kLaser)) << "the laser axis";
  EXPECT_EQ(Rgb(image, 684, 50), U(kHead)) << "the right axis";
  EXPECT_EQ(Rgb(image, 350, 95), U(kZone));
  EXPECT_GT(InkCount(image, 0, 12, 14, 86, kPanel), 10) << "the added axis's title";
}

TEST(ProcessingView, HousekeepingOfType0ShowsTheSupplyWithFirmware) {
  const struct {
    int formatVersion;
    int firmwareFlag;
    bool crosses;
    int axisColor;
  } cases[] = {{5, 1, true, kSupply}, {5, 0, false, kSupply}, {4, 0, false, kGreyed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.formatVersion << "." << c.firmwareFlag);
    FLIGHTHISTORY h;
    FillHistory(h);
    for (size_t i = 0; i <= 30; ++i) {
      h.Laser[i] = 500;  // not calibrated: 0 to 2000, row 77.5
      h.Mux6[i] = 30;    // 0 to 40: row 32.5
      h.Mux9[i] = 6;     // 0 to 12: row 55
    }
    FLIGHTINFO flight = Flight(0, 27, 4096);
    flight.FormatVersion = c.formatVersion;
    flight.FirmwareFlag = c.firmwareFlag;
    const HISTORYCHARTS charts = DrawFlightHistory(&h, flight, Open(false), NoMarks());
    const QImage image = Render(charts.housekeeping, "processing-housekeeping-type0-format" +
                                                         std::to_string(c.formatVersion) + "-" +
                                                         std::to_string(c.firmwareFlag));
    EXPECT_EQ(charts.housekeeping->yAxis()->upper(), 2000.0) << "Laser (un-calib)";
    EXPECT_EQ(charts.housekeeping->yAxis2()->lower(), 0.0);
    EXPECT_TRUE(AnyPixel(image, Col(50) - 4, 76, 3, 3, kLaser, 80));
    EXPECT_TRUE(AnyPixel(image, Col(50) - 4, 28, 9, 9, kHead, 80));
    EXPECT_EQ(AnyPixel(image, Col(50) - 3, 53, 7, 5, kSupply, 80), c.crosses);
    if (!c.crosses) {
      EXPECT_FALSE(AnyPixel(image, 96, 11, 588, 88, kSupply, 80)) << "no crosses";
    }
    // The added axis, 0 to 12 kV by 2: ticks every 15 rows.
    EXPECT_EQ(Rgb(image, 40, 50), U(c.axisColor));
    EXPECT_EQ(Rgb(image, 38, 85), U(c.axisColor));
    EXPECT_EQ(Rgb(image, 38, 70), U(c.axisColor));
    EXPECT_NE(Rgb(image, 38, 82), U(c.axisColor));
    EXPECT_GT(InkCount(image, 0, 12, 14, 86, kPanel), 10) << "HT Supply (kV)";
  }
}

TEST(ProcessingView, HistoryWithoutAFlightShowsEmptyAxes) {
  // The history still in memory is not drawn once the flight is closed.
  FLIGHTHISTORY h;
  FillHistory(h);
  h.Rate.assign(h.Rate.size(), 100.0);
  h.Laser.assign(h.Laser.size(), 50.0);
  HISTORYMARKS marks = NoMarks();
  marks.bMarkParticle = 0;
  marks.nStartMs = 60000;
  const HISTORYSETTINGS closed{0, 0, 0.1, 10000.0};
  const FLIGHTINFO none{};
  for (const FLIGHTHISTORY* shown : std::initializer_list<const FLIGHTHISTORY*>{nullptr, &h}) {
    const HISTORYCHARTS charts = DrawFlightHistory(shown, none, closed, marks);
    const std::string which = shown == nullptr ? "" : "-history-kept";
    const QImage rate = Render(charts.countRate, "processing-rate-empty" + which);
    const QImage house = Render(charts.housekeeping, "processing-housekeeping-empty" + which);
    EXPECT_EQ(InkCount(rate, 95, 182, 590, 18, kPanel), 0) << "no time labels";
    EXPECT_EQ(InkCount(house, 95, 102, 590, 18, kPanel), 0) << "no time labels";
    EXPECT_EQ(InkCount(rate, 96, 11, 588, 168, kWhite), 0) << "no grid, no data, no marks";
    EXPECT_EQ(InkCount(house, 96, 11, 588, 88, kWhite), 0) << "no grid, no data, no marks";
    EXPECT_EQ(Rgb(rate, 95, 150), U(kRate));
    EXPECT_GT(InkCount(rate, 30, 40, 62, 110, kPanel), 10) << "Counts/sec and its labels";
    XYChart& chart = *charts.housekeeping;
    EXPECT_EQ(chart.yAxis()->lower(), 0.0);
    EXPECT_EQ(chart.yAxis()->upper(), 2000.0) << "Laser (un-calib)";
    EXPECT_EQ(chart.yAxis2()->lower(), 0.0);
    EXPECT_EQ(chart.yAxis2()->upper(), 40.0);
    // The added axis, 0 to 1 by 0.2: ticks every 18 rows; no title left of its labels.
    for (const int row : {82, 64, 46, 28}) EXPECT_EQ(Rgb(house, 38, row), U(kSupply)) << row;
    EXPECT_NE(Rgb(house, 38, 85), U(kSupply));
    EXPECT_EQ(InkCount(house, 0, 12, 14, 86, kPanel), 0) << "no title";
    EXPECT_TRUE(charts.countRate->xAxis()->marks().empty());
    EXPECT_FALSE(charts.particlePos.has_value());
  }
}

TEST(ProcessingView, HistoryIsReadOnlyAsFarAsItsArraysReach) {
  // More bins than the arrays hold: the history is not drawn, the axes stay empty.
  FLIGHTHISTORY h;
  FillHistory(h);
  h.Rate.assign(h.Rate.size(), 100.0);
  h.NumBins = 40;
  HISTORYMARKS marks = NoMarks();
  marks.particleTime = kStart + 100;
  HISTORYCHARTS charts = DrawFlightHistory(&h, Flight(1, 28, 4096), Open(), marks);
  QImage rate = Render(charts.countRate, "processing-rate-short-arrays");
  EXPECT_EQ(InkCount(rate, 95, 182, 590, 18, kPanel), 0) << "no time labels";
  EXPECT_FALSE(AnyPixel(rate, 96, 11, 588, 168, kRate)) << "no rate";
  EXPECT_FALSE(charts.particlePos.has_value());

  // Event counts beyond their lists: the events there are drawn.
  FillHistory(h);
  h.SavingEvents = {{Ft(9, 50, 0), 1.0}, {Ft(10, 1, 40), 0.0}, {Ft(10, 2, 40), 1.0}};
  h.NumSavingEvents = 50;
  h.GainEvents = {{Ft(9, 50, 0), 100.0}};
  h.NumGainEvents = 50;
  charts = DrawFlightHistory(&h, Flight(1, 28, 4096), Open(), NoMarks());
  rate = Render(charts.countRate, "processing-rate-long-event-counts");
  const QImage house = Render(charts.housekeeping, "processing-housekeeping-long-event-counts");
  EXPECT_EQ(Rgb(rate, 350, 150), U(kZone));
  EXPECT_TRUE(AnyPixel(house, Col(200), 69, 1, 3, kSupply)) << "gain 100 to the last bin";
}

TEST(ProcessingView, DataSavingZonesOnBothCharts) {
  struct Check {
    int column;
    int color;
  };
  struct Case {
    const char* name;
    std::vector<HISTORYEVENT> events;
    FILETIME end;
    std::vector<Check> checks;
    bool shaded;
  };
  const Case cases[] = {
      // Edges at 100 s (column 291) and 160 s (409); the zone between.
      {"off for a minute",
       {{Ft(9, 50, 0), 1.0}, {Ft(10, 1, 40, 700), 0.0}, {Ft(10, 2, 40, 300), 1.0}},
       Ft(10, 5, 0),
       {{289, kWhite},
        {291, kZoneEdge},
        {292, kZone},
        {350, kZone},
        {408, kZone},
        {409, kZoneEdge},
        {411, kWhite}},
       true},
      {"off for 0.8 s", {{Ft(10, 1, 40), 0.0}, {Ft(10, 1, 40, 800), 1.0}}, Ft(10, 5, 0), {}, false},
      // 100.2 s to 101.9 s is more than a second, but 100 s to 101 s is not.
      {"off for 1.7 s within two seconds",
       {{Ft(10, 1, 40, 200), 0.0}, {Ft(10, 1, 41, 900), 1.0}},
       Ft(10, 5, 0),
       {},
       false},
      // 100.9 s to 102.1 s is taken as 100 s to 102 s: edges at columns 291 and 295.
      {"off for 1.2 s over two whole seconds",
       {{Ft(10, 1, 40, 900), 0.0}, {Ft(10, 1, 42, 100), 1.0}},
       Ft(10, 5, 0),
       {{290, kWhite}, {291, kZoneEdge}, {293, kZone}, {295, kZoneEdge}, {296, kWhite}},
       true},
      // The later of two offs counts: 120 s (column 331) to 180 s (449).
      {"off twice",
       {{Ft(10, 1, 0), 1.0}, {Ft(10, 1, 40), 0.0}, {Ft(10, 2, 0), 0.0}, {Ft(10, 3, 0), 1.0}},
       Ft(10, 5, 0),
       {{300, kWhite}, {331, kZoneEdge}, {400, kZone}, {449, kZoneEdge}, {451, kWhite}},
       true},
      // From 240 s (column 567) to the history's end at 290 s (665), with no edge mark there.
      {"off to the end",
       {{Ft(9, 50, 0), 1.0}, {Ft(10, 4, 0), 0.0}},
       Ft(10, 4, 50, 600),
       {{565, kWhite}, {567, kZoneEdge}, {568, kZone}, {664, kZone}, {665, kWhite}, {666, kWhite}},
       true},
      {"on only", {{Ft(9, 50, 0), 1.0}, {Ft(10, 2, 0), 1.0}}, Ft(10, 5, 0), {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FLIGHTHISTORY h;
    FillHistory(h);
    h.SavingEvents = c.events;
    h.NumSavingEvents = static_cast<int>(c.events.size());
    h.FtEnd = c.end;
    const HISTORYCHARTS charts = DrawFlightHistory(&h, Flight(1, 28, 4096), Open(), NoMarks());
    const QImage rate = Render(charts.countRate, "processing-rate-zones-" + Slug(c.name));
    const QImage house =
        Render(charts.housekeeping, "processing-housekeeping-zones-" + Slug(c.name));
    for (const auto& [image, row] : {std::pair{&rate, 150}, std::pair{&house, 50}}) {
      for (const Check& check : c.checks) {
        EXPECT_EQ(Rgb(*image, check.column, row), U(check.color))
            << "column " << check.column << " row " << row;
      }
      EXPECT_EQ(AnyPixel(*image, 96, row, 588, 1, kZone), c.shaded) << "row " << row;
      if (!c.shaded) {
        EXPECT_FALSE(AnyPixel(*image, 96, row, 588, 1, kZoneEdge)) << "row " << row;
      }
    }
    if (std::string(c.name) == "off to the end") {
      EXPECT_FALSE(AnyPixel(rate, 568, 150, 116, 1, kZoneEdge)) << "one edge mark only";
    }
  }
}

TEST(ProcessingView, ParticleAndRangeMarksOnBothCharts) {
  struct Case {
    const char* name;
    int markParticle;
    std::optional<double> particleTime;
    int particlePos, startMs, endMs;
    std::vector<int> particleColumns;  // both columns of a mark of width 2
    std::vector<int> rangeColumns;
    std::optional<int> sliderTo;
  };
  const Case cases[] = {
      // 200.5 s lies at column 489.3: the mark covers 488 and 489. The range marks at 60 s
      // (column 213) and 250 s (586.7).
      {"the particle",
       1,
       kStart + 200.5,
       0,
       60000,
       250000,
       {488, 489},
       {212, 213, 585, 586},
       200500},
      // A particle that is not valid is not marked and leaves the slider where it is; a range
      // from 0 to the whole length has no marks.
      {"a particle that is not valid", 1, std::nullopt, 90000, 0, 300000, {}, {}, std::nullopt},
      // The slider at 150 s (column 390) is marked, not the particle; the range end beyond the
      // history has no mark.
      {"the slider",
       0,
       kStart + 200.5,
       150000,
       60000,
       2147483647,
       {389, 390},
       {212, 213},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FLIGHTHISTORY h;
    FillHistory(h);
    HISTORYMARKS marks = NoMarks();
    marks.bMarkParticle = c.markParticle;
    marks.particleTime = c.particleTime;
    marks.nParticlePos = c.particlePos;
    marks.nStartMs = c.startMs;
    marks.nEndMs = c.endMs;
    const HISTORYCHARTS charts = DrawFlightHistory(&h, Flight(1, 28, 4096), Open(), marks);
    const QImage rate = Render(charts.countRate, "processing-rate-marks-" + Slug(c.name));
    const QImage house =
        Render(charts.housekeeping, "processing-housekeeping-marks-" + Slug(c.name));
    EXPECT_EQ(charts.particlePos, c.sliderTo);
    for (const auto& [image, row] : {std::pair{&rate, 150}, std::pair{&house, 50}}) {
      for (const int col : c.particleColumns) {
        EXPECT_EQ(Rgb(*image, col, row), U(kParticleMark)) << col;
      }
      for (const int col : c.rangeColumns) EXPECT_EQ(Rgb(*image, col, row), U(kRangeMark)) << col;
      int particleInk = 0;
      int rangeInk = 0;
      for (int x = 96; x < 684; ++x) {
        particleInk += Rgb(*image, x, row) == U(kParticleMark) ? 1 : 0;
        rangeInk += Rgb(*image, x, row) == U(kRangeMark) ? 1 : 0;
      }
      EXPECT_EQ(particleInk, static_cast<int>(c.particleColumns.size())) << "row " << row;
      EXPECT_EQ(rangeInk, static_cast<int>(c.rangeColumns.size())) << "row " << row;
    }
  }
}

TEST(ProcessingView, ParticleBeforeTheHistoryIsMarkedAtItsStart) {
  FLIGHTHISTORY h;
  FillHistory(h);
  HISTORYMARKS marks = NoMarks();
  marks.particleTime = kStart - 30.25;
  const HISTORYCHARTS charts = DrawFlightHistory(&h, Flight(1, 28, 4096), Open(), marks);
  Render(charts.countRate, "processing-rate-before");
  EXPECT_EQ(charts.particlePos, 0);
  for (XYChart* chart : {charts.countRate.get(), charts.housekeeping.get()}) {
    ASSERT_EQ(chart->xAxis()->marks().size(), 1u);
    const Mark& mark = *chart->xAxis()->marks().front();
    EXPECT_EQ(mark.value(), kStart);
    EXPECT_EQ(mark.lineColor(), kParticleMark);
    EXPECT_EQ(mark.lineWidth(), 2);
  }
}

TEST(ProcessingView, SymbolSizesFollowTheNumberOfReadings) {
  // 151 bins of 2 s: bin i lies at column 95 + 3.93 i. Readings in bins 0 to count - 1, the
  // rest without data, half of them as the history holds them after a first drawing.
  const auto x = [](int bin) { return static_cast<int>(X(bin * 2.0)); };
  const struct { int laser, head, supply; } cases[] = {{69, 70, 69}, {70, 69, 70}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.laser << " laser, " << c.head << " head, " << c.supply << " supply readings");
    FLIGHTHISTORY h;
    FillHistory(h, 151, 2000);
    for (size_t i = 0; i < 151; ++i) {
      const double none = i % 2 == 0 ? DBL_MAX : Chart::NoValue;
      h.Laser[i] = static_cast<int>(i) < c.laser ? 20 : none;  // 0 to 40 mW: row 55
      h.Mux6[i] = static_cast<int>(i) < c.head ? 10 : none;    // 0 to 40 C: row 77.5
      h.Mux9[i] = static_cast<int>(i) < c.supply ? 8 : none;   // 0 to 12 kV: row 40
    }
    const HISTORYCHARTS charts = DrawFlightHistory(&h, Flight(0, 27, 4096), Open(), NoMarks());
    const QImage image =
        Render(charts.housekeeping, "processing-housekeeping-symbols-" + std::to_string(c.laser));
    // The last symbol of each: a circle of 6 reaches 3.5 rows above its centre, one of 2 only
    // 1.5; a triangle of 6 has its base 3 rows below, one of 2 one row; a cross of 8 reaches
    // 4.5 rows up, one of 4 2.5.
    const int laserX = x(c.laser - 1);
    const int headX = x(c.head - 1);
    const int supplyX = x(c.supply - 1);
    EXPECT_EQ(InkCount(image, laserX - 1, 51, 3, 2, kWhite) > 0, c.laser < 70) << "circles";
    EXPECT_GT(InkCount(image, laserX - 4, 51, 9, 9, kWhite), 0);
    EXPECT_EQ(InkCount(image, headX - 1, 80, 3, 2, kWhite) > 0, c.head < 70) << "triangles";
    EXPECT_GT(InkCount(image, headX - 4, 73, 9, 9, kWhite), 0);
    EXPECT_EQ(InkCount(image, supplyX - 1, 35, 3, 2, kWhite) > 0, c.supply < 70) << "crosses";
    EXPECT_GT(InkCount(image, supplyX - 4, 35, 9, 9, kWhite), 0);
  }
}

// A recorded flight of 600 s from 14:32:00 on 15 Feb 2007: 20 particles in the counting
// window of each 3 s bin from 3 s to 297 s, data saving off from 120 s to 240 s.
std::string WriteRecordedFlight(const std::string& folder) {
  constexpr uint64_t kStartFt = kavtest::kFixtureStartFileTime;
  const auto seconds = [](double s) { return static_cast<uint64_t>(s * 10000000.0); };
  const auto block = [](int firstBin, int lastBin) {
    std::vector<uint32_t> words;
    int seed = 1;
    for (int bin = firstBin; bin <= lastBin; ++bin) {
      for (int k = 0; k < 20; ++k) {
        // Clock ticks of 50 ns from the series start: bin time - 0.5 s + k * 0.05 s.
        const uint64_t clock = static_cast<uint64_t>(bin) * 60000000ULL - 10000000ULL +
                               static_cast<uint64_t>(k) * 1000000ULL;
        kavtest::FixtureParticle p = kavtest::SampleParticle(clock, seed++);
        // Every housekeeping channel in turn, all reading 0.
        p.mux = static_cast<uint32_t>(k % 10);
        p.sensorRaw = 0;
        p.forced = 0;
        const std::vector<uint32_t> w = kavtest::ParticleWords(p, 21);
        words.insert(words.end(), w.begin(), w.end());
      }
    }
    return words;
  };
  kavtest::KrdFileWriter w;
  w.Header().LaserCal();
  w.DataBlock(block(1, 39));
  w.Event(EVENT_SAVING_OFF, kStartFt + seconds(120));
  w.DataBlock(block(40, 79));
  w.Event(EVENT_SAVING_ON, kStartFt + seconds(240));
  w.DataBlock(block(80, 99));
  kavtest::KrdFileWriter::FooterFields f;
  f.kav2Low = 0;
  f.kav2High = 0;
  f.acqStart = kStartFt;
  f.firmware = 1;
  f.closeTime = kStartFt + seconds(600);
  w.Footer(f);
  w.Save(folder + KrdFileName("R1", 1));
  return folder + "R1";
}

TEST(ProcessingView, HistoryOfARecordedFlight) {
  CKRDRead reader;
  reader.SetIgnoreErrors(true);
  const std::string flight = WriteRecordedFlight(kavtest::FreshDir("recorded"));
  ASSERT_TRUE(reader.OpenFlight(flight.c_str(), TRUE)) << flight;
  FLIGHTHISTORY h;
  ASSERT_TRUE(reader.CreateFullFlightHistory(&h, 0, 0));
  ASSERT_EQ(h.NumBins, 200);
  ASSERT_EQ(h.BinMs, 3000);
  FLIGHTINFO info;
  ASSERT_TRUE(reader.GetFlightInfo(&info));
  ASSERT_EQ(reader.IsLaserCalibrated(), 1);

  // The particle at 149.5 s, the first of bin 50's window.
  PARTICLE p{};
  const FILETIME at =
      platform::U64ToFileTime(kavtest::kFixtureStartFileTime + 1495ULL * 1000000ULL);
  ASSERT_TRUE(reader.ReadParticleAt(at, &p));
  ASSERT_EQ(p.RawClock, 149500ULL * 20000ULL);
  const double start = Chart::chartTime(2007, 2, 15, 14, 32, 0);
  EXPECT_EQ(FileTimeToChartTime(h.FtStart), start);
  EXPECT_EQ(ParticleChartTime(reader, p), start + 149.5);
  PARTICLE invalid = p;
  invalid.Valid = 0;
  EXPECT_FALSE(ParticleChartTime(reader, invalid).has_value());

  HISTORYMARKS marks;
  marks.bMarkParticle = 1;
  marks.particleTime = ParticleChartTime(reader, p);
  marks.dHistoryStart = FileTimeToChartTime(h.FtStart);
  marks.nRangeMs = 600000;
  marks.nStartMs = 360000;
  marks.nEndMs = 480000;
  const HISTORYSETTINGS settings{reader.IsFlightOpen(), reader.IsLaserCalibrated(), 0.1, 10000.0};
  const HISTORYCHARTS charts = DrawFlightHistory(&h, info, settings, marks);
  const QImage rate = Render(charts.countRate, "processing-rate-recorded");
  const QImage house = Render(charts.housekeeping, "processing-housekeeping-recorded");

  // The time axis runs from the first bin, 14:32:00, to the last, 597 s later.
  const auto col = [](double s) { return static_cast<int>(95 + s * 590 / 597); };
  const std::vector<std::string> labels = TickLabels(*charts.countRate->xAxis());
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.front(), "14:32:00");
  EXPECT_EQ(charts.countRate->xAxis()->lower(), start);
  EXPECT_EQ(charts.countRate->xAxis()->upper(), start + 597);
  // 20 particles a second lie at row 180 - (log 20 + 1) * 34 = 101.8, up to 297 s; none after.
  EXPECT_TRUE(AnyPixel(rate, col(100), 100, 1, 4, kRate));
  EXPECT_TRUE(AnyPixel(rate, col(280), 100, 1, 4, kRate));
  EXPECT_FALSE(AnyPixel(rate, col(450), 11, 1, 168, kRate)) << "no particles, no line";
  // Saving off from 120 s (column 213.6) to 240 s (332.2) on both charts.
  for (const auto& [image, row] : {std::pair{&rate, 150}, std::pair{&house, 12}}) {
    EXPECT_EQ(Rgb(*image, 213, row), U(kZoneEdge)) << row;
    EXPECT_EQ(Rgb(*image, 250, row), U(kZone)) << row;
    EXPECT_EQ(Rgb(*image, 332, row), U(kZoneEdge)) << row;
    EXPECT_EQ(Rgb(*image, 211, row), U(kWhite)) << row;
    // The particle at 149.5 s (column 242.7), the range at 360 s (450.8) and 480 s (569.4).
    EXPECT_EQ(Rgb(*image, 241, row), U(kParticleMark)) << row;
    EXPECT_EQ(Rgb(*image, 242, row), U(kParticleMark)) << row;
    EXPECT_EQ(Rgb(*image, 449, row), U(kRangeMark)) << row;
    EXPECT_EQ(Rgb(*image, 450, row), U(kRangeMark)) << row;
    EXPECT_EQ(Rgb(*image, 568, row), U(kRangeMark)) << row;
    EXPECT_EQ(Rgb(*image, 569, row), U(kRangeMark)) << row;
  }
  EXPECT_EQ(charts.particlePos, 149500);
  EXPECT_EQ(charts.housekeeping->yAxis()->upper(), 40.0) << "calibrated laser of type 0";
}

TEST(ProcessingView, ChartTimeKeepsTheMilliseconds) {
  EXPECT_EQ(FileTimeToChartTime(Ft(10, 3, 20, 250)), kStart + 200.25);
  EXPECT_EQ(FileTimeToChartTime(Ft(0, 0, 0, 0, 20)), Chart::chartTime(2007, 2, 20));
}

}  // namespace
