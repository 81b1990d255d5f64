#pragma once
// The five charts of the acquisition view, each built from the values it shows. The view
// renders what these return with ChartToBitmap, sets the picture on its control and drops the
// chart; every drawing builds them anew.
#include <memory>
#include <span>
#include <string>

#include "gui/charts/LinearMeter.h"
#include "gui/charts/PieChart.h"
#include "gui/charts/XYChart.h"
#include "gui/views/ChartSettings.h"

// The history values last plotted: as many as the engine's history holds.
inline constexpr int kHistoryPlotLength = 5400;

// The six probe temperatures, raw, in the order Detector, Laser, Hd (Ambient), Hd (Heater),
// FPGA, Controller, as horizontal bars on a scale of -60 to +60 degrees. A reading above
// 2000000 is no reading and is drawn as -1000, off the scale. Stopped: six empty bars and
// "No Data".
std::unique_ptr<XYChart> BuildTemperatureChart(const double readings[6], bool running);

// The laser power meter, 0 to 100 mW; stopped, it points at 0.
std::unique_ptr<LinearMeter> BuildLaserPowerChart(double milliwatts, bool running);

// Used against free space of the data drive. An empty drive text gives a grey pie without a
// title.
std::unique_ptr<PieChart> BuildDiskUsageChart(double freeMB, double totalMB,
                                              const std::string& dataDrive);

// The outputs of detector elements 3 to 30. With auto-scale the axis ends at the largest value
// and `settings.dMax` receives it (1 when it is 0); otherwise the axis ends at 2048.
std::unique_ptr<XYChart> BuildDetectorChart(const double values[28], bool running, bool dummyData,
                                            CHARTSETTINGS& settings);

// The particle count or concentration history of the last 300 s. `histCount`, `histCounts`,
// `histAges` and `histScale` are the engine's history (the arrays may be null before its
// first update). `historyPoints` and `historyPlot` are the view's: the number of points and
// the values plotted, kept from one drawing to the next; auto-scale takes its top from the
// values of the previous drawing.
std::unique_ptr<XYChart> BuildHistoryChart(int histCount, const double* histCounts,
                                           const double* histAges, double histScale, bool running,
                                           bool dummyData, bool countMode,
                                           const CHARTSETTINGS& settings, int& historyPoints,
                                           std::span<double, kHistoryPlotLength> historyPlot);
