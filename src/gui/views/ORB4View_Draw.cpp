// The acquisition view's live displays: the three gauges, the read-only fields, the indicator
// boxes and the five charts, all drawn from what the engine and the recorder hold at the moment
// of drawing. The timers decide when; every drawing here replaces every picture.
#include <QLineEdit>
#include <QShowEvent>
#include <QSignalBlocker>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>
#include <string>

#include "acquisition/KAV2W.h"
#include "acquisition/RawData.h"
#include "gui/app/Globals.h"
#include "gui/views/LiveCharts.h"
#include "gui/views/ORB4View.h"
#include "gui/widgets/ChartBitmap.h"
#include "gui/widgets/Controls.h"
#include "platform/Time.h"

static_assert(sizeof(CORB4View::m_HistoryPlot) / sizeof(double) == kHistoryPlotLength);

int CORB4View::s_nHistoryPoints = 0;

namespace {

constexpr int kTeal = 0x008080;
constexpr int kOrange = 0xFF8000;
constexpr int kRed = 0xFF0000;
constexpr int kWhite = 0xFFFFFF;
constexpr int kRail = 0xAABFAA;

// The probe FIFO holds this many words; the gauge's scale ends there.
constexpr int kFifoWords = 8192;

// The indicator boxes' states.
constexpr int kIdle = 0;
constexpr int kGood = 1;
constexpr int kWaiting = 2;
constexpr int kAlarm = 3;

constexpr int kSunken = 5;

enum IndicatorBox { kDataLogging, kDataAcquisition, kKav, kM6x, kConcLimit, kCrc };

// The whole part of a value, as the field shows it. A value beyond what a field's number can
// hold shows as the nearest that it can, and one that is not a number as 0.
int Truncate(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  return static_cast<int>(value);
}

std::string Number(long value) { return std::to_string(value); }

// A field's text, replaced only when it changes, so that an operator's selection in an
// unchanged field survives the redraws twice a second.
void SetField(QWidget* form, int id, const std::string& text) {
  auto* edit = qobject_cast<QLineEdit*>(FindControl(form, id));
  if (edit == nullptr) return;
  const QString value = QString::fromStdString(text);
  if (edit->text() == value) return;
  const QSignalBlocker block(edit);
  edit->setText(value);
}

void SetupGauge(CBarIndicator& gauge) {
  gauge.SetBarStyle(10, 0, 15, kRail);
  gauge.SetEdgeColor(0, 0);
}

// A percentage gauge (Transfer, Processing): the value with its "%d%%" text while running.
void SetPercentGauge(CBarIndicator& gauge, bool running, LONG percent) {
  if (running) {
    char text[32];
    std::snprintf(text, sizeof text, "%d%%", static_cast<int>(percent));
    gauge.SetValueText(percent, text, kTeal, kWhite);
  } else {
    gauge.SetValueText(0, " ", kTeal, kWhite);
  }
}

std::string FileSizeText(ULONGLONG bytes) {
  std::string text;
  CGenBase::FormatFileSize(bytes, text);
  return text;
}

}  // namespace

void CORB4View::InitLiveDisplays() {
  m_FifoIndicator.Init(1015, 298, 40, "FIFO:");
  SetupGauge(m_FifoIndicator);
  m_FifoIndicator.SetScaleLabels(0, kFifoWords, "Empty,Full", 1, 0);

  m_TransferIndicator.Init(1016, 313, 30, "Transfer:");
  SetupGauge(m_TransferIndicator);
  m_TransferIndicator.SetScale(0, 100, 0, 1, 0);

  m_ProcessingIndicator.Init(1017, 325, 30, "Processing:");
  SetupGauge(m_ProcessingIndicator);
  m_ProcessingIndicator.SetScale(0, 100, 0, 1, 0);

  // The panel stands in static 1037 once; a later first update finds it there already.
  if (FindControl(this, 1037) != &m_IndicatorPanel) m_IndicatorPanel.SubclassDlgItem(1037, this);
  m_IndicatorPanel.Init(6, 5, 0, 0);
  struct Box {
    const char* caption;
    const char* text;
  };
  static constexpr Box kBoxes[6] = {
      {"Data Logging", "Off"}, {"Data Acquisition", "Off"}, {"KAV", "No connection"},
      {"M6x", "Not Running"},  {"Conc. Limit", ""},         {"CRC", ""},
  };
  for (int i = 0; i < 6; ++i) {
    m_IndicatorPanel.SetIndicator(i, kIdle, kBoxes[i].text, kBoxes[i].caption, kSunken);
  }
}

void CORB4View::Redraw() {
  // A hidden view (the processing view in front) draws nothing; it draws when shown again.
  if (!isVisible()) return;
  OnDraw(this);
}

void CORB4View::showEvent(QShowEvent* event) {
  CView::showEvent(event);
  Redraw();
}

void CORB4View::OnDraw(QPaintDevice* dc) {
  // Running: the communications loop runs.
  const bool running = g_Engine.m_bCommsRunning.Get() != 0;
  const DSPSTATUS& dsp = g_DspStatus;

  // 1. FIFO gauge.
  if (!running) {
    m_FifoIndicator.SetValueText(0, " ", kTeal, kWhite);
  } else if (dsp.FifoFull != 0) {
    m_FifoIndicator.SetValueText(kFifoWords, "FULL (PARTICLES LOST)", kRed, kWhite);
  } else {
    char text[32];
    std::snprintf(text, sizeof text, "%d Words", static_cast<int>(dsp.FifoWords));
    m_FifoIndicator.SetValueText(dsp.FifoWords, text, dsp.FifoWords > kFifoWords ? kOrange : kTeal,
                                 kWhite);
  }
  m_FifoIndicator.Draw(this, dc);

  // 2, 3. Transfer and processing gauges.
  SetPercentGauge(m_TransferIndicator, running, dsp.TransferPercent);
  m_TransferIndicator.Draw(this, dc);
  SetPercentGauge(m_ProcessingIndicator, running, dsp.ProcessingPercent);
  m_ProcessingIndicator.Draw(this, dc);

  // 4. Fields.
  SetField(this, 1019, running ? Number(Truncate(g_Engine.m_dRate)) : "");
  SetField(this, 1020, running ? Number(dsp.PartParticles) : "");
  SetField(this, 1082, running ? Number(dsp.CrcErrors) : "");

  // 5. Indicator boxes.
  CIndicatorPanel& panel = m_IndicatorPanel;
  if (g_RawData.m_bDataSaving != 0) {
    panel.SetIndicatorState(kDataLogging, kGood, "On");
  } else {
    panel.SetIndicatorState(kDataLogging, running ? kWaiting : kIdle, "Off");
  }
  if (g_Engine.IsAcquiring() != 0) {
    panel.SetIndicatorState(kDataAcquisition, kGood, "On");
  } else {
    panel.SetIndicatorState(kDataAcquisition, running ? kWaiting : kIdle, "Off");
  }
  switch (g_Engine.GetProbeState()) {
    case PROBE_STOPPED_RESPONDING:
      panel.SetIndicatorState(kKav, kAlarm, "Stopped Responding");
      break;
    case PROBE_NO_RESPONSE:
      panel.SetIndicatorState(kKav, kAlarm, "No Response");
      break;
    default:
      panel.SetIndicatorState(kKav, running ? kGood : kIdle, running ? "On" : "Off");
      break;
  }
  switch (dsp.RunState) {
    case M6X_HALTED:
      panel.SetIndicatorState(kM6x, kIdle, "Halted");
      break;
    case M6X_RUNNING:
      panel.SetIndicatorState(kM6x, kGood, "Running");
      break;
    case M6X_ABORTING:
      panel.SetIndicatorState(kM6x, kGood, "Aborting ...");
      break;
    default:
      break;  // a state of its own: the box keeps what it showed
  }
  if (!running) {
    panel.SetIndicatorState(kConcLimit, kIdle, nullptr);
    panel.SetIndicatorState(kCrc, kIdle, nullptr);
  } else {
    if (dsp.FifoFull != 0) {
      panel.SetIndicatorState(kConcLimit, kAlarm, "Exceeded");
    } else {
      panel.SetIndicatorState(kConcLimit, kGood, "No data-loss");
    }
    if (dsp.CrcErrorFlag != 0) {
      panel.SetIndicatorState(kCrc, kAlarm, "ERROR");
    } else {
      panel.SetIndicatorState(kCrc, kGood, "No Errors");
    }
  }
  // The panel paints itself; it is told that its boxes changed.
  panel.update();

  // 6. Flight and UTC clock.
  SetField(this, 1041, g_RawData.m_bRecording != 0 ? g_RawData.m_csFlightName : " -");
  SYSTEMTIME now{};
  GetSystemTime(&now);
  char clock[32];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", now.wHour, now.wMinute, now.wSecond);
  SetField(this, 1042, clock);

  // 7. The charts.
  DrawTemperatures(dc);
  DrawLaserPower(dc);
  DrawDiskUsage(dc);
  DrawDetectorOutput(dc);
  DrawHistory(dc);
}

void CORB4View::DrawTemperatures(QPaintDevice* /*dc*/) {
  const PROBESTATUS& probe = g_ProbeStatus;
  const double readings[6] = {
      static_cast<double>(probe.DetectorTemp),  static_cast<double>(probe.LaserTemp),
      static_cast<double>(probe.HdAmbientTemp), static_cast<double>(probe.HdHeaterTemp),
      static_cast<double>(probe.FpgaTemp),      static_cast<double>(probe.ControllerTemp),
  };
  const auto chart = BuildTemperatureChart(readings, g_Engine.m_bCommsRunning.Get() != 0);
  SetStaticImage(this, 1021, ChartToBitmap(chart.get()));
}

void CORB4View::DrawLaserPower(QPaintDevice* /*dc*/) {
  const auto meter =
      BuildLaserPowerChart(g_ProbeStatus.LaserPower, g_Engine.m_bCommsRunning.Get() != 0);
  SetStaticImage(this, 1022, ChartToBitmap(meter.get()));
}

void CORB4View::DrawDiskUsage(QPaintDevice* /*dc*/) {
  DWORD freeMB = 0;
  DWORD totalMB = 0;
  g_RawData.GetDiskSpace(&freeMB, &totalMB);
  const auto chart = BuildDiskUsageChart(freeMB, totalMB, g_RawData.m_csDataDrive);
  SetStaticImage(this, 1023, ChartToBitmap(chart.get()));

  const bool recording = g_RawData.m_bRecording != 0;
  SetField(this, 1024, recording ? g_RawData.m_csFileName : "No file open!");
  // The recorder's 64-bit count: a file past 4 GB still shows its size.
  SetField(this, 1026, recording ? FileSizeText(g_RawData.GetFileBytes()) : "-");
  SetField(this, 1025, FileSizeText(static_cast<ULONGLONG>(freeMB) * 1048576));
}

void CORB4View::DrawDetectorOutput(QPaintDevice* /*dc*/) {
  const auto chart = BuildDetectorChart(m_DetectorValues, g_Engine.m_bCommsRunning.Get() != 0,
                                        g_DspStatus.DummyData != 0, m_DetectorSettings);
  SetStaticImage(this, 1027, ChartToBitmap(chart.get()));
}

void CORB4View::DrawHistory(QPaintDevice* /*dc*/) {
  const CKAV2W& engine = g_Engine;
  const auto chart = BuildHistoryChart(
      engine.m_nHistCount, engine.m_pHistCounts.get(), engine.m_pHistAges.get(),
      engine.m_dHistScale, engine.m_bCommsRunning.Get() != 0, g_DspStatus.DummyData != 0,
      m_bCountMode, *m_pHistorySettings, s_nHistoryPoints,
      std::span<double, kHistoryPlotLength>(m_HistoryPlot, kHistoryPlotLength));
  SetStaticImage(this, 1028, ChartToBitmap(chart.get()));
}
