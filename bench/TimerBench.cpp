// The acquisition view's four timers on the simulated board, run by the GUI thread as the
// program runs them during a flight.
//
// TimerTicks: the program is started offscreen in folders of its own, acquisition is started
// (the flight-number dialog answered) at the scenario's default rate of 500 particles per second,
// and for a minute the handlers are called on their own schedule: the status and
// communications ticks every 500 ms, the processed-data tick every ProcessedData ms (1000), the
// minute tick once at the end; the event loop runs between the ticks. Reported per handler: the
// GUI thread's CPU time per tick ("<tick>_cpu_us") and its wall time ("<tick>_wall_us"), and all
// four together as a share of one core ("gui_core_percent", CPU time per second of flight).
//
//   bench_timers                (one minute of flight)
//   bench_timers --minute_s=10  (a shorter minute: the same schedule in 10 s of flight)
// KAV_BENCH_SMALL=1 runs two seconds, the smoke run of CI.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "BenchEngine.h"
#include "BenchFlight.h"
#include "acquisition/KAV2W.h"
#include "acquisition/RawData.h"
#include "acquisition/Settings.h"
#include "foundation/GenBase.h"
#include "gui/app/Boxes.h"
#include "gui/app/MainFrm.h"
#include "gui/app/ORB4App.h"
#include "gui/views/ORB4View.h"

namespace {

using Clock = std::chrono::steady_clock;
double g_MinuteSeconds = 60.0;
std::string g_Folder;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct TickTimes {
  const char* name;
  int id;
  double cpu = 0.0;
  double wall = 0.0;
  int ticks = 0;
};

void Tick(CORB4View& view, TickTimes& t) {
  const double cpu0 = ThreadCpuSeconds();
  const auto wall0 = Clock::now();
  view.OnTimer(t.id);
  t.wall += std::chrono::duration<double>(Clock::now() - wall0).count();
  t.cpu += ThreadCpuSeconds() - cpu0;
  ++t.ticks;
}

// The default scenario's probe and board.
void WriteScenario(const std::string& folder) {
  std::ofstream out(folder + "KAV2TDSP.OUT", std::ios::trunc);
  out << "KAV2 DSP SCENARIO\nRate = 500\nSeed = 1\nInstrumentType = 1\nFirmware = 0\n"
      << "FifoSize = 8192\nBusMasterSize = 1048576\nBusAddress = 0xE0000000\n";
}

void BM_TimerTicks(benchmark::State& state) {
  for (auto _ : state) {
    const std::string app = g_Folder + "app/";
    std::filesystem::create_directories(app);
    std::filesystem::create_directories(g_Folder + "c/KAV2T/Data");
    WriteScenario(app);
    WriteDefaultSettings(app.c_str(), TRUE);
    if (!theApp.InitInstance({})) {
      state.SkipWithError("the program did not start");
      return;
    }
    CORB4View& view = *theApp.Frame()->m_pAcquisitionView;
    view.KillTimers();
    view.OnAcquisitionStartStop();
    if (g_Engine.m_bCommsRunning.Get() == 0 || g_RawData.m_bRecording.load() == 0) {
      state.SkipWithError("acquisition did not start");
      theApp.ExitInstance();
      return;
    }
    // The program's own periods, laid over the length of the minute.
    const double scale = g_MinuteSeconds / 60.0;
    const double processedPeriod =
        (g_Settings.ProcessedData != 0 ? g_Settings.ProcessedData : 1000) / 1000.0;
    TickTimes status{"status", IDT_STATUS}, comms{"comms", IDT_COMMS_MESSAGES},
        processed{"processed", IDT_PROCESSED_DATA}, minute{"minute", IDT_NEW_FILE};
    const auto start = Clock::now();
    auto due = [&](double seconds) {
      return start + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(seconds * scale));
    };
    int halfSeconds = 0;
    int processedTicks = 0;
    for (;;) {
      const auto nextHalf = due(0.5 * (halfSeconds + 1));
      const auto nextProcessed = due(processedPeriod * (processedTicks + 1));
      const auto next = std::min(nextHalf, nextProcessed);
      if (next > due(60.0)) break;
      while (Clock::now() < next) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      if (next == nextHalf) {
        ++halfSeconds;
        Tick(view, status);
        Tick(view, comms);
      }
      if (next == nextProcessed) {
        ++processedTicks;
        Tick(view, processed);
      }
    }
    Tick(view, minute);
    const double flightSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const bool failed = g_Engine.m_bCommsError.Get() != 0;
    view.OnAcquisitionStartStop();
    theApp.ExitInstance();
    if (failed) {
      kavbench::SkipForCommsError(state, g_Engine);
      return;
    }
    state.SetIterationTime(flightSeconds);
    double cpuPerMinute = 0.0;
    for (const TickTimes* t : {&status, &comms, &processed, &minute}) {
      state.counters[std::string(t->name) + "_cpu_us"] = 1e6 * t->cpu / t->ticks;
      state.counters[std::string(t->name) + "_wall_us"] = 1e6 * t->wall / t->ticks;
      // Ticks of a real minute: the schedule is the program's whatever the minute's length.
      cpuPerMinute += t->cpu;
    }
    state.counters["gui_core_percent"] = 100.0 * cpuPerMinute / 60.0;
    state.counters["status_ticks"] = status.ticks;
    state.counters["processed_ticks"] = processed.ticks;
  }
}

}  // namespace

int main(int argc, char** argv) {
  SetBuildConfiguration("Release");
  const bool small = kavbench::SmallRun();
  kavbench::Initialize(argc, argv,
                       {{"--minute_s=", [](const char* v) { g_MinuteSeconds = std::atof(v); }}});
  if (small) g_MinuteSeconds = 2.0;
  if (g_MinuteSeconds <= 0) g_MinuteSeconds = 60.0;
  CKAV2::SetStopPauseForTesting(std::chrono::milliseconds(10));

  // The program in folders of its own, on no display, its boxes and dialogs answered.
  const kavbench::ScratchFolder folder(kavbench::AcquisitionFolder("kav_bench_timers_"));
  g_Folder = folder.Path();
  setenv("KAV2_APPDIR", (g_Folder + "app/").c_str(), 1);
  setenv("KAV2_DRIVE_C", (g_Folder + "c").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_Folder + "xdg-config").c_str(), 1);
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
    std::filesystem::create_directories(g_Folder + "xdg-runtime");
    std::filesystem::permissions(g_Folder + "xdg-runtime", std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (g_Folder + "xdg-runtime").c_str(), 1);
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (std::getenv("QT_ENABLE_HIGHDPI_SCALING") == nullptr) {
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  }
  QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
  int qtArgc = 1;
  char name[] = "bench_timers";
  char* qtArgv[] = {name, nullptr};
  QApplication app(qtArgc, qtArgv);
  QLocale::setDefault(QLocale::c());
  std::setlocale(LC_NUMERIC, "C");
  std::setlocale(LC_TIME, "C");
  SetBoxAutoAnswer(true);
  SetDialogAnswererForTesting([](QDialog& dialog) {
    auto* edit = dialog.findChild<QLineEdit*>("1038");
    auto* ok = dialog.findChild<QPushButton*>("1");
    if (edit == nullptr || ok == nullptr) return IDCANCEL;
    edit->setText("BENCH");
    ok->click();
    return dialog.result() == IDOK ? IDOK : IDCANCEL;
  });

  kavbench::AcquireOnce(benchmark::RegisterBenchmark("TimerTicks", BM_TimerTicks))
      ->Unit(benchmark::kSecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SetDialogAnswererForTesting({});
  return 0;
}
