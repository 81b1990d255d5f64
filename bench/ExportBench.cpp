// Export throughput: a synthetic flight (1 GB by default) written into a temporary folder and
// opened as a flight, then decoded alone (ReadParticle over the whole flight), exported as the
// detector CSV and exported as the diagnostic CSV. Each export reports particles per second, MB
// written per second and its rate as a fraction of the decode-only rate on the same flight.
// The flight's size is set with --flight_mb=N (or KAV_BENCH_FLIGHT_MB); KAV_BENCH_SMALL=1 makes
// it 4 MB, the smoke run of CI:
//   bench_export --flight_mb=1024
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "flightdata/KPD.h"
#include "flightdata/KRDCrc.h"
#include "flightdata/KRDFormat.h"
#include "flightdata/KrdFixture.h"
#include "platform/Paths.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kT0 = kavtest::kFixtureStartFileTime;
constexpr size_t kFileBytes = 20u << 20;  // the recorder's default file size
constexpr size_t kBlockWords = 8192;      // particles straddle the block boundaries
constexpr uint64_t kKav2Start = (0x678ULL << 20) + 0x12345ULL;

struct Flight {
  std::string folder;  // native, ending in '/'
  std::string path;    // folder and flight name
  uint64_t bytes = 0;
  uint64_t particles = 0;
};

Flight g_Flight;
double g_DecodeRate = 0.0;  // particles per second of the decode-only pass

// One 21-word particle with the given clock and values that vary from particle to particle
// (detectors over their whole range, every multiplexer channel), its CRC intact.
void AppendParticle(std::vector<uint32_t>& out, uint64_t clock, uint32_t n) {
  uint32_t w[21];
  for (uint32_t i = 0; i < 20; ++i) w[i] = (i << 24) | ((n * 2654435761u + i * 40503u) & 0xFFFFFF);
  w[4] = (4u << 24) | static_cast<uint32_t>(clock & 0xFFFFF);
  w[9] = (9u << 24) | static_cast<uint32_t>((clock >> 20) & 0xFFFFF);
  w[19] = (19u << 24) | (n % 16) | (1u << 12);  // channel, firmware byte 1, not forced
  uint32_t reg = KRD_CRC24_INIT;
  for (int i = 0; i < 20; ++i) reg = KrdCrc24Word(reg, w[i]);
  reg = KrdCrc24Word(reg, 0);
  w[20] = (20u << 24) | reg;
  out.insert(out.end(), w, w + 21);
}

void WriteFlight(uint64_t megabytes) {
  const char* tmp = std::getenv("TMPDIR");
  g_Flight.folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/kav-export-bench-" +
                    std::to_string(getpid()) + "/";
  fs::create_directories(g_Flight.folder);
  g_Flight.path = g_Flight.folder + "BENCH";
  const uint64_t target = megabytes << 20;
  uint64_t clock = kKav2Start + 20000;
  uint32_t n = 0;
  std::vector<uint32_t> words;
  for (int file = 1; g_Flight.bytes < target; ++file) {
    kavtest::KrdFileWriter w;
    kavtest::KrdFileWriter::HeaderFields h;
    h.fileNumber = static_cast<uint32_t>(file);
    h.name = "BENCH";
    w.Header(h).Event(EVENT_AIRSPEED, kT0, {120}).LaserCal().Event(EVENT_SAVING_ON, kT0);
    const size_t fileTarget =
        static_cast<size_t>(std::min<uint64_t>(kFileBytes, target - g_Flight.bytes));
    while (w.Offset() + 16 + 4 * kBlockWords + 300 < fileTarget || w.Offset() < 400) {
      while (words.size() < kBlockWords) {
        AppendParticle(words, clock, n++);
        clock += 1000;  // 20 kHz of particles
      }
      w.DataBlock({words.begin(), words.begin() + kBlockWords}, kT0 + clock / 2);
      words.erase(words.begin(), words.begin() + kBlockWords);
    }
    kavtest::KrdFileWriter::FooterFields f;
    f.lastFile = g_Flight.bytes + w.Offset() + 284 >= target ? 1 : 0;
    f.firmware = 1;
    f.closeTime = kT0 + clock;  // well after the last particle
    w.Footer(f);
    g_Flight.bytes += w.Offset();
    w.Save(g_Flight.folder + KrdFileName("BENCH", file));
  }
  // Particles whose last words did not make it into a block are not in the flight.
  g_Flight.particles = n - static_cast<uint32_t>((words.size() + 20) / 21);
}

bool OpenFlight(CKPD& kpd, benchmark::State& state) {
  try {
    if (kpd.Open(g_Flight.path.c_str())) return true;
  } catch (CGenException& e) {
    state.SkipWithError(e.GetMessage().c_str());
    return false;
  }
  state.SkipWithError("the flight has data errors");
  return false;
}

void BM_Decode(benchmark::State& state) {
  CKPD kpd;
  if (!OpenFlight(kpd, state)) return;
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
  if (!OpenFlight(kpd, state)) return;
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
  uint64_t megabytes = 1024;
  if (const char* env = std::getenv("KAV_BENCH_FLIGHT_MB"))
    megabytes = std::strtoull(env, nullptr, 10);
  if (const char* small = std::getenv("KAV_BENCH_SMALL"); small && *small == '1') megabytes = 4;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--flight_mb=", 12) == 0) {
      megabytes = std::strtoull(argv[i] + 12, nullptr, 10);
    } else {
      args.push_back(argv[i]);
    }
  }
  if (megabytes == 0) megabytes = 1;
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  WriteFlight(megabytes);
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
  std::error_code ec;
  fs::remove_all(g_Flight.folder, ec);
  return 0;
}
