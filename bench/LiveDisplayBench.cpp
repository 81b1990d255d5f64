// One drawing of the acquisition view's live displays: the three gauges, the fields, the
// indicator boxes and the five charts, each built, rendered and put on its picture, then the
// pictures and the panel painted as the next pass of the event loop paints them. The status
// timer does this twice a second and the processed-data timer once more per tick, so one
// drawing should stay well under 20 ms. Cases: comms stopped; running with a history of 300
// one-second bins; running with the full 5400 bins inside the chart's 300 s (bins of 50 ms), the
// most the history chart plots. The display is Qt's offscreen one unless QT_QPA_PLATFORM says
// otherwise. KAV_BENCH_SMALL changes nothing: one drawing is already small.
//   bench_live_display --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSize>
#include <cstring>
#include <memory>

#include "acquisition/KAV2W.h"
#include "acquisition/RawData.h"
#include "gui/app/CommandIds.h"
#include "gui/app/Globals.h"
#include "gui/app/MainFrm.h"
#include "gui/app/ORB4Doc.h"
#include "gui/charts/ChartFonts.h"
#include "gui/views/ORB4View.h"
#include "platform/Paths.h"

namespace {

CORB4View* g_View = nullptr;

// The engine's acquisition flag is its own; the benchmark sets it through the engine's class.
struct EngineFlags : CKAV2W {
  static void SetAcquiring(int on) { g_Engine.*(&EngineFlags::m_bAcquiring) = on; }
};

void SetStopped() {
  g_Engine.m_bCommsRunning.Set(0);
  EngineFlags::SetAcquiring(0);
  g_RawData.m_bRecording = 0;
  g_RawData.m_bDataSaving = 0;
  std::memset(&g_DspStatus, 0, sizeof g_DspStatus);
  ClearProbeReadings(g_ProbeStatus);
  g_Engine.m_pHistCounts.reset();
  g_Engine.m_pHistTimes.reset();
  g_Engine.m_pHistAges.reset();
  g_Engine.m_nHistCount = 0;
  CORB4View::s_nHistoryPoints = 0;
}

// Running and recording, every display with a value; `bins` history bins `binSeconds` apart.
void SetRunning(int bins, double binSeconds) {
  g_Engine.m_bCommsRunning.Set(1);
  EngineFlags::SetAcquiring(1);
  g_Engine.SetProbeState(PROBE_OK);
  g_RawData.m_bRecording = 1;
  g_RawData.m_bDataSaving = 1;
  g_RawData.m_csFlightName = "BENCH FLIGHT";
  g_RawData.m_csFileName = "02Jan27#1618-001.krd";
  g_DspStatus.RunState = M6X_RUNNING;
  g_DspStatus.FifoWords = 3000;
  g_DspStatus.TransferPercent = 42;
  g_DspStatus.ProcessingPercent = 17;
  g_DspStatus.PartParticles = 12;
  g_DspStatus.CrcErrors = 3;
  g_ProbeStatus.DetectorTemp = 25;
  g_ProbeStatus.LaserTemp = 31;
  g_ProbeStatus.HdAmbientTemp = -12;
  g_ProbeStatus.HdHeaterTemp = 44;
  g_ProbeStatus.FpgaTemp = 38;
  g_ProbeStatus.ControllerTemp = 29;
  g_ProbeStatus.LaserPower = 35;
  for (int i = 0; i < 28; ++i) g_View->m_DetectorValues[i] = 100.0 + 60.0 * i;
  g_Engine.m_pHistCounts = std::make_unique<double[]>(HISTORY_LENGTH);
  g_Engine.m_pHistTimes = std::make_unique<double[]>(HISTORY_LENGTH);
  g_Engine.m_pHistAges = std::make_unique<double[]>(HISTORY_LENGTH);
  for (int i = 0; i < bins; ++i) {
    g_Engine.m_pHistCounts[i] = 200.0 + (i % 50) * 20.0;
    g_Engine.m_pHistAges[i] = binSeconds * i;
  }
  g_Engine.m_nHistCount = bins;
  g_Engine.m_dHistScale = 1.0 / binSeconds;
  g_Engine.m_dRate = g_Engine.m_pHistCounts[0] / binSeconds;
  CORB4View::s_nHistoryPoints = 0;
}

void Draw(benchmark::State& state) {
  for (auto _ : state) {
    g_View->Redraw();
    // The pictures and the panel painted, as the event loop paints them after a drawing.
    QApplication::processEvents();
  }
  state.counters["history_points"] = CORB4View::s_nHistoryPoints;
}

void BM_RedrawStopped(benchmark::State& state) {
  SetStopped();
  Draw(state);
}

void BM_RedrawRunning(benchmark::State& state) {
  SetRunning(300, 1.0);
  Draw(state);
  SetStopped();
}

void BM_RedrawRunningFullHistory(benchmark::State& state) {
  SetRunning(HISTORY_LENGTH, 0.05);
  Draw(state);
  SetStopped();
}

BENCHMARK(BM_RedrawStopped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawRunning)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawRunningFullHistory)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING")) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  }
  QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
  int qtArgc = 1;
  char name[] = "bench_live_display";
  char* qtArgv[] = {name, nullptr};
  QApplication app(qtArgc, qtArgv);
  QApplication::setFont(Chart::FontFromFace("Tahoma", 8));

  // A fixed data drive, so that the pie does not depend on the machine's disks.
  platform::SetDiskQueryForTesting([](const std::string&, platform::DiskSpace& out) {
    out.freeBytes = 30000ULL << 20;
    out.totalBytes = 80000ULL << 20;
    return true;
  });
  g_RawData.m_csDataDrive = "C:";

  // The frame, the document and the acquisition view, as start-up makes them.
  {
    CMainFrame frame;
    frame.PreCreateWindow(QSize(1024, 768));
    frame.SetMenuResource(IDR_MAINFRAME);
    CORB4Doc doc(&frame);
    auto* view = new CORB4View(&frame);
    view->setParent(frame.ViewArea());
    doc.AddView(view);
    frame.SetActiveView(view, false);
    view->OnInitialUpdate();
    frame.show();
    QApplication::processEvents();
    g_View = view;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SetStopped();
    g_View = nullptr;
  }
  platform::SetDiskQueryForTesting({});
  return 0;
}
