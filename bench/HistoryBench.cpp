// Flight history and flight report of a synthetic flight (1 GB by default) of realistic
// density: about 1 000 particles per second over several hours, blocks of 15 000 words, files of
// 20 MB. The history's cost should grow with the number of blocks, not of particles: it reports
// the block count and the time per block, so that a larger flight can be judged from it.
// The flight's size is set with --flight_mb=N (or KAV_BENCH_FLIGHT_MB); KAV_BENCH_SMALL=1 makes
// it 4 MB, the smoke run of CI:
//   bench_history --flight_mb=1024
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchFlight.h"
#include "flightdata/FlightHistory.h"
#include "flightdata/KPD.h"
#include "flightdata/KrdFixture.h"
#include "platform/Paths.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kKav2Start = (0x678ULL << 20) + 0x12345ULL;
constexpr uint64_t kTicksPerParticle = 20000;  // 1 ms: 1 000 particles per second

kavbench::Flight g_Flight;

void BM_FullFlightHistory(benchmark::State& state) {
  CKPD kpd;
  if (!kavbench::OpenFlight(kpd, g_Flight.path, state)) return;
  FLIGHTHISTORY h;
  for (auto _ : state) {
    try {
      kpd.CreateFullFlightHistory(&h, 0, 0);
    } catch (CGenException& e) {
      state.SkipWithError(e.GetMessage().c_str());
      return;
    }
    benchmark::DoNotOptimize(h.Rate.data());
  }
  state.counters["blocks"] = static_cast<double>(g_Flight.blocks);
  state.counters["bins"] = h.NumBins;
  // About 1 000 particles per second in every bin that data covers: the windows were read.
  double sum = 0.0;
  for (int b = 0; b < h.NumBins; ++b) sum += h.Rate[static_cast<size_t>(b)];
  state.counters["mean_rate"] = h.NumBins > 0 ? sum / h.NumBins : 0.0;
  state.counters["s_per_block"] = benchmark::Counter(
      static_cast<double>(g_Flight.blocks),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Report(benchmark::State& state) {
  CKPD kpd;
  if (!kavbench::OpenFlight(kpd, g_Flight.path, state)) return;
  for (auto _ : state) {
    try {
      kpd.report();
    } catch (CGenException& e) {
      state.SkipWithError(e.GetMessage().c_str());
      return;
    }
    state.PauseTiming();
    std::error_code ec;
    fs::remove(platform::NativePath(kpd.GetOutputFile()), ec);
    state.ResumeTiming();
  }
  state.counters["blocks"] = static_cast<double>(g_Flight.blocks);
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t megabytes = kavbench::InitializeWithFlightMb(argc, argv);
  const kavbench::ScratchFolder folder(kavbench::TmpDirFolder("kav-history-bench-"));
  kavbench::FlightShape shape;
  shape.blockWords = 15000;
  shape.firstClock = kKav2Start + 20000;
  shape.ticksPerParticle = kTicksPerParticle;
  shape.airspeedEvent = false;
  shape.gainEveryFiles = 5;
  shape.closeTime = [](uint64_t clock) {
    return kavtest::kFixtureStartFileTime + (clock - kKav2Start) / 2 + 10000000ULL;
  };
  g_Flight = kavbench::WriteFlight(folder.Path(), megabytes, shape);
  benchmark::AddCustomContext("flight_mb", std::to_string(g_Flight.bytes >> 20));
  benchmark::AddCustomContext("blocks", std::to_string(g_Flight.blocks));
  benchmark::RegisterBenchmark("FullFlightHistory", BM_FullFlightHistory)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::RegisterBenchmark("Report", BM_Report)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
