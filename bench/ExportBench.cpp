// Export throughput: a synthetic flight (1 GB by default) written into a temporary folder and
// opened as a flight, then decoded alone (ReadParticle over the whole flight), exported as the
// detector CSV and exported as the diagnostic CSV. Each export reports particles per second, MB
// written per second and its rate as a fraction of the decode-only rate on the same flight.
// The flight's size is set with --flight_mb=N (or KAV_BENCH_FLIGHT_MB); KAV_BENCH_SMALL=1 makes
// it 4 MB, the smoke run of CI:
//   bench_export --flight_mb=1024
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchFlight.h"
#include "flightdata/KPD.h"
#include "flightdata/KrdFixture.h"
#include "platform/Paths.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kKav2Start = (0x678ULL << 20) + 0x12345ULL;

kavbench::Flight g_Flight;
double g_DecodeRate = 0.0;  // particles per second of the decode-only pass

void BM_Decode(benchmark::State& state) {
  CKPD kpd;
  if (!kavbench::OpenFlight(kpd, g_Flight.path, state)) return;
  uint64_t count = 0;
  for (auto _ : state) {
    kpd.GoTo(GOTO_FIRST);
    count = 0;
    while (kpd.ReadParticle(nullptr)) ++count;
    benchmark::DoNotOptimize(count);
  }
  if (count != g_Flight.particles) state.SkipWithError("particle count differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_Flight.bytes));
  state.counters["particles_per_s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}

// One export per iteration; the file is removed afterwards so that the disk holds one at a time.
void RunExport(benchmark::State& state, bool detector) {
  CKPD kpd;
  if (!kavbench::OpenFlight(kpd, g_Flight.path, state)) return;
  kpd.m_nForcedMode = KPD_FORCED_ALL;
  uint64_t written = 0;
  uint64_t outputBytes = 0;
  for (auto _ : state) {
    try {
      if (detector) {
        kpd.DET();
      } else {
        kpd.CSV(1);
      }
    } catch (CGenException& e) {
      state.SkipWithError(e.GetMessage().c_str());
      return;
    }
    state.PauseTiming();
    PROCESSINGINFO info;
    kpd.GetProcessingInfo(&info);
    written = static_cast<uint64_t>(info.NumWritten);
    const std::string out = platform::NativePath(info.FileName);
    std::error_code ec;
    outputBytes = fs::file_size(out, ec);
    fs::remove(out, ec);
    state.ResumeTiming();
  }
  if (written != g_Flight.particles) state.SkipWithError("particle count differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * outputBytes));
  state.counters["particles_per_s"] = benchmark::Counter(
      static_cast<double>(written), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB_written_per_s"] = benchmark::Counter(
      static_cast<double>(outputBytes) / (1 << 20), benchmark::Counter::kIsIterationInvariantRate);
  // The export's rate as a fraction of the decode-only rate, from the seconds per iteration.
  if (g_DecodeRate > 0.0) {
    state.counters["ratio_to_decode"] = benchmark::Counter(
        static_cast<double>(written) / g_DecodeRate, benchmark::Counter::kIsIterationInvariantRate);
  }
}

void BM_ExportDetector(benchmark::State& state) { RunExport(state, true); }
void BM_ExportDiagnostic(benchmark::State& state) { RunExport(state, false); }

// The decode-only rate for the ratios, measured once before the exports run.
class DecodeRateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.benchmark_name().rfind("Decode", 0) != 0) continue;
      const auto it = run.counters.find("particles_per_s");
      if (it != run.counters.end()) g_DecodeRate = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const uint64_t megabytes = kavbench::InitializeWithFlightMb(argc, argv);
  const kavbench::ScratchFolder folder(kavbench::TmpDirFolder("kav-export-bench-"));
  kavbench::FlightShape shape;
  shape.firstClock = kKav2Start + 20000;
  shape.closeTime = [](uint64_t clock) {
    return kavtest::kFixtureStartFileTime + clock;  // well after the last particle
  };
  g_Flight = kavbench::WriteFlight(folder.Path(), megabytes, shape);
  benchmark::AddCustomContext("flight_mb", std::to_string(g_Flight.bytes >> 20));
  benchmark::AddCustomContext("flight_particles", std::to_string(g_Flight.particles));
  benchmark::RegisterBenchmark("Decode", BM_Decode)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ExportDetector", BM_ExportDetector)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ExportDiagnostic", BM_ExportDiagnostic)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  DecodeRateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
