// Flight history and flight report of a synthetic flight (1 GB by default) of realistic
// density: about 1 000 particles per second over several hours, blocks of 15 000 words, files of
// 20 MB. The history's cost should grow with the number of blocks, not of particles: it reports
// the block count and the time per block, so that a larger flight can be judged from it.
// The flight's size is set with --flight_mb=N (or KAV_BENCH_FLIGHT_MB); KAV_BENCH_SMALL=1 makes
// it 4 MB, the smoke run of CI:
//   bench_history --flight_mb=1024
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "flightdata/FlightHistory.h"
#include "flightdata/KPD.h"
#include "flightdata/KRDCrc.h"
#include "flightdata/KRDFormat.h"
#include "flightdata/KrdFixture.h"
#include "platform/Paths.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kT0 = kavtest::kFixtureStartFileTime;
constexpr size_t kFileBytes = 20u << 20;
constexpr size_t kBlockWords = 15000;
constexpr uint64_t kKav2Start = (0x678ULL << 20) + 0x12345ULL;
constexpr uint64_t kTicksPerParticle = 20000;  // 1 ms: 1 000 particles per second

struct Flight {
  std::string folder;
  std::string path;
  uint64_t bytes = 0;
  uint64_t blocks = 0;
};

Flight g_Flight;

// One 21-word particle, every multiplexer channel in turn, its CRC intact.
void AppendParticle(std::vector<uint32_t>& out, uint64_t clock, uint32_t n) {
  uint32_t w[21];
  for (uint32_t i = 0; i < 20; ++i) w[i] = (i << 24) | ((n * 2654435761u + i * 40503u) & 0xFFFFFF);
  w[4] = (4u << 24) | static_cast<uint32_t>(clock & 0xFFFFF);
  w[9] = (9u << 24) | static_cast<uint32_t>((clock >> 20) & 0xFFFFF);
  w[19] = (19u << 24) | (n % 16) | (1u << 12);
  uint32_t reg = KRD_CRC24_INIT;
  for (int i = 0; i < 20; ++i) reg = KrdCrc24Word(reg, w[i]);
  reg = KrdCrc24Word(reg, 0);
  w[20] = (20u << 24) | reg;
  out.insert(out.end(), w, w + 21);
}

void WriteFlight(uint64_t megabytes) {
  const char* tmp = std::getenv("TMPDIR");
  g_Flight.folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/kav-history-bench-" +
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
    w.Header(h).LaserCal().Event(EVENT_SAVING_ON, kT0);
    if (file % 5 == 0) w.Event(EVENT_GAIN, kT0 + clock / 2, {static_cast<uint32_t>(100 + file)});
    const size_t fileTarget =
        static_cast<size_t>(std::min<uint64_t>(kFileBytes, target - g_Flight.bytes));
    while (w.Offset() + 16 + 4 * kBlockWords + 300 < fileTarget || w.Offset() < 400) {
      while (words.size() < kBlockWords) {
        AppendParticle(words, clock, n++);
        clock += kTicksPerParticle;
      }
      w.DataBlock({words.begin(), words.begin() + kBlockWords}, kT0 + clock / 2);
      words.erase(words.begin(), words.begin() + kBlockWords);
      ++g_Flight.blocks;
    }
    kavtest::KrdFileWriter::FooterFields f;
    f.lastFile = g_Flight.bytes + w.Offset() + 284 >= target ? 1 : 0;
    f.firmware = 1;
    f.closeTime = kT0 + (clock - kKav2Start) / 2 + 10000000ULL;
    w.Footer(f);
    g_Flight.bytes += w.Offset();
    w.Save(g_Flight.folder + KrdFileName("BENCH", file));
  }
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

void BM_FullFlightHistory(benchmark::State& state) {
  CKPD kpd;
  if (!OpenFlight(kpd, state)) return;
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
  if (!OpenFlight(kpd, state)) return;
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
  benchmark::AddCustomContext("blocks", std::to_string(g_Flight.blocks));
  benchmark::RegisterBenchmark("FullFlightHistory", BM_FullFlightHistory)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::RegisterBenchmark("Report", BM_Report)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(g_Flight.folder, ec);
  return 0;
}
