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
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "BenchEngine.h"
#include "BenchFlight.h"
#include "acquisition/KAV2.h"
#include "board/SimControl.h"

namespace {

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

// One acquisition of the set length; false (and the state told) when the engine failed.
bool Acquire(benchmark::State& state, NullSinkEngine& engine, long rate, double* processCpu,
             double* commsCpu) {
  if (!kavbench::RunAtRate(state, engine, g_Folder, rate)) return false;
  const double cpu0 = kavbench::ProcessCpuSeconds();
  const double comms0 = engine.CommsCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(g_AcquireSeconds));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (processCpu) *processCpu = (kavbench::ProcessCpuSeconds() - cpu0) / seconds;
  if (commsCpu) *commsCpu = (engine.CommsCpuSeconds() - comms0) / seconds;
  const bool failed = engine.m_bCommsError.Get() != 0;
  engine.Stop();
  if (failed) {
    kavbench::SkipForCommsError(state, engine);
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
  const bool small = kavbench::SmallRun();
  g_AcquireSeconds = kavbench::InitializeAcquisition(argc, argv, "--acquire_s=", 0.2);
  const kavbench::ScratchFolder folder(kavbench::AcquisitionFolder("kav_bench_engine_"));
  g_Folder = folder.Path();

  kavbench::AtRates(
      benchmark::RegisterBenchmark("RawThroughput", BM_RawThroughput),
      small ? std::vector<long>{500, 20000}
            : std::vector<long>{500, 5000, 20000, 50000, 100000, 150000, 180000, 195000});
  kavbench::AcquireOnce(benchmark::RegisterBenchmark("CpuAtDefaultRate", BM_CpuAtDefaultRate));

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
