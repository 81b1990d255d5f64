// The acquisition engine against the simulated board.
//
// RawThroughput/<rate>: the probe sends <rate> particles per second (the default scenario's
// particle format, 21 words each); the engine runs its cycle with the default initialisation
// block and hands every raw block to a null sink. Reported per rate: the particles per second
// the sink received, the particles the probe's FIFO lost, and the raw blocks the program
// announced that did not reach the sink. Rates rise to the FIFO's limit (8192 words emptied
// every 2 ms, about 195000 particles per second).
//
// CpuAtDefaultRate: the CPU time the whole process (engine, board simulation, interrupt thread)
// and the communications thread alone spend per second of acquisition at the default rate of
// 500 particles per second. The cycle busy-waits on purpose, so expect about one core for the
// communications thread.
//
// KAV_BENCH_SMALL=1 runs a fraction of a second per case, the smoke run of CI:
//   bench_engine                  (about 3 s of acquisition per case)
//   bench_engine --acquire_s=10   (longer runs)
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/KAV2.h"
#include "board/SimControl.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kWordsPerParticle = 21;  // instrument type 1, firmware 0
double g_AcquireSeconds = 3.0;
std::string g_Folder;

class NullSinkEngine : public CKAV2 {
 public:
  using Clock = std::chrono::steady_clock;
  ~NullSinkEngine() override {
    EndCommsThread();
    M6xClose(0);
  }
  // The sink: counts, and notes when the first and the latest block came.
  int OnRawBlock() override {
    const uint64_t words = static_cast<uint64_t>(m_nRawBlockWords.Get());
    const int64_t now = Clock::now().time_since_epoch().count();
    if (m_Blocks.fetch_add(1) == 0) {
      m_FirstAt = now;
    } else {
      m_WordsAfterFirst += words;
    }
    m_LatestAt = now;
    m_Words += words;
    return 1;
  }
  // Particles per second from the first block to the latest (0 with fewer than two blocks).
  double SteadyRate() const {
    const double span =
        std::chrono::duration<double>(Clock::duration(m_LatestAt - m_FirstAt)).count();
    return span > 0 ? static_cast<double>(m_WordsAfterFirst.load()) / kWordsPerParticle / span
                    : 0.0;
  }
  // CPU seconds of the communications thread so far.
  double CommsCpuSeconds() {
    clockid_t id{};
    if (!m_CommsThread.joinable() || pthread_getcpuclockid(m_CommsThread.native_handle(), &id) != 0)
      return 0.0;
    timespec t{};
    clock_gettime(id, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }
  std::atomic<uint64_t> m_Blocks{0};
  std::atomic<uint64_t> m_Words{0};
  std::atomic<uint64_t> m_WordsAfterFirst{0};
  std::atomic<int64_t> m_FirstAt{0};
  std::atomic<int64_t> m_LatestAt{0};
};

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string WriteScenario(long rate) {
  const std::string path = g_Folder + "KAV2TDSP_" + std::to_string(rate) + ".OUT";
  std::ofstream out(path, std::ios::trunc);
  out << "KAV2 DSP SCENARIO\n"
      << "Rate = " << rate << "\n"
      << "Seed = 1\nInstrumentType = 1\nFirmware = 0\nFifoSize = 8192\n"
      << "BusMasterSize = 1048576\n";
  return path;
}

// One acquisition of the set length; false (and the state told) when the engine failed.
bool Acquire(benchmark::State& state, NullSinkEngine& engine, long rate, double* processCpu,
             double* commsCpu) {
  const std::string path = WriteScenario(rate);
  try {
    engine.Run(path.c_str(), TRUE, nullptr);
  } catch (const CGenException& e) {
    state.SkipWithError(("Run failed: " + e.GetMessage()).c_str());
    return false;
  }
  const double cpu0 = ProcessCpuSeconds();
  const double comms0 = engine.CommsCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(g_AcquireSeconds));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (processCpu) *processCpu = (ProcessCpuSeconds() - cpu0) / seconds;
  if (commsCpu) *commsCpu = (engine.CommsCpuSeconds() - comms0) / seconds;
  const bool failed = engine.m_bCommsError.Get() != 0;
  engine.Stop();
  if (failed) {
    state.SkipWithError(("communications error: " + engine.GetException().GetMessage()).c_str());
    return false;
  }
  state.SetIterationTime(seconds);
  state.counters["particles_per_s"] = engine.SteadyRate();
  return true;
}

void BM_RawThroughput(benchmark::State& state) {
  const long rate = static_cast<long>(state.range(0));
  for (auto _ : state) {
    NullSinkEngine engine;
    if (!Acquire(state, engine, rate, nullptr, nullptr)) return;
    const m62sim::Stats s = m62sim::GetStats();
    state.counters["particles_lost"] = static_cast<double>(s.particlesLost);
    state.counters["blocks_lost"] =
        static_cast<double>(s.rawBlocks) - static_cast<double>(engine.m_Blocks.load());
    state.counters["words_lost"] =
        static_cast<double>(s.rawWords) - static_cast<double>(engine.m_Words.load());
    state.counters["blocks"] = static_cast<double>(engine.m_Blocks.load());
  }
}

void BM_CpuAtDefaultRate(benchmark::State& state) {
  for (auto _ : state) {
    NullSinkEngine engine;
    double process = 0, comms = 0;
    if (!Acquire(state, engine, 500, &process, &comms)) return;
    state.counters["process_cpu_s_per_s"] = process;
    state.counters["comms_thread_cpu_s_per_s"] = comms;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool small = false;
  if (const char* v = std::getenv("KAV_BENCH_SMALL"); v && *v == '1') small = true;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--acquire_s=", 12) == 0) {
      g_AcquireSeconds = std::atof(argv[i] + 12);
    } else {
      args.push_back(argv[i]);
    }
  }
  if (small) g_AcquireSeconds = 0.2;
  if (g_AcquireSeconds <= 0) g_AcquireSeconds = 3.0;
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());

  g_Folder =
      (fs::temp_directory_path() / ("kav_bench_engine_" + std::to_string(getpid()))).string() + "/";
  fs::create_directories(g_Folder);
  // The pause before the board is closed is no part of what is measured.
  CKAV2::SetStopPauseForTesting(10ms);

  auto* raw = benchmark::RegisterBenchmark("RawThroughput", BM_RawThroughput);
  const std::vector<long> rates =
      small ? std::vector<long>{500, 20000}
            : std::vector<long>{500, 5000, 20000, 50000, 100000, 150000, 180000, 195000};
  for (long r : rates) raw->Arg(r);
  raw->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("CpuAtDefaultRate", BM_CpuAtDefaultRate)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(g_Folder, ignored);
  return 0;
}
