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
#include "gui/views/LiveCharts.h"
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

TEST(ProcessingView, DetectorBarsPartlyTransparentWithAlertTexts) {
  XYChart chart(670, 180, Chart::BackgroundColor, Chart::Transparent, 0);
  chart.setBackground(kPanel, Chart::Transparent, 0);
  chart.setPlotArea(60, 10, 590, 140, 0xFFFFFF, -1, 0x000000, 0x808080, Chart::Transparent);
  chart.setClipping(0);
  std::vector<std::string> labels;
  std::vector<double> values;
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

struct History {
  double start = Chart::chartTime(2007, 2, 19, 10, 0, 0);
  std::vector<double> times, rate, laser, head;
  History() {
    for (int i = 0; i <= 30; ++i) {
      times.push_back(start + 10.0 * i);
      rate.push_back(i < 15 ? 100 : 1000);
      laser.push_back(i == 7 ? Chart::NoValue : 50);
      head.push_back(20);
    }
  }
  // The time axis shared by both charts: 300 s over columns 95 to 685.
  static int X(double seconds) { return static_cast<int>(95 + seconds / 300 * 590); }
};

void ShadeAndMark(XYChart& chart, const History& h) {
  const double off = h.start + 100;
  const double on = h.start + 160;
  chart.xAxis()->addMark(off, kZoneEdge, "", "", 8);
  chart.xAxis()->addMark(on, kZoneEdge, "", "", 8);
  chart.xAxis()->addZone(off, on, kZone);
  chart.xAxis()->addMark(h.start + 200, 0xFF0000, "", "", 8)->setLineWidth(2);
  chart.xAxis()->addMark(h.start + 250, 0x590000, "", "", 8)->setLineWidth(2);
}

void TimeAxis(XYChart& chart, const History& h) {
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
  EXPECT_EQ(Rgb(image, 350, 150), static_cast<uint32_t>(kZone)) << "data saving off";
  EXPECT_EQ(Rgb(image, History::X(100), 150), static_cast<uint32_t>(kZoneEdge));
  EXPECT_EQ(Rgb(image, History::X(200), 150), 0xFF0000u) << "the particle";
  EXPECT_EQ(Rgb(image, History::X(250), 150), 0x590000u) << "the range end";
  EXPECT_EQ(Rgb(image, 95, 150), static_cast<uint32_t>(kRate)) << "the axis in the rate colour";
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
  Axis* gain = chart.addAxis(Chart::Left, 55);
  gain->setTitle("PMT Gain", "", 8, Chart::TextColor);
  gain->setLinearScale(0, 300, 50, 0);
  gain->setColors(kSupply, kSupply, kSupply, kSupply);
  ShadeAndMark(chart, h);

  LineLayer* laser = chart.addLineLayer();
  laser->addDataSet(h.laser, kLaser)
      ->setDataSymbol(Chart::CircleSymbol, 6, Chart::Transparent, kLaser, 1);
  laser->setLineWidth(0);
  laser->setXData(h.times);
  laser->setUseYAxis(chart.yAxis());
  LineLayer* head = chart.addLineLayer();
  head->addDataSet(h.head, kHead)
      ->setDataSymbol(Chart::TriangleSymbol, 6, Chart::Transparent, kHead, 1);
  head->setLineWidth(0);
  head->setXData(h.times);
  head->setUseYAxis2(true);
  const double gainTimes[] = {h.start, h.start + 150, h.times.back()};
  const double gains[] = {100, 200, 200};
  StepLineLayer* steps = chart.addStepLineLayer(gains, kSupply);
  steps->setLineWidth(2);
  steps->setXData(gainTimes);
  steps->setUseYAxis(gain);
  const QImage image = Render(chart, "processing-housekeeping");

  // Laser 50 mW at row 100 - 45 = 55: a circle of 6 pixels at each bin, none at the gap.
  const int bin5 = History::X(50);
  EXPECT_TRUE(AnyPixel(image, bin5 - 4, 54, 3, 3, kLaser, 80)) << "circle edge";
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
  EXPECT_EQ(InkCount(image, 96, 11, 588, 88, 0xFFFFFF), 0) << "no grid, no data";
  std::vector<std::string> addedLabels;
  for (const auto& t : added->ticks()) addedLabels.push_back(t.label);
  EXPECT_EQ(addedLabels, (std::vector<std::string>{"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}));
}

}  // namespace
