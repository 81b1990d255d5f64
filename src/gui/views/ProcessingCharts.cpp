#include "gui/views/ProcessingCharts.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "flightdata/KRDRead.h"
#include "foundation/GenException.h"
#include "gui/charts/Chart.h"
#include "gui/widgets/ChartBitmap.h"
#include "platform/Time.h"

namespace {

constexpr int kPanel = 0xECE9D8;
constexpr int kGrid = 0x808080;
constexpr int kBar = 0x40008080;
constexpr int kAlert = 0xDD0000;
constexpr int kRate = 0x004080;
constexpr int kLaser = 0x000080;
constexpr int kHead = 0x006400;
constexpr int kSupply = 0x800000;
constexpr int kGreyed = 0xA8A8A8;
constexpr int kZone = 0xEFBEB1;
constexpr int kZoneEdge = 0x505050;
constexpr int kParticle = 0xFF0000;
constexpr int kRange = 0x590000;

// Fewer readings than this get the large symbols.
constexpr int kManyValues = 70;

bool ToSystemTime(const FILETIME& ft, SYSTEMTIME& st) { return FileTimeToSystemTime(&ft, &st); }

// The history's arrays and lists are read only as far as they reach.
int Available(int count, size_t size) {
  return std::clamp(count, 0, static_cast<int>(std::min<size_t>(size, INT_MAX)));
}

// Chart time of a FILETIME to the whole second: what the time axis, the data-saving zones and
// the gain steps are placed at.
double WholeSecondChartTime(const FILETIME& ft) {
  SYSTEMTIME st{};
  if (!ToSystemTime(ft, st)) return 0.0;
  return Chart::chartTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

FILETIME AddMs(const FILETIME& start, int64_t ms) {
  return platform::U64ToFileTime(platform::FileTimeToU64(start) +
                                 static_cast<uint64_t>(ms * 10000));
}

// A reading without data: DBL_MAX as the history is built, or the chart layer's no-value.
bool IsMissing(double v) { return !(v < Chart::NoValue); }

// The readings of one history array for a layer: those without data become gaps.
struct Readings {
  std::vector<double> values;
  int counted = 0;
};

Readings ReadingsOf(const std::vector<double>& array, int numBins) {
  Readings r;
  r.values.assign(array.begin(), array.begin() + numBins);
  for (double& v : r.values) {
    if (IsMissing(v)) {
      v = Chart::NoValue;
    } else {
      ++r.counted;
    }
  }
  return r;
}

void AddTitle(Axis* axis, const char* title, int color) {
  axis->setTitle(title, "normal", 8, Chart::TextColor);
  axis->setColors(color, color, color, color);
}

std::unique_ptr<XYChart> HistoryChart(int height, int plotHeight, bool horizontalGrid,
                                      bool flightOpen) {
  auto chart = std::make_unique<XYChart>(750, height);
  chart->setBackground(kPanel, Chart::Transparent, 0);
  const int grid = flightOpen ? kGrid : Chart::Transparent;
  chart->setPlotArea(95, 10, 590, plotHeight, 0xFFFFFF, -1, 0x000000,
                     horizontalGrid ? grid : Chart::Transparent, grid);
  chart->setClipping(0);
  return chart;
}

void BuildHistoryCharts(HISTORYCHARTS& out, const FLIGHTHISTORY* history, const FLIGHTINFO& flight,
                        const HISTORYSETTINGS& settings, const HISTORYMARKS& marks) {
  const bool flightOpen = settings.bFlightOpen != 0;
  const int numBins = history != nullptr ? history->NumBins : 0;
  const bool haveHistory = flightOpen && history != nullptr && history->Valid != 0 && numBins > 0 &&
                           Available(numBins, history->BinTime.size()) == numBins &&
                           Available(numBins, history->Rate.size()) == numBins &&
                           Available(numBins, history->Laser.size()) == numBins &&
                           Available(numBins, history->Mux6.size()) == numBins &&
                           Available(numBins, history->Mux9.size()) == numBins;

  out.countRate = HistoryChart(200, 170, true, flightOpen);
  out.housekeeping = HistoryChart(120, 90, false, flightOpen);
  XYChart& rate = *out.countRate;
  XYChart& house = *out.housekeeping;
  XYChart* const both[] = {&rate, &house};

  // The bin times, to the whole second.
  std::vector<double> t;
  if (haveHistory) {
    t.reserve(static_cast<size_t>(numBins));
    for (int i = 0; i < numBins; ++i) {
      const auto ms = static_cast<int64_t>(history->BinTime[static_cast<size_t>(i)]);
      t.push_back(WholeSecondChartTime(AddMs(history->FtStart, ms)));
    }
  }
  for (XYChart* chart : both) {
    if (haveHistory) {
      chart->xAxis()->setDateScale(t.front(), t.back(), 0, 0);
      chart->xAxis()->setLabelFormat("{value|hh:nn:ss}");
    } else {
      chart->xAxis()->setDateScale(0, 1, Chart::NoValue, 0);
    }
  }

  rate.yAxis()->setLogScale(settings.dHistoryMin, settings.dHistoryMax, 0, Chart::LogTick);
  AddTitle(rate.yAxis(), "Counts/sec", kRate);

  if (haveHistory && settings.bLaserCalibrated) {
    if (flight.InstrumentType == 0) {
      house.yAxis()->setLinearScale(0, 40, 0, 0);
    } else {
      house.yAxis()->setLinearScale(0, 100, 20, 0);
    }
    AddTitle(house.yAxis(), "Laser (mW)", kLaser);
  } else {
    house.yAxis()->setLinearScale(0, 2000, 0, 0);
    AddTitle(house.yAxis(), "Laser (un-calib)", kLaser);
  }

  Readings laser;
  Readings head;
  Readings supply;
  if (haveHistory) {
    laser = ReadingsOf(history->Laser, numBins);
    head = ReadingsOf(history->Mux6, numBins);
    supply = ReadingsOf(history->Mux9, numBins);
  }
  const double lowestHead = haveHistory ? FindMin(head.values.data(), numBins) : DBL_MAX;
  house.yAxis2()->setLinearScale(lowestHead < 0 ? -40 : 0, 40, 10, 0);
  AddTitle(house.yAxis2(), "Head T (C)", kHead);

  Axis* added = house.addAxis(Chart::Left, 55);
  const int addedColor = flight.FormatVersion == 4 && flight.FirmwareFlag == 0 ? kGreyed : kSupply;
  if (flightOpen && flight.InstrumentType == 0) {
    AddTitle(added, "HT Supply (kV)", addedColor);
    added->setLinearScale(0, 12, 2, 0);
  } else if (flightOpen) {
    AddTitle(added, "PMT Gain", addedColor);
    added->setLinearScale(0, 300, 50, 0);
  } else {
    AddTitle(added, "", addedColor);
    added->setLinearScale(0, 1, 0.2, 0);
  }

  if (!haveHistory) return;

  StepLineLayer* rateLine = rate.addStepLineLayer(
      std::span<const double>(history->Rate.data(), static_cast<size_t>(numBins)), kRate);
  rateLine->setLineWidth(3);
  rateLine->setXData(t);

  // Data saving off: a shaded zone between two edge marks on both charts, only for a pause of
  // more than a second, and one still open at the end runs to the history's end.
  const auto shade = [&](double from, double to, bool markEnd) {
    for (XYChart* chart : both) {
      chart->xAxis()->addMark(from, kZoneEdge, "", "normal", 8);
      if (markEnd) chart->xAxis()->addMark(to, kZoneEdge, "", "normal", 8);
      chart->xAxis()->addZone(from, to, kZone);
    }
  };
  std::optional<double> offSince;
  const int numSaving = Available(history->NumSavingEvents, history->SavingEvents.size());
  for (int i = 0; i < numSaving; ++i) {
    const HISTORYEVENT& event = history->SavingEvents[static_cast<size_t>(i)];
    const double at = WholeSecondChartTime(event.Time);
    if (event.Value == 0.0) {
      offSince = at;
    } else if (offSince) {
      if (*offSince + 1.0 < at) shade(*offSince, at, true);
      offSince.reset();
    }
  }
  if (offSince) {
    const double end = WholeSecondChartTime(history->FtEnd);
    if (*offSince + 1.0 < end) shade(*offSince, end, false);
  }

  const auto symbols = [&](const Readings& r, int color, int symbol, int few, int many) {
    LineLayer* layer = house.addLineLayer();
    layer->addDataSet(r.values, color)
        ->setDataSymbol(symbol, r.counted < kManyValues ? few : many, Chart::Transparent, color, 1);
    layer->setLineWidth(0);
    layer->setXData(t);
    return layer;
  };
  symbols(laser, kLaser, Chart::CircleSymbol, 6, 2)->setUseYAxis(house.yAxis());
  symbols(head, kHead, Chart::TriangleSymbol, 6, 2)->setUseYAxis2(true);

  if (flight.InstrumentType == 0 && flight.FirmwareFlag > 0) {
    LineLayer* layer = house.addLineLayer();
    layer->addDataSet(supply.values, kSupply)
        ->setDataSymbol(Chart::CrossShape(0.1), supply.counted < kManyValues ? 8 : 4, kSupply,
                        kSupply, 1);
    layer->setLineWidth(0);
    layer->setXData(t);
    layer->setUseYAxis(added);
  }

  const int numGains = Available(history->NumGainEvents, history->GainEvents.size());
  if (flight.InstrumentType == 1 && numGains > 0) {
    std::vector<double> times;
    std::vector<double> gains;
    for (int i = 0; i < numGains; ++i) {
      const HISTORYEVENT& event = history->GainEvents[static_cast<size_t>(i)];
      times.push_back(WholeSecondChartTime(event.Time));
      gains.push_back(event.Value);
    }
    times.push_back(t.back());
    gains.push_back(gains.back());
    StepLineLayer* layer = house.addStepLineLayer(gains, kSupply);
    layer->setLineWidth(2);
    layer->setXData(times);
    layer->setUseYAxis(added);
  }

  const auto mark = [&](double at, int color) {
    for (XYChart* chart : both)
      chart->xAxis()->addMark(at, color, "", "normal", 8)->setLineWidth(2);
  };
  const double start = marks.dHistoryStart;
  if (marks.bMarkParticle) {
    if (marks.particleTime) {
      // A particle before the history's start (reached with Previous) stands at its left edge.
      const double at = std::max(*marks.particleTime, start);
      mark(at, kParticle);
      const double pos = std::trunc((at - start) * 1000.0);
      out.particlePos = pos < static_cast<double>(INT_MAX) ? static_cast<int>(pos) : INT_MAX;
    }
  } else {
    mark(start + marks.nParticlePos / 1000.0, kParticle);
  }
  if (marks.nStartMs > 0 && marks.nStartMs < marks.nRangeMs) {
    mark(start + marks.nStartMs / 1000.0, kRange);
  }
  if (marks.nEndMs > 0 && marks.nEndMs < marks.nRangeMs) {
    mark(start + marks.nEndMs / 1000.0, kRange);
  }
}

}  // namespace

std::unique_ptr<XYChart> DrawDetectorOutput(const PARTICLE& particle, const FLIGHTINFO& flight,
                                            const DETECTORSCALE& scale) {
  const bool valid = particle.Valid != 0;
  // Instruments of type 0 carry 27 detectors of which the first three are not shown.
  const bool type0 = flight.InstrumentType == 0;
  const int first = type0 ? 3 : 0;
  const int firstLabel = type0 ? 9 : 3;
  const int numDetectors =
      std::clamp(flight.NumDetectors, 0, static_cast<int32_t>(KRD_NUM_CHANNELS));
  std::vector<double> values;
  std::vector<std::string> labels;
  if (valid) {
    for (int i = first; i < numDetectors; ++i) {
      values.push_back(particle.Det[i]);
      labels.push_back(std::to_string(firstLabel + i - first));
    }
  }

  auto chart = std::make_unique<XYChart>(670, 180, Chart::BackgroundColor, Chart::Transparent, 0);
  chart->setBackground(kPanel, Chart::Transparent, 0);
  chart->setPlotArea(60, 10, 590, 140, 0xFFFFFF, -1, 0x000000, kGrid, Chart::Transparent);
  chart->setClipping(0);
  chart->xAxis()->setLabels(labels);

  double upper = 1.0;
  if (valid && scale.bAutoScale) {
    const double largest = FindMax(values.data(), static_cast<int>(values.size()));
    if (largest > 0) upper = largest;
  } else if (valid) {
    upper = std::ceil(flight.FullScale / 100.0) * 100.0;
  }
  if (scale.bLogScale) {
    chart->yAxis()->setLogScale(scale.dDetectorMin, upper, 0, 0);
  } else {
    chart->yAxis()->setLinearScale(scale.dDetectorMin, upper, 0, 0);
  }

  if (valid) {
    const std::vector<int> colors(values.size(), kBar);
    BarLayer* layer = chart->addBarLayer(values, colors);
    layer->setBarGap(Chart::TouchBar, Chart::NoValue);
    layer->setBorderColor(-1, 1);
    if (particle.Forced != 0) {
      chart->addText(355, 135, "Forced Digitization", "tahomabd.ttf", 14, kAlert, Chart::Center, 0);
    }
    if (particle.Crc != 0 && particle.Crc != 0xFFFFFFFFu) {
      chart->addText(350, 115, "CRC Error", "tahomabd.ttf", 14, kAlert, Chart::Center, 0);
    }
  }
  return chart;
}

HISTORYCHARTS DrawFlightHistory(const FLIGHTHISTORY* history, const FLIGHTINFO& flight,
                                const HISTORYSETTINGS& settings, const HISTORYMARKS& marks) {
  HISTORYCHARTS out;
  try {
    BuildHistoryCharts(out, history, flight, settings, marks);
  } catch (const std::exception&) {
    CGenException error;
    error.Set("Exception occured creating plot of flight history data.", 0, FALSE, __FILE__,
              __LINE__, nullptr);
    throw error;
  }
  return out;
}

double FileTimeToChartTime(const FILETIME& ft) {
  SYSTEMTIME st{};
  if (!ToSystemTime(ft, st)) return 0.0;
  return Chart::chartTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond) +
         st.wMilliseconds / 1000.0;
}

std::optional<double> ParticleChartTime(const CKRDRead& reader, const PARTICLE& particle) {
  if (particle.Valid == 0) return std::nullopt;
  FILETIME ft{};
  if (!reader.ClockToFileTime(&particle.RawClock, &ft)) return std::nullopt;
  return FileTimeToChartTime(ft);
}
