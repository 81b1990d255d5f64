/*
 * Prepares and runs acquisitions for the engine benchmarks. The command line is read once and
 * yields the seconds per case; each run then writes a small text scenario for its rate and starts
 * the engine on that file. An exception from the start becomes a skipped case, so callers need
 * only test the returned bool. A communications error that shows up later is reported separately.
 */
#include "BenchEngine.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "BenchFlight.h"
#include "acquisition/KAV2.h"

namespace kavbench {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

double InitializeAcquisition(int argc, char** argv, const char* flag, double smallSeconds) {
  const bool small = SmallRun();
  double seconds = 3.0;
  Initialize(argc, argv, {{flag, [&](const char* v) { seconds = std::atof(v); }}});
  // Applied after the flag is parsed, so the smoke run overrides even an explicit length.
  if (small) seconds = smallSeconds;
  // atof gives 0 for text that is no number, so that falls back to 3 seconds too.
  if (seconds <= 0) seconds = 3.0;
  // The pause before the board is closed is no part of what is measured.
  CKAV2::SetStopPauseForTesting(10ms);
  return seconds;
}

std::string AcquisitionFolder(const std::string& prefix) {
  return (fs::temp_directory_path() / (prefix + std::to_string(getpid()))).string() + "/";
}

double ProcessCpuSeconds() {
  // This clock sums the CPU time of all threads, so it can advance faster than wall time.
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

namespace {

std::string WriteScenario(const std::string& folder, long rate) {
  const std::string path = folder + "KAV2TDSP_" + std::to_string(rate) + ".OUT";
  std::ofstream out(path, std::ios::trunc);
  out << "KAV2 DSP SCENARIO\n"
      << "Rate = " << rate << "\n"
      << "Seed = 1\nInstrumentType = 1\nFirmware = 0\nFifoSize = 8192\n"
      << "BusMasterSize = 1048576\n";
  return path;
}

}  // namespace

bool RunAtRate(benchmark::State& state, CKAV2& engine, const std::string& folder, long rate) {
  const std::string path = WriteScenario(folder, rate);
  try {
    engine.Run(path.c_str(), TRUE, nullptr);
  } catch (const CGenException& e) {
    state.SkipWithError(("Run failed: " + e.GetMessage()).c_str());
    return false;
  }
  return true;
}

void SkipForCommsError(benchmark::State& state, CKAV2& engine) {
  state.SkipWithError(("communications error: " + engine.GetException().GetMessage()).c_str());
}

benchmark::internal::Benchmark* AcquireOnce(benchmark::internal::Benchmark* b) {
  // With manual time, the case itself must call SetIterationTime in its one iteration.
  return b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

benchmark::internal::Benchmark* AtRates(benchmark::internal::Benchmark* b,
                                        const std::vector<long>& rates) {
  for (long r : rates) b->Arg(r);
  return AcquireOnce(b);
}

}  // namespace kavbench
