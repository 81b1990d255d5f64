// Particle decoding throughput: a synthetic flight (1 GB by default) written into a temporary
// folder, opened as any flight is and decoded with ReadParticle, beside the time to read the
// same files with plain large reads. The flight's size is set with --flight_mb=N (or
// KAV_BENCH_FLIGHT_MB); a run on a tiny flight is a smoke test:
//   bench_particles --flight_mb=4 --benchmark_min_time=0.01
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BenchFlight.h"
#include "flightdata/KRDRead.h"

namespace {

kavbench::Flight g_Flight;

void BM_ReadParticle(benchmark::State& state) {
  CKRDRead reader;
  if (!reader.OpenFlight(g_Flight.path.c_str(), TRUE)) {
    state.SkipWithError("the flight does not open");
    return;
  }
  PARTICLE p;
  uint64_t count = 0;
  for (auto _ : state) {
    reader.GoTo(GOTO_FIRST);
    count = 0;
    while (reader.ReadParticle(&p)) ++count;
    benchmark::DoNotOptimize(p);
  }
  if (count != g_Flight.particles) state.SkipWithError("particle count differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_Flight.bytes));
  state.counters["particles"] = static_cast<double>(count);
  state.counters["particles_per_s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PlainRead(benchmark::State& state) {
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    uint64_t total = 0;
    for (const auto& path : g_Flight.files) {
      const int fd = ::open(path.c_str(), O_RDONLY);
      if (fd < 0) {
        state.SkipWithError("cannot open");
        return;
      }
      ssize_t r;
      while ((r = ::read(fd, buffer.data(), buffer.size())) > 0) total += static_cast<uint64_t>(r);
      ::close(fd);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_Flight.bytes));
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t megabytes = kavbench::InitializeWithFlightMb(argc, argv);
  const kavbench::ScratchFolder folder(kavbench::TmpDirFolder("kav-bench-"));
  kavbench::FlightShape shape;
  shape.nameInHeader = false;
  g_Flight = kavbench::WriteFlight(folder.Path(), megabytes, shape);
  benchmark::AddCustomContext("flight_mb", std::to_string(g_Flight.bytes >> 20));
  benchmark::AddCustomContext("flight_files", std::to_string(g_Flight.files.size()));
  benchmark::RegisterBenchmark("PlainRead", BM_PlainRead)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ReadParticle", BM_ReadParticle)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
