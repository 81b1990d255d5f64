#include "gui/views/LiveCharts.h"

#include <algorithm>
#include <vector>

#include "gui/charts/Chart.h"
#include "gui/widgets/ChartBitmap.h"

namespace {

constexpr int kPanelColor = 0xECE9D8;
constexpr int kTeal = 0x008080;
constexpr int kGreyGreen = 0xAABFAA;
constexpr int kNoticeColor = 0x5C5C5C;
constexpr const char* kNoticeFont = "tahomabd.ttf";
constexpr double kNoticeSize = 18;

// Above this a probe temperature is no reading at all.
constexpr double kNoReadingAbove = 2000000;
// Where a temperature without a reading is drawn: far below the scale.
constexpr double kNoReadingValue = -1000;
// The value axis of the temperatures runs from 0 to 120 for -60 to +60 degrees.
constexpr double kTemperatureOffset = 60;
// The oldest history point shown, in seconds behind the newest.
constexpr double kHistorySpan = 300;

void SetCommonBackground(BaseChart& chart) {
  chart.setBackground(kPanelColor, Chart::Transparent, 0);
}

void AddNotice(BaseChart& chart, int x, int y, const char* text) {
  chart.addText(x, y, text, kNoticeFont, kNoticeSize, kNoticeColor, Chart::Center);
}

}  // namespace

std::unique_ptr<XYChart> BuildTemperatureChart(const double readings[6], bool running) {
  double values[6];
  for (int i = 0; i < 6; ++i) {
    const double reading = readings[i] > kNoReadingAbove ? kNoReadingValue : readings[i];
    values[i] = reading + kTemperatureOffset;
  }

  auto chart = std::make_unique<XYChart>(327, 170);
  SetCommonBackground(*chart);
  chart->setPlotArea(75, 20, 242, 140, Chart::Transparent, Chart::Transparent, 0x000000,
                     running ? 0x000000 : Chart::Transparent, Chart::Transparent);
  chart->setClipping(0);
  chart->swapXY(true);

  chart->xAxis()->setLabels(
      {"Detector:", "Laser:", "Hd (Ambient):", "Hd (Heater):", "FPGA:", "Controller:"});
  chart->xAxis()->setLabelStyle("tahoma.ttf", 8, Chart::TextColor);
  chart->xAxis()->setTickColor(Chart::Transparent);

  chart->yAxis()->setLabelStyle("tahoma.ttf", 8, Chart::TextColor);
  // A leading "-" would make a minor tick; the backslash keeps the minus sign.
  chart->yAxis()->setLinearScale(0, 120,
                                 {"\\-60", "\\-50", "\\-40", "\\-30", "\\-20", "\\-10", "0", "10",
                                  "20", "30", "40", "50", "60"});
  chart->setYAxisOnRight(true);

  if (running) {
    // +40 to +60 degrees: too hot.
    chart->yAxis()->addZone(100, 120, 0xF12727);
    chart->addBarLayer(values, kTeal)->setBorderColor(kTeal, 1);
  } else {
    const double zeros[6] = {0, 0, 0, 0, 0, 0};
    chart->addBarLayer(zeros, 0x0000FF);
    AddNotice(*chart, 185, 85, "No Data");
  }
  return chart;
}

std::unique_ptr<LinearMeter> BuildLaserPowerChart(double milliwatts, bool running) {
  auto meter = std::make_unique<LinearMeter>(320, 40);
  SetCommonBackground(*meter);
  meter->setMeter(10, 15, 300, 15, Chart::Top, false);
  meter->setLineWidth(1, 1, 1, 1);
  meter->setRail(kTeal, 2, 4);
  meter->setLabelStyle("normal", -1, Chart::TextColor, 0);
  meter->addZone(0, 100, kGreyGreen, "");
  meter->setScale(0, 100, {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"});
  meter->addPointer(running ? milliwatts : 0, kTeal, -1)->setShape(5);
  return meter;
}

std::unique_ptr<PieChart> BuildDiskUsageChart(double freeMB, double totalMB,
                                              const std::string& dataDrive) {
  const bool known = !dataDrive.empty();
  // In doubles, so that a free space above the total cannot wrap round to a huge used space.
  const double data[2] = {known ? totalMB - freeMB : 0, known ? freeMB : 100};

  auto chart = std::make_unique<PieChart>(90, 90);
  SetCommonBackground(*chart);
  chart->setPieSize(45, 40, 36);
  chart->setData(data);
  chart->setLabelStyle("tahoma.ttf", 8, Chart::Transparent);
  chart->addTitle(Chart::Bottom, known ? "Drive " + dataDrive : " ", "tahoma.ttf", 8,
                  Chart::TextColor, Chart::Transparent, Chart::Transparent);
  chart->sector(0)->setColor(kTeal);
  chart->sector(1)->setColor(known ? kGreyGreen : 0xC0C0C0);
  return chart;
}

std::unique_ptr<XYChart> BuildDetectorChart(const double values[28], bool running, bool dummyData,
                                            CHARTSETTINGS& settings) {
  auto chart = std::make_unique<XYChart>(620, 245);
  SetCommonBackground(*chart);
  chart->setPlotArea(60, 20, 550, 180, Chart::Transparent, -1, Chart::Transparent,
                     Chart::Transparent, Chart::Transparent);
  chart->setClipping(0);

  std::vector<std::string> labels;
  for (int element = 3; element <= 30; ++element) labels.push_back(std::to_string(element));
  chart->xAxis()->setLabels(labels);
  chart->xAxis()->setTitle("Detector Element", "normal", 8, Chart::TextColor);

  const double lower = settings.dMin;
  double upper = 2048;
  if (settings.bAutoScale) {
    upper = FindMax(values, 28);
    // The axis ends at the largest value even when that is 0; the record keeps a usable top.
    settings.dMax = upper == 0 ? 1 : upper;
  }
  if (settings.bLog) {
    chart->yAxis()->setLogScale(lower, upper, 0, 0);
  } else {
    chart->yAxis()->setLinearScale(lower, upper, 0, 0);
  }

  if (running) {
    const std::vector<int> colors(28, kTeal);
    BarLayer* layer = chart->addBarLayer(std::span<const double>(values, 28), colors);
    layer->setBarGap(Chart::TouchBar);
    layer->setBorderColor(-1, 1);
    if (dummyData) AddNotice(*chart, 320, 100, "Dummy Data");
  } else {
    AddNotice(*chart, 320, 100, "No Data");
  }
  return chart;
}

std::unique_ptr<XYChart> BuildHistoryChart(int histCount, const double* histCounts,
                                           const double* histAges, double histScale, bool running,
                                           bool dummyData, bool countMode,
                                           const CHARTSETTINGS& settings, int& historyPoints,
                                           std::span<double, kHistoryPlotLength> historyPlot) {
  // The view's count never exceeds its buffer, whatever it was left at.
  historyPoints = std::clamp(historyPoints, 0, kHistoryPlotLength);

  auto chart = std::make_unique<XYChart>(620, 250);
  SetCommonBackground(*chart);
  const int grid = running ? 0x808080 : Chart::Transparent;
  chart->setPlotArea(60, 20, 550, 180, Chart::Transparent, -1, Chart::Transparent, grid, grid);
  chart->setClipping(0);

  chart->xAxis()->setLinearScale(0, kHistorySpan, 60, 0);
  chart->xAxis()->setTitle("Elapsed Time (Seconds)", "normal", 8, Chart::TextColor);

  // Auto-scale looks at what the previous drawing plotted: the buffer is refilled below.
  double lower = settings.dMin;
  double upper = settings.dMax;
  if (settings.bAutoScale && historyPoints > 0) {
    upper = FindMax(historyPlot.data(), historyPoints);
    lower = settings.bLog ? 0.01 : 0.1;
  }
  if (settings.bLog && !settings.bAutoScale) {
    chart->yAxis()->setLogScale(countMode ? 0.1 : 0.01, countMode ? 10000 : 1000, 0, 0);
  } else {
    chart->yAxis()->setLinearScale(lower, upper, 0, 0);
  }
  chart->yAxis()->setTitle(countMode ? "Counts/sec" : "per cubic cm", "normal", 8,
                           Chart::TextColor);

  if (!running) {
    AddNotice(*chart, 320, 100, "No Data");
    return chart;
  }
  // Before the engine's first history update there is nothing to plot.
  const int count = std::min(histCount, kHistoryPlotLength);
  if (count <= 0 || histCounts == nullptr || histAges == nullptr) return chart;

  // Once the history spans more than the axis, the number of points stays where it fitted.
  if (histAges[count - 1] <= kHistorySpan) historyPoints = count;
  // Only the engine's valid bins are plotted, should the kept number exceed them.
  const int points = std::min(historyPoints, count);
  for (int i = 0; i < points; ++i) historyPlot[i] = histCounts[i] * histScale;

  const auto plotted = historyPlot.first(static_cast<size_t>(points));
  AreaLayer* area =
      chart->addAreaLayer(plotted, chart->gradientColor(0, 0, 0, 255, 0x40FF8000, 0x40FFFFFF));
  area->setBorderColor(kTeal, 0);
  area->setXData(std::span<const double>(histAges, static_cast<size_t>(points)));
  if (dummyData) AddNotice(*chart, 320, 100, "Dummy Data");
  return chart;
}
